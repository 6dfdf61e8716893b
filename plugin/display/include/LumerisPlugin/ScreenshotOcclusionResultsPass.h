#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LiveGenCore/ofVisiblerIdTranslator.h>
#include <LiveGenGraphics/ofVisibility.h>

#include <qzRendering/qzOpenGLPass.h>
#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <string>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
}
namespace qz {
class qzCamera;
}

namespace kv {

class OcclusionManager;
class ScreenshotStateBuffer;

/// First pass of the screenshot's fill step: runs the occlusion manager's
/// results step and, from the tile's visibility, marks in the tile's state
/// buffer (and as visual-state bit 0x10) every geometry the tile needs and
/// has not drawn yet. The screenshot's high-definition fill pass reports
/// each batch it draws back here.
///
/// Inputs "OcclusionManager", "NewTile", "TileCamera", "JobStartStamp" and
/// "StateBuffer"; output "VisibleLights" (the manager's). Within a tile the
/// visible set may only shrink: a growing one cancels the screenshot through
/// "ScreenshotAction". The state buffer is sized to the build at the first
/// frame of each tile that follows a new build.
///
/// The display creates it inside the screenshot pipeline; the application
/// outlives it. GL thread (the GUI thread), inside the engine's draw.
class LUMERISPLUGIN_EXPORT ScreenshotOcclusionResultsPass : public qz::qzOpenGLPass {
public:
  ScreenshotOcclusionResultsPass(const std::string& name, kal::qzDMIApplication* application);
  ~ScreenshotOcclusionResultsPass() override;
  ScreenshotOcclusionResultsPass(const ScreenshotOcclusionResultsPass&) = delete;
  ScreenshotOcclusionResultsPass& operator=(const ScreenshotOcclusionResultsPass&) = delete;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The build's largest geometry id (0 for an invalid cache) and its
  /// visibler translation, read from the local cache's visiblers file (a
  /// failed read leaves no translation, silently).
  void onNewDMU(const of::ofDMUInfo& build, const of::ofGeometricDbCache& cache);
  void clearVisiblerTranslator();
  void setGhostMode(bool ghost) { mGhostMode = ghost; }
  bool isGhostMode() const { return mGhostMode; }
  std::uint32_t getGeometryCount() const { return mGeometryCount; }
  const ofVisibler::ofVisiblerIdTranslator& getTranslator() const { return mTranslator; }

  /// Each batch of instances the screenshot's high-definition fill draws:
  /// marked drawn, or load error with the flag, in the state buffer.
  virtual void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError);

  /// The manager's results step, then updateTile with its visibility.
  void run() override;
  /// What the pass does with a visibility once the manager's results are in
  /// (see the class comment); run calls it with the manager's.
  void updateTile(const ofLoader::Visibility& visibility);

protected:
  void begin(bool flag) override;
  void inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) override;

private:
  void markNeededGeometries(const ofLoader::Visibility& visibility);

  kal::qzDMIApplication* mApplication = nullptr;
  kv::OcclusionManager* mOcclusionManager = nullptr;
  bool* mNewTile = nullptr;
  qz::qzCamera* mTileCamera = nullptr;
  qz::Stamp* mTileStartStamp = nullptr;
  ofVisibler::ofVisiblerIdTranslator mTranslator;
  ofLoader::Visibility mLastVisibility;
  kv::ScreenshotStateBuffer* mStateBuffer = nullptr;
  std::uint32_t mGeometryCount = 0;
  bool mGhostMode = false;
};

} // namespace kv
