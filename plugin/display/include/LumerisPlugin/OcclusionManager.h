#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofVisibilityProducer.h>
#include <LiveGenGraphics/ofVisibility.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <cstdint>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
}

namespace kv {

/// Tells the streamed-geometry request client which geometry the view can
/// see. The display creates it for the OpenGL engine and publishes it to the
/// pipeline as "OcclusionManager". For now it publishes no visibility of its
/// own. GUI thread only (the engine's controller update and the display).
class LUMERISPLUGIN_EXPORT OcclusionManager : public ofLoader::VisibilityProducer,
                                              public qz::qzGenericControllerInterface {
public:
  OcclusionManager();
  ~OcclusionManager() override;
  OcclusionManager(const OcclusionManager&) = delete;
  OcclusionManager& operator=(const OcclusionManager&) = delete;

  /// Not owned; outlives the manager.
  void setApplication(kal::qzDMIApplication* application) { mApplication = application; }
  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The most boxes submitted to occlusion queries per frame, 0 for no limit.
  void setUpdateDelay(std::uint64_t budget) { mUpdateDelay = budget; }
  std::uint64_t getUpdateDelay() const { return mUpdateDelay; }
  void setOcclusionQueriesEnabled(bool enabled) { mOcclusionQueries = enabled; }
  bool isOcclusionQueriesEnabled() const { return mOcclusionQueries; }
  /// The build that the visibility refers to from now on; not owned.
  void newDMU(const of::ofDMUInfo* build);
  const of::ofDMUInfo* getDMU() const { return mBuild; }
  /// Forgets what was visible.
  void clearVisibility();

  bool hasNewVisibility() const override { return mNewVisibility; }
  const ofLoader::Visibility& getVisibility() const override { return mVisibility; }
  void clearNewVisibility() override { mNewVisibility = false; }
  bool onNewDMU() override;

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

private:
  kal::qzDMIApplication* mApplication = nullptr;
  const of::ofDMUInfo* mBuild = nullptr;
  ofLoader::Visibility mVisibility;
  std::uint64_t mUpdateDelay = 0;
  bool mNewVisibility = true;
  bool mOcclusionQueries = false;
};

} // namespace kv
