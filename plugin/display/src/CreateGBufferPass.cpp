#include <LumerisPlugin/CreateGBufferPass.h>

namespace kv {

CreateGBufferPass::CreateGBufferPass(const std::string& name) : qz::qzOpenGLPass(name) {}

CreateGBufferPass::~CreateGBufferPass() = default;

void CreateGBufferPass::run() {}

} // namespace kv
