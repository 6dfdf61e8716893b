#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>

namespace kv {

ScreenshotOcclusionResultsPass::ScreenshotOcclusionResultsPass(const std::string& name, kal::qzDMIApplication* application) : qz::qzOpenGLPass(name), mApplication(application) {}

ScreenshotOcclusionResultsPass::~ScreenshotOcclusionResultsPass() = default;

void ScreenshotOcclusionResultsPass::run() {}

void ScreenshotOcclusionResultsPass::setDMU(const of::ofDMUInfo* build, const of::ofGeometricDbCache* cache) {
  mBuild = build;
  mCache = cache;
}

void ScreenshotOcclusionResultsPass::clearVisiblerTranslation() {
  mBuild = nullptr;
  mCache = nullptr;
}

} // namespace kv
