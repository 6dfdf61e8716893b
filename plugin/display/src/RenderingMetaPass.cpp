#include <LumerisPlugin/RenderingMetaPass.h>

namespace kv {

RenderingMetaPass::RenderingMetaPass(bool opaque, const std::string& name) : qz::qzOpenGLMetaPass(name), mOpaque(opaque) {}

RenderingMetaPass::~RenderingMetaPass() = default;

void RenderingMetaPass::run() {}

} // namespace kv
