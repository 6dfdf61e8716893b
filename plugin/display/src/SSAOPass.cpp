#include <LumerisPlugin/SSAOPass.h>

namespace kv::client::FX {

SSAOPass::SSAOPass(const std::string& name, of::ofVisualStateTable* table, bool screenshot) : qz::qzOpenGLPass(name), mTable(table), mScreenshot(screenshot) {}

SSAOPass::~SSAOPass() = default;

void SSAOPass::run() {}

} // namespace kv::client::FX
