#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzSceneGraph/qzRequestInterface.h>

#include <cfloat>
#include <cstdint>
#include <vector>

namespace ofLoader {

/// What the scheduler keeps per source model of the build (indexed by
/// source-model build id, entry 0 neutral).
struct LIVEGENGRAPHICS_EXPORT SourceModelRecord {
  /// GPU bytes of the source model's geometry.
  std::uint32_t mMemoryEstimate = 0;
  /// Index count / 3.
  std::uint32_t mTriangles = 0;
  /// Diagonal of the box of the first instance.
  float mDiameter = 0;
  float mNormalizedSize = 0;
  qz::qzRequestInterface::RequestPriority mPriority{
      qz::qzRequestInterface::RequestPriority::PP_LOWEST};
  /// Geometry-instance ids, ascending.
  std::vector<std::uint32_t> mInstances;
  /// A LOAD was emitted and no UNLOAD since.
  bool mLoaded = false;
};

/// What the scheduler keeps per geometry instance (indexed by instance id).
struct LIVEGENGRAPHICS_EXPORT InstanceRecord {
  float mCenter[3] = {0, 0, 0};
  std::uint32_t mSourceModel = 0;
  float mDistanceThresholdSquared = FLT_MAX;
  float mTranslation[3] = {0, 0, 0};
  /// Row-major 3 x 3 rotation and scale.
  float mMatrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::uint8_t mLastState = 0;
};

/// The scheduling class of every instance, mapped from its visual state.
/// Class bit 2 marks an instance excluded (forced unload).
struct LIVEGENGRAPHICS_EXPORT MappedStates {
  static constexpr std::uint8_t kExcluded = 2;

  std::vector<std::uint8_t> mBytes;
  /// OR of every byte, and the bits changed by the last mapping.
  std::uint8_t mOr = 0;
  std::uint8_t mChanged = 0;
};

} // namespace ofLoader
