#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace of {
class ofBuildProperties;
}

namespace kv::client {

/// The table from every leaf part-instance id of the opened build to its
/// geometry-instance id, read from the build's compressed
/// "InstanceIdTable.bin.compressed". Loaded once, before the workers start,
/// and only read afterwards, by any number of threads. Every failed load
/// leaves it empty, with a CRITICAL line that names the file.
class KEVRANEDBADAPTER_EXPORT InstanceIdToGeomIdCache {
public:
  static const std::uint32_t sCacheVersion; // 1

  InstanceIdToGeomIdCache() = default;
  virtual ~InstanceIdToGeomIdCache() = default;
  InstanceIdToGeomIdCache(const InstanceIdToGeomIdCache&) = delete;
  InstanceIdToGeomIdCache& operator=(const InstanceIdToGeomIdCache&) = delete;

  /// The decompressed stream holds, as unsigned 32-bit little-endian
  /// integers: the version, M the largest geometry-instance id, N the
  /// largest part-instance id, then the geometry-instance ids of the part
  /// instances 1 to N.
  bool loadCache(const std::string& pathUtf8, const of::ofBuildProperties& buildProperties);
  void clearCache();
  bool isCacheAvailable() const { return !mGeometryIdByInstanceId.empty(); }

  std::uint32_t getInstanceCount() const { return mInstanceCount; }
  std::uint32_t getMaxGeometryInstanceId() const { return mMaxGeometryInstanceId; }
  /// The greatest geometry id the table holds: no conversion can meet a
  /// larger one, whatever M says (M comes from the build's database, the
  /// table from its part instances; a damaged or forged file may declare
  /// any M).
  std::uint32_t getGreatestTableGeometryId() const { return mGreatestTableGeometryId; }
  /// N + 1 entries, entry 0 being 0.
  const std::vector<std::uint32_t>& getGeometryIdByInstanceId() const { return mGeometryIdByInstanceId; }

private:
  std::uint32_t mInstanceCount = 0;
  std::uint32_t mMaxGeometryInstanceId = 0;
  std::uint32_t mGreatestTableGeometryId = 0;
  std::vector<std::uint32_t> mGeometryIdByInstanceId;
};

} // namespace kv::client
