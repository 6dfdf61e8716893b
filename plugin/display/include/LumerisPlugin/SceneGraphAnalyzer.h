#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <TaskCore/IdVectors.h>

#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <LiveGenCore/ofVisiblerIdTranslator.h>

#include <qzSceneGraph/qzBoundingVolume.h>

#include <Wm4/Box3.h>

#include <QObject>

#include <cstdint>
#include <vector>

namespace of {
class ofDMUInfo;
}

namespace kv {
class OcclusionManager;
}

namespace kv::client {

/// The plug-in's scene analyzer. A streamed build is mostly not loaded, so
/// beside the kernel's walk of the loaded model it fits the camera's near
/// and far distances around every visibler box of the build in view and
/// around the scene's line objects (measures, call-outs). With X-ray on, it
/// keeps the visiblers that the occlusion manager finds visible inside the
/// X-ray sphere and lists their geometry-instance ids for the display.
///
/// The display creates it for the OpenGL engine and installs it; the
/// occlusion manager and the application are not owned and outlive it.
/// Without a visiblers file (or a manager) near and far come from the loaded
/// scene and the lines only, and the X-ray list stays empty. GUI thread only.
class LUMERISPLUGIN_EXPORT SceneGraphAnalyzer : public QObject, public kal::kalSceneGraphAnalyzer {
  Q_OBJECT
public:
  explicit SceneGraphAnalyzer(kal::qzDMIApplication* application);
  ~SceneGraphAnalyzer() override;
  SceneGraphAnalyzer(const SceneGraphAnalyzer&) = delete;
  SceneGraphAnalyzer& operator=(const SceneGraphAnalyzer&) = delete;

  void setOcclusionManager(kv::OcclusionManager* manager) { mOcclusionManager = manager; }
  kv::OcclusionManager* getOcclusionManager() const { return mOcclusionManager; }

  /// Reads the build's visiblers file ("<local cache folder>/visiblers.vis.compressed")
  /// and sets the default near value to 2 cm in the build's unit. False,
  /// with a CRITICAL line and no boxes, when the file cannot be read.
  virtual bool onNewDMU(const of::ofDMUInfo& build);

  void computeBBox(kal::AnalyseContext* context, const qz::qzCamera* camera) override;
  Wm4::Box3<float> getVisibleBoundingBox() const override;
  void setXRayEnabled(bool enabled) override;
  /// Forgets the build's visiblers and the X-ray lists.
  void clearController() override;

  /// Recomputes the X-ray ids from the current X-ray visiblers and asks the
  /// display to redraw ("X-Ray").
  void publishXRayGeometries();
  /// Read by the display's controller update; valid as long as the analyzer.
  const kv::tGIIDVector& getXRayGeometryIds() const { return mXRayIds; }
  /// The X-ray visiblers of the last analysis, ascending.
  const std::vector<std::uint32_t>& getXRayVisiblers() const { return mXRayVisiblers; }
  const std::vector<Wm4::Box3<float>>& getVisiblerBoxes() const { return mBoxes; }

private:
  void addLines(kal::AnalyseContext& context) const;
  void updateXRayVisiblers(kal::AnalyseContext& context);
  void addVisiblers(kal::AnalyseContext& context, const qz::qzCamera& camera) const;

  kv::OcclusionManager* mOcclusionManager = nullptr;
  ofVisibler::ofVisiblerIdTranslator mTranslator;
  std::vector<Wm4::Box3<float>> mBoxes;
  std::vector<qz::qzBoundingVolume> mBounds;
  std::vector<std::uint32_t> mXRayVisiblers;
  std::vector<std::uint32_t> mPreviousXRayVisiblers;
  kv::tGIIDVector mXRayIds;
};

} // namespace kv::client
