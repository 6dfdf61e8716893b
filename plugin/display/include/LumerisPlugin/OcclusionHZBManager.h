#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofVisibility.h>
#include <LiveGenGraphics/ofVisibilityProducer.h>
#include <LumerisPlugin/OcclusionFrameRecord.h>
#include <qzRendering/TextureReference.h>

#include <cstdint>
#include <memory>

namespace qz {
class qzOpenGLPassRenderingContext;
class qzTestData;
} // namespace qz

namespace kv {

class OcclusionDepthTester;

/// The occlusion manager's depth-buffer test of every visibler box, decoded
/// into a visibility one frame after its tests. Owns its tester; the boxes'
/// test data is the manager's and outlives it. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionHZBManager : public ofLoader::VisibilityProducer {
public:
  /// Visibilities are built for the static boxes of boxes.
  OcclusionHZBManager(const qz::qzTestData& boxes, std::unique_ptr<OcclusionDepthTester> tester);
  ~OcclusionHZBManager() override;
  OcclusionHZBManager(const OcclusionHZBManager&) = delete;
  OcclusionHZBManager& operator=(const OcclusionHZBManager&) = delete;

  /// Decodes the previous frame's results and prepares the next tests.
  void collectResults(qz::qzOpenGLPassRenderingContext* context);
  /// Kind (1 opaque, 2 ghost) is recorded in the next visibility's test
  /// flags when visibleValue is not 0; sameDepth as the tester takes it.
  void testVisibility(int visibleValue, int cutValue, qz::TextureReference depth,
                      qz::qzOpenGLPassRenderingContext* context, int kind, bool sameDepth);
  /// Stamps the frame and starts the read-back.
  void finishTests(qz::qzOpenGLPassRenderingContext* context);
  /// The next decoded result is published even when equal to the current.
  void forceNewVisibility() { mForceNew = true; }

  bool hasNewVisibility() const override { return mNewVisibility; }
  const ofLoader::Visibility& getVisibility() const override { return mCurrent; }
  void clearNewVisibility() override { mNewVisibility = false; }
  /// Uploads the boxes again; true.
  bool onNewDMU() override;

private:
  const qz::qzTestData& mBoxes;
  std::unique_ptr<OcclusionDepthTester> mTester;
  ofLoader::Visibility mCurrent;
  ofLoader::Visibility mPending;
  OcclusionFrameRecord mFrame;
  bool mNewVisibility = true;
  bool mForceNew = false;
};

} // namespace kv
