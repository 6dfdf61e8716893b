/*
 * Closes the frame's occlusion tests through the manager, and does nothing while the manager or
 * the context is missing.
 */
#include <LumerisPlugin/OcclusionDownloadPass.h>
#include <LumerisPlugin/OcclusionManager.h>

namespace kv {

OcclusionDownloadPass::OcclusionDownloadPass(const std::string& name) : OcclusionManagerPass(name) {}

OcclusionDownloadPass::~OcclusionDownloadPass() = default;

void OcclusionDownloadPass::run() {
  if (mManager && mCurrentContext) mManager->finishFrameTests(mCurrentContext);
}

} // namespace kv
