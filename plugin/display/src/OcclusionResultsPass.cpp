#include <LumerisPlugin/OcclusionResultsPass.h>

namespace kv {

OcclusionResultsPass::OcclusionResultsPass(const std::string& name) : qz::qzOpenGLPass(name) {}

OcclusionResultsPass::~OcclusionResultsPass() = default;

void OcclusionResultsPass::run() {}

} // namespace kv
