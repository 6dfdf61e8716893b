#include <LumerisPlugin/ScreenshotSubMetaPass.h>

namespace kv {

ScreenshotSubMetaPass::ScreenshotSubMetaPass(const std::string& name) : qz::qzOpenGLMetaPass(name) {}

ScreenshotSubMetaPass::~ScreenshotSubMetaPass() = default;

void ScreenshotSubMetaPass::run() {}

} // namespace kv
