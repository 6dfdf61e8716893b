#include <LumerisPlugin/OcclusionGhostPass.h>

namespace kv {

OcclusionGhostPass::OcclusionGhostPass(const std::string& name) : qz::qzOpenGLPass(name) {}

OcclusionGhostPass::~OcclusionGhostPass() = default;

void OcclusionGhostPass::run() {}

} // namespace kv
