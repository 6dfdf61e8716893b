#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace of {
class UniversalQebDriver;
}

namespace ofLoader {

/// Reads each source model's geometry file straight from the build's
/// geometry pool folder ("<build folder>/../../sourcemodels/<project id>-
/// <mirror version>/data"), one ".qub" container stream per source model.
///
/// A master owns the pool state; the slaves that `instanciateSlave` makes
/// share it and must go before the master. The state is written by
/// `onNewDMU` on the master before any slave runs and only read after.
/// Each object (master or slave) is used by one thread at a time and has
/// its own decoder.
class LIVEGENGRAPHICS_EXPORT GeometricDataRetrieverPoolImplementation : public GeometricDataRetrieverInterface {
public:
  GeometricDataRetrieverPoolImplementation();
  ~GeometricDataRetrieverPoolImplementation() override;

  /// Nothing to set and nothing counted: both do nothing.
  void setSettings(const GeometricDataRetrieverSettings& settings) override;
  void getCurrentStats(GeometricDataRetrieverStats& stats) override;
  /// GDR_Failed for id 0 or beyond the table, a file that does not open or
  /// reads short; GDR_NoData for an empty file; otherwise the decoded
  /// spatial (or, with no out-pointer, GDR_Success with the file's bytes).
  GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                          tNormalFormat wanted) override;
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                 qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) override;
  /// Nothing is prefetched: true without a callback, false with one (never
  /// called).
  bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                    const bool& cancel) override;
  GeometricDataRetrieverInterface* instanciateSlave() override;

  /// The ids of the "visiblers_<id>.vis.compressed" files directly in the
  /// folder (decimal, "0x" hexadecimal or leading-zero octal; 0 and names
  /// that do not read wholly are skipped). Always true.
  static bool GetVisiblerSetsList(const std::string& folderUtf8, std::set<std::uint64_t>& ids);

  /// The pool file of a source model inside the pool folder:
  /// "<folder>/<id & 0x7ff>/<id>_<version>.qub", numbers unsigned decimal.
  static std::string PoolFilePathUtf8(const std::string& poolFolderUtf8, std::uint32_t sourceModelId,
                                      std::uint32_t highDefVersion);
  const std::string& getPoolFolderUtf8() const;

protected:
  /// The project id and mirror version must each be one safe path component
  /// (they come from the build's properties): otherwise the build is
  /// refused with a WARNING and every request fails as out of range.
  void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels, const of::ofDMUInfo& dmu,
                    const GeometricDataRetrieverSettings& settings) override;

private:
  struct State;
  explicit GeometricDataRetrieverPoolImplementation(const GeometricDataRetrieverPoolImplementation& master);
  of::UniversalQebDriver& getDriver();

  State* mState;
  std::unique_ptr<of::UniversalQebDriver> mDriver;
  bool mIsSlave;
};

namespace impl {
/// One path component that cannot leave its folder: not empty, not "." or
/// "..", no '/' and no NUL.
LIVEGENGRAPHICS_EXPORT bool IsSafePathComponent(const std::string& text);
} // namespace impl

} // namespace ofLoader
