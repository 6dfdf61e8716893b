#include <LumerisPlugin/OcclusionDownloadPass.h>

namespace kv {

OcclusionDownloadPass::OcclusionDownloadPass(const std::string& name) : qz::qzOpenGLPass(name) {}

OcclusionDownloadPass::~OcclusionDownloadPass() = default;

void OcclusionDownloadPass::run() {}

} // namespace kv
