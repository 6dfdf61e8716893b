#include <LumerisPlugin/BlendPass.h>

namespace kv {

BlendPass::BlendPass(const std::string& name, kal::qzDMIApplication* application) : qz::qzOpenGLPass(name), mApplication(application) {}

BlendPass::~BlendPass() = default;

void BlendPass::run() {}

} // namespace kv
