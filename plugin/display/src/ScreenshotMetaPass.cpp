#include <LumerisPlugin/ScreenshotMetaPass.h>

namespace kv::client {

ScreenshotMetaPass::ScreenshotMetaPass(const std::string& name, kal::qzDMIApplication* application) : qz::qzOpenGLMetaPass(name), mApplication(application) {}

ScreenshotMetaPass::~ScreenshotMetaPass() = default;

void ScreenshotMetaPass::run() {}

} // namespace kv::client
