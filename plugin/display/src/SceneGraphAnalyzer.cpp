#include <LumerisPlugin/SceneGraphAnalyzer.h>

namespace kv::client {

SceneGraphAnalyzer::SceneGraphAnalyzer(kal::qzDMIApplication* application)
    : QObject(nullptr), kal::kalSceneGraphAnalyzer(application) {}

SceneGraphAnalyzer::~SceneGraphAnalyzer() = default;

void SceneGraphAnalyzer::newDMU(const of::ofDMUInfo* build) {
  mBuild = build;
  mXRayIds.clearAll();
}

void SceneGraphAnalyzer::clearController() {
  mBuild = nullptr;
  mXRayIds.clearAll();
}

} // namespace kv::client
