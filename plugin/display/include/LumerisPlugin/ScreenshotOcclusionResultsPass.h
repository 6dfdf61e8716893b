#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzRendering/qzOpenGLPass.h>

#include <cstdint>
#include <string>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
}

namespace kv {

/// Publishes, per screenshot tile, which geometry the occlusion tests kept.
/// The display places it in the pipeline; for now it draws nothing.
/// GL thread only, inside the engine's draw; pointers given are not owned.
class LUMERISPLUGIN_EXPORT ScreenshotOcclusionResultsPass : public qz::qzOpenGLPass {
public:
  ScreenshotOcclusionResultsPass(const std::string& name, kal::qzDMIApplication* application);
  ~ScreenshotOcclusionResultsPass() override;
  ScreenshotOcclusionResultsPass(const ScreenshotOcclusionResultsPass&) = delete;
  ScreenshotOcclusionResultsPass& operator=(const ScreenshotOcclusionResultsPass&) = delete;

  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The build whose visiblers the tiles translate; both must outlive the pass.
  void setDMU(const of::ofDMUInfo* build, const of::ofGeometricDbCache* cache);
  /// Forgets the build's visibler id translation.
  void clearVisiblerTranslation();
  const of::ofDMUInfo* getDMU() const { return mBuild; }
  /// Told each batch of instances that the screenshot's high-definition
  /// fill draws (the fill pass's ids, count and loading-error flag); the
  /// tile's state buffer is fed from here. Nothing is kept yet.
  virtual void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool loadingError);

  void run() override;

private:
  kal::qzDMIApplication* mApplication = nullptr;
  const of::ofDMUInfo* mBuild = nullptr;
  const of::ofGeometricDbCache* mCache = nullptr;
};

} // namespace kv
