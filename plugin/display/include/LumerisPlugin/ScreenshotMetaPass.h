#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LumerisPlugin/ScreenshotStateBuffer.h>

#include <KalKernel/kalScreenshotMetaPass.h>

#include <qzSystem/qzStamp.h>

#include <cstdint>
#include <string>

namespace kal {
class qzDMIApplication;
}
namespace ofLoader {
class ResourceRequestClient;
}

namespace kv::client {

/// Renders the tiles of a high-resolution screenshot of a streamed build.
/// Geometry arrives from the loader over several frames, so a tile is drawn
/// again frame after frame (fill step, mode 0) until every geometry the
/// occlusion manager finds visible in it was processed by the loader for a
/// visibility stamped after the tile began and drawn; then opaque shading
/// (1), ghost visibility (2, again until complete), ghost shading (3) and the
/// final blend (4) run in the same call and the tile is done (5).
///
/// During a screenshot the loader's high-definition budget is 268435456
/// triangles and the manager tests every box in one frame and waits for its
/// queries; both come back at the end. A tile that cannot become consistent
/// (a needed geometry whose model failed to load, a growing visible set, or
/// no streamed-geometry client to load anything) cancels the screenshot
/// through "ScreenshotAction".
///
/// The display places it in the "Screenshot" configuration over the
/// sub-pipeline "ScreenshotSwitchingPipe"; it owns the state buffer. GL
/// thread (the GUI thread) only; the application is not owned.
class LUMERISPLUGIN_EXPORT ScreenshotMetaPass : public kal::kalScreenshotMetaPass {
public:
  /// Tile steps; the pass of "ScreenshotSwitchingPipe" each enables is in
  /// setScreenshotMode.
  enum Mode : std::int32_t {
    OpaqueVisibility = 0,
    OpaqueShading = 1,
    GhostVisibility = 2,
    GhostShading = 3,
    FinalBlend = 4,
    TileDone = 5,
  };
  static constexpr std::uint64_t kScreenshotTriangleBudget = 268435456;

  ScreenshotMetaPass(const std::string& name, kal::qzDMIApplication* application);
  ~ScreenshotMetaPass() override;
  ScreenshotMetaPass(const ScreenshotMetaPass&) = delete;
  ScreenshotMetaPass& operator=(const ScreenshotMetaPass&) = delete;

  void setScreenshotMode(std::int32_t mode);
  std::int32_t getScreenshotMode() const { return mMode; }
  const kv::ScreenshotStateBuffer& getStateBuffer() const { return mStateBuffer; }
  qz::Stamp getTileStartStamp() const { return mTileStartStamp; }

  /// Raises the loader's and the occlusion manager's settings and sets the
  /// screenshot's outline width, then starts the kernel's screenshot.
  bool prepareForNewScreenShotUtf8(const std::string& outputPath, int width, int height, const qz::qzCamera* camera,
                                   kal::kalScreenShotListener* listener, bool watermark,
                                   qz::qzCamera::ConstantFovPolicy policy, bool alpha, bool extractIds,
                                   kal::kalScreenshotFrustumSplitter::SSAA ssaa, float& verticalFov) override;
  /// The kernel's end, then the settings of the screenshot's start come back
  /// (once per started screenshot, whether it succeeded or not).
  void onScreenshotDone(bool deleteJobFolder) override;

  /// The first streamed-geometry client of the first resource controller of
  /// the application's engine, or null.
  static ofLoader::ResourceRequestClient* FindRequestClient(kal::qzDMIApplication* application);

protected:
  void declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline* pipeline,
                                           qz::qzGenericPassPipelineCompileContext* context) override;
  bool renderTile(qz::qzOpenGLPassRenderingContext& tileContext, qz::TextureReference& colour,
                  qz::TextureReference& ids) override;
  void onJobBegin() override;

private:
  /// Marks what the loader processed for this tile; false while the loader
  /// has not processed the latest visibility it was given.
  bool takeProcessedContent(ofLoader::ResourceRequestClient& client, const qz::qzCamera& camera);
  void drawStep(qz::qzOpenGLPassRenderingContext& context);
  void restoreSettings();

  kv::ScreenshotStateBuffer mStateBuffer;
  std::uint64_t mSavedTriangleBudget = 0;
  std::uint64_t mSavedQueryBudget = 0;
  std::int32_t mMode = OpaqueVisibility;
  qz::Stamp mTileStartStamp = qz::Stamp::Invalid();
  bool mSettingsRaised = false;
  bool mMissingClientReported = false;
};

} // namespace kv::client
