#include <LumerisPlugin/UnpackIDPass.h>

namespace kv::client {

UnpackIDPass::UnpackIDPass(const std::string& name) : qz::qzOpenGLPass(name) {}

UnpackIDPass::~UnpackIDPass() = default;

void UnpackIDPass::run() {}

} // namespace kv::client
