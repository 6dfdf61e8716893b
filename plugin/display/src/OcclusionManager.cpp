#include <LumerisPlugin/OcclusionManager.h>

namespace kv {

OcclusionManager::OcclusionManager() = default;

OcclusionManager::~OcclusionManager() = default;

void OcclusionManager::newDMU(const of::ofDMUInfo* build) {
  mBuild = build;
  onNewDMU();
}

void OcclusionManager::clearVisibility() {
  mVisibility = ofLoader::Visibility();
  mNewVisibility = true;
}

bool OcclusionManager::onNewDMU() {
  clearVisibility();
  return true;
}

void OcclusionManager::updateController(qz::qzGenericRenderingContext*) {}

void OcclusionManager::clearController() { clearVisibility(); }

} // namespace kv
