#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>

namespace kv {

ScreenshotOcclusionResultsPass::ScreenshotOcclusionResultsPass(const std::string& name, kal::qzDMIApplication* application) : qz::qzOpenGLPass(name), mApplication(application) {}

ScreenshotOcclusionResultsPass::~ScreenshotOcclusionResultsPass() = default;

void ScreenshotOcclusionResultsPass::run() {}

void ScreenshotOcclusionResultsPass::onDrawInstances(const std::uint32_t*, std::uint32_t, bool) {}

void ScreenshotOcclusionResultsPass::setDMU(const of::ofDMUInfo* build, const of::ofGeometricDbCache* cache) {
  mBuild = build;
  mCache = cache;
}

void ScreenshotOcclusionResultsPass::clearVisiblerTranslation() {
  mBuild = nullptr;
  mCache = nullptr;
}

} // namespace kv
