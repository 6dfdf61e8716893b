#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPass.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <memory>
#include <string>

namespace sr {
class srFramesAccumulation;
} // namespace sr

namespace qz {

/// Averages currentFrame into accumulatedFrame and advances frameIndex,
/// until noFramesToAccumulate frames are in.
class QZSOFTWARERENDERER_EXPORT qzSoftwareRendererPassAccumulateFrames : public qzSoftwareRendererPass {
public:
  explicit qzSoftwareRendererPassAccumulateFrames(const std::string& name);
  ~qzSoftwareRendererPassAccumulateFrames() override;
  void run() override;

private:
  std::unique_ptr<sr::srFramesAccumulation> accumulation;
};

} // namespace qz
