#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <qzSceneGraph/qzPointer.h>

#include <cstdint>
#include <vector>

namespace qz {
class qzCoreMeshDriver;
class qzSpatial;
} // namespace qz

namespace ofLoader {

/// The budgets of a retriever's cache, in bytes. 1 is the smallest budget a
/// cache takes, so a default record keeps almost nothing.
struct LIVEGENCORE_EXPORT GeometricDataRetrieverSettings {
  std::uint64_t mMaxDiskCacheSize = 1;
  std::uint64_t mMaxMemoryCacheSize = 1;

  bool operator==(const GeometricDataRetrieverSettings& other) const {
    return mMaxDiskCacheSize == other.mMaxDiskCacheSize && mMaxMemoryCacheSize == other.mMaxMemoryCacheSize;
  }
  bool operator!=(const GeometricDataRetrieverSettings& other) const { return !(*this == other); }
};

/// What a retriever's cache holds now, in bytes.
struct LIVEGENCORE_EXPORT GeometricDataRetrieverStats {
  std::uint64_t mDiskCacheSize = 0;
  std::uint64_t mMemoryCacheSize = 0;
};

/// The one door through which the geometry of a source model (addressed by
/// its source-model build id, 1 and up) is obtained: the container-stream
/// bytes of the model, and on request the one scene object they hold with
/// its normals in a wanted encoding.
///
/// Life: construct, onNewDMU once, then fetches, prefetches, settings and
/// slaves in any order; slaves are destroyed before their master. One object
/// is used by one thread at a time; parallel fetches go through slaves (one
/// per thread). Failures are result values, never exceptions.
class LIVEGENCORE_EXPORT GeometricDataRetrieverInterface {
public:
  enum GetGeometricDataResult : std::int32_t {
    GDR_Success = 0,
    GDR_NoData = 1,
    GDR_DownloadFailed = 2,
    GDR_Failed = 3,
  };

  /// Owned by the caller, one per thread, handed to every fetch so that the
  /// vectors' capacity is reused. mBuffer receives the fetched bytes;
  /// mScratchBuffer is an implementation's work space.
  struct tBuffers {
    std::vector<char> mBuffer;
    std::vector<char> mScratchBuffer;
  };

  /// Receives one prefetched file; false stops the transfer.
  using tPrefetchCallback = bool (*)(const char* data, std::uint64_t size, std::uint32_t id, void* userData);
  using tNormalFormat = of::ofBuildProperties::NormalFormat;

  GeometricDataRetrieverInterface() = default;
  GeometricDataRetrieverInterface(const GeometricDataRetrieverInterface&) = default;
  GeometricDataRetrieverInterface& operator=(const GeometricDataRetrieverInterface&) = default;
  virtual ~GeometricDataRetrieverInterface();

  virtual void setSettings(const GeometricDataRetrieverSettings& settings) = 0;
  virtual void getCurrentStats(GeometricDataRetrieverStats& stats) = 0;
  /// The bytes of id into buffers.mBuffer, through the cache where there is
  /// one. When out is given, what it held is released first and on success
  /// it holds the scene object (NF_Invalid keeps the stored normals).
  virtual GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers,
                                                  qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) = 0;
  /// The same without adding what was fetched to the cache.
  virtual GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                         qz::qzPointer<qz::qzSpatial>* out,
                                                         tNormalFormat wanted) = 0;
  /// Many ids in one transfer. With a callback each file goes to it and is
  /// not stored; without one each is stored in the disk cache. True when
  /// every file arrived or none had to be fetched. cancel is the caller's,
  /// read to tell a cancellation from a failure.
  virtual bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                            const bool& cancel) = 0;
  /// A new retriever owned by the caller that shares this one's build, cache
  /// and budgets; only after onNewDMU.
  virtual GeometricDataRetrieverInterface* instanciateSlave() = 0;

  /// Prepares the retriever for one build (called once, on the master).
  /// sourceModels is indexed by source-model build id, element 0 unused.
  void onNewDMU(const std::vector<of::SourceModelBuildIdInfo>& sourceModels, const of::ofDMUInfo& dmu,
                const GeometricDataRetrieverSettings& settings) {
    onNewDMUImpl(sourceModels, dmu, settings);
  }

protected:
  virtual void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels, const of::ofDMUInfo& dmu,
                            const GeometricDataRetrieverSettings& settings) = 0;

  /// The one scene object of container-stream bytes into *out, read in place
  /// with the given container-stream driver (one per thread), its normals
  /// converted from stored to wanted. A null out is success without reading.
  /// Every failure gives GDR_Failed with *out null, except a failed normal
  /// conversion, which leaves the object in *out. Damaged bytes never crash.
  static GetGeometricDataResult ExtractSpatialFromQubBuffer(qz::qzCoreMeshDriver* driver,
                                                            const std::vector<char>& bytes,
                                                            qz::qzPointer<qz::qzSpatial>* out,
                                                            tNormalFormat stored, tNormalFormat wanted);
};

} // namespace ofLoader
