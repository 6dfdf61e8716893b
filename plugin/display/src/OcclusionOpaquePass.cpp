#include <LumerisPlugin/OcclusionOpaquePass.h>

namespace kv {

OcclusionOpaquePass::OcclusionOpaquePass(const std::string& name) : qz::qzOpenGLPass(name) {}

OcclusionOpaquePass::~OcclusionOpaquePass() = default;

void OcclusionOpaquePass::run() {}

} // namespace kv
