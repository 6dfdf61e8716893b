#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace of {
class GeometryPackHeader;
class GeometryPackReader;
class UniversalQebDriver;
} // namespace of

namespace ofLoader {

/// Reads source models from the build's "high" geometry packs in its
/// repository folder.
///
/// A master owns the state; its slaves share it and must go before it.
/// `onNewDMU` may run again while slaves serve requests on other threads:
/// it loads a new pack header and swaps it in whole under the state's lock,
/// and each slave takes the current header at its next request (holding it
/// while its own pack reader reads through it). Each object is used by one
/// thread at a time.
class LIVEGENGRAPHICS_EXPORT GeometricDataRetrieverTestImplementation : public GeometricDataRetrieverInterface {
public:
  GeometricDataRetrieverTestImplementation();
  ~GeometricDataRetrieverTestImplementation() override;

  void setSettings(const GeometricDataRetrieverSettings& settings) override;
  void getCurrentStats(GeometricDataRetrieverStats& stats) override;
  /// GDR_NoData without loaded packs; GDR_Failed when the packs do not hold
  /// the id or its bytes do not decode; otherwise as the pool retriever.
  GetGeometricDataResult getGeometricData(std::uint32_t id, tBuffers& buffers, qz::qzPointer<qz::qzSpatial>* out,
                                          tNormalFormat wanted) override;
  GetGeometricDataResult getGeometricDataNoCache(std::uint32_t id, tBuffers& buffers,
                                                 qz::qzPointer<qz::qzSpatial>* out, tNormalFormat wanted) override;
  bool prefetchData(const std::vector<std::uint32_t>& ids, tPrefetchCallback callback, void* userData,
                    const bool& cancel) override;
  GeometricDataRetrieverInterface* instanciateSlave() override;

protected:
  void onNewDMUImpl(const std::vector<of::SourceModelBuildIdInfo>& sourceModels, const of::ofDMUInfo& dmu,
                    const GeometricDataRetrieverSettings& settings) override;

private:
  struct State;
  explicit GeometricDataRetrieverTestImplementation(const GeometricDataRetrieverTestImplementation& master);

  std::shared_ptr<State> mState;
  std::unique_ptr<of::GeometryPackReader> mPackReader;
  std::unique_ptr<of::UniversalQebDriver> mDriver;
  /// The header mPackReader was initialised on, kept alive while it reads.
  std::shared_ptr<const of::GeometryPackHeader> mReaderHeader;
  std::uint32_t mSeenGeneration = 0;
  bool mIsSlave;
};

} // namespace ofLoader
