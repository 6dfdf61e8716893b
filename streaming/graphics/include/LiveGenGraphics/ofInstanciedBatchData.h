#pragma once

#include <LiveGenGraphics/LiveGenGraphicsExport.h>

#include <qzRendering/qzInstanciedBatchData.h>

#include <cstdint>

namespace of {

/// What the high-definition pass hands to its per-batch callback: where the
/// batch's matrices (16 floats each, column-major) and instance ids start,
/// and the uniform locations they go to. Points into the pass's scratch
/// arrays; owns nothing.
class LIVEGENGRAPHICS_EXPORT ofInstanciedBatchData : public qz::qzInstanciedBatchData {
public:
  static constexpr std::int32_t kBatchType = 4224;
  ofInstanciedBatchData();
  ~ofInstanciedBatchData() override;

  const float* mMatrices = nullptr;
  const std::uint32_t* mInstanceIds = nullptr;
  std::int32_t mMatricesLocation = -1;
  std::int32_t mInstanceIdsLocation = 0;
  /// Array uniforms (a whole batch per draw) rather than one instance.
  bool mArrayUniforms = false;
};

} // namespace of
