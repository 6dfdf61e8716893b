#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <TaskCore/IdVectors.h>

#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <QObject>

namespace of {
class ofDMUInfo;
}

namespace kv {
class OcclusionManager;
}

namespace kv::client {

/// The plug-in's scene analyzer: the kernel's near and far fit, plus the
/// build's X-ray geometry. The display creates it for the OpenGL engine; for
/// now it keeps the kernel's behaviour and lists no X-ray geometry.
/// GUI thread only.
class LUMERISPLUGIN_EXPORT SceneGraphAnalyzer : public QObject, public kal::kalSceneGraphAnalyzer {
  Q_OBJECT
public:
  explicit SceneGraphAnalyzer(kal::qzDMIApplication* application);
  ~SceneGraphAnalyzer() override;
  SceneGraphAnalyzer(const SceneGraphAnalyzer&) = delete;
  SceneGraphAnalyzer& operator=(const SceneGraphAnalyzer&) = delete;

  /// Not owned; outlives the analyzer.
  void setOcclusionManager(kv::OcclusionManager* manager) { mOcclusionManager = manager; }
  kv::OcclusionManager* getOcclusionManager() const { return mOcclusionManager; }
  /// The build from now on; not owned.
  void newDMU(const of::ofDMUInfo* build);
  const of::ofDMUInfo* getDMU() const { return mBuild; }
  const kv::tGIIDVector& getXRayGeometryIds() const { return mXRayIds; }

  void clearController() override;

private:
  kv::OcclusionManager* mOcclusionManager = nullptr;
  const of::ofDMUInfo* mBuild = nullptr;
  kv::tGIIDVector mXRayIds;
};

} // namespace kv::client
