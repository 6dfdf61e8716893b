#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <vector>

namespace kv {
class tGIIDVector;
}

namespace kv::client {

class InstanceIdToGeomIdCache;

/// Turns part-instance id arrays as the database returns them into the
/// sorted, duplicate-free geometry-instance ids of those part instances,
/// through a bit set over the geometry ids. Bound to one cache for its
/// life, not owned; a null cache converts nothing. Scratch state makes a
/// converter unsafe to share: each thread uses its own.
class KEVRANEDBADAPTER_EXPORT InstanceIdToGeomIdConverter {
public:
  enum InputArrayType : std::int32_t {
    /// Every element is one part-instance id.
    IdArray = 0,
    /// A count, then single ids and ranges whose first id has bit 31 set
    /// and is followed by the last id.
    MixedArray = 1,
    /// Pairs (first id, last id), both included.
    RangeArray = 2,
  };

  explicit InstanceIdToGeomIdConverter(const InstanceIdToGeomIdCache* cache);
  ~InstanceIdToGeomIdConverter();
  InstanceIdToGeomIdConverter(const InstanceIdToGeomIdConverter&) = delete;
  InstanceIdToGeomIdConverter& operator=(const InstanceIdToGeomIdConverter&) = delete;

  /// False, output untouched, without a loaded table, for an odd range
  /// array or an unknown type (CRITICAL lines for the first two); an empty
  /// input empties the output. Ids outside 1…N, and table entries above M,
  /// are skipped with one WARNING per call. With both `weightSum` and
  /// `weights`, the sum starts at 0 and adds, once per input id that lies in
  /// the table (an id listed twice adds twice), the weight of its geometry
  /// instance; a geometry id beyond `weights` adds 0.
  bool getGeomIdFromInstanceIdArray(const std::vector<int>& ids, InputArrayType type, tGIIDVector& out,
                                    std::uint64_t* weightSum = nullptr,
                                    const std::vector<unsigned int>* weights = nullptr);

  /// The table this converter reads; may be null.
  const InstanceIdToGeomIdCache* getCache() const { return mCache; }

private:
  void prepareForTag(std::uint32_t maxGeometryId);

  std::vector<std::uint64_t> mTagBuffer;
  std::uint32_t mTagBufferSize = 0;
  const InstanceIdToGeomIdCache* mCache;
};

} // namespace kv::client
