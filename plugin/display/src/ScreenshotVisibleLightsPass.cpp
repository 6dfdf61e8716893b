#include <LumerisPlugin/ScreenshotVisibleLightsPass.h>

namespace kv {

ScreenshotVisibleLightsPass::ScreenshotVisibleLightsPass(const std::string& name, kv::OcclusionManager* occlusion) : qz::qzOpenGLPass(name), mOcclusion(occlusion) {}

ScreenshotVisibleLightsPass::~ScreenshotVisibleLightsPass() = default;

void ScreenshotVisibleLightsPass::run() {}

} // namespace kv
