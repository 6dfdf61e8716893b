#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <LiveGenGraphics/ofVisibility.h>
#include <LiveGenGraphics/ofVisibilityProducer.h>
#include <LumerisPlugin/OcclusionFrameRecord.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzHBZ_AABB.h>
#include <qzRendering/qzLightVisibilityPass.h>
#include <qzRendering/qzTestData.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <Wm4/Box3.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
}
namespace qz {
class qzOpenGLPassRenderingContext;
}

namespace kv {

class OcclusionDepthTester;
class OcclusionHZBManager;
class OcclusionQueryTester;
class OcclusionQueryValidator;

/// Tells the streamed-geometry loader which visiblers of the open build the
/// camera sees: a depth-buffer test of every visibler box each frame,
/// refined, when enabled, by occlusion queries of the boxes it found
/// visible; results are published one frame after their tests. The display
/// creates it, installs it as an engine controller and publishes it to the
/// pipeline as "OcclusionManager"; the occlusion passes call the frame steps
/// in the order processFrameResults, runVisibilityTest (opaque, then ghost),
/// finishFrameTests. Owns its testers and validator.
/// GUI thread only (the engine's draw and controller update, the display).
class LUMERISPLUGIN_EXPORT OcclusionManager : public ofLoader::VisibilityProducer,
                                              public qz::qzGenericControllerInterface {
public:
  /// What is published: 0 a manual list, 1 depth-buffer results, 2 query
  /// results.
  enum Mode : std::int32_t { Manual = 0, DepthBuffer = 1, Queries = 2 };

  /// Makes the testers over the manager's boxes; the display's tests put
  /// doubles of the card's testers in place.
  struct Testers {
    std::function<std::unique_ptr<OcclusionDepthTester>(const qz::qzTestData&)> mDepth;
    std::function<std::unique_ptr<OcclusionQueryTester>(const qz::qzTestData&)> mQueries;
  };

  /// With the card's testers.
  OcclusionManager();
  explicit OcclusionManager(const Testers& testers);
  ~OcclusionManager() override;
  OcclusionManager(const OcclusionManager&) = delete;
  OcclusionManager& operator=(const OcclusionManager&) = delete;

  /// Moves the controller from the previous application's engine to this
  /// one's. Not owned; outlives the manager.
  void setApplication(kal::qzDMIApplication* application);
  kal::qzDMIApplication* getApplication() const { return mApplication; }
  /// The most boxes submitted to occlusion queries per frame, 0 for no limit.
  void setUpdateDelay(std::uint64_t budget) { mUpdateDelay = budget; }
  std::uint64_t getUpdateDelay() const { return mUpdateDelay; }
  /// Returns the new setting; the validator, made on the first switch on,
  /// is kept and only loses its request when switched off.
  bool setOcclusionQueriesEnabled(bool enabled);
  bool isOcclusionQueriesEnabled() const { return mOcclusionQueries; }
  /// The tests a result must carry to be refined by queries.
  void setTestFlags(ofLoader::VisibilityTestFlags flags);
  ofLoader::VisibilityTestFlags getTestFlags() const { return mTestFlags; }
  /// Screenshots: the queries wait for their results.
  void setActiveWaitMode(bool on);
  /// Loads the build's visibler boxes; false (CRITICAL line, boxes kept)
  /// when its visiblers file cannot be read. Not owned.
  bool newDMU(const of::ofDMUInfo* build);
  const of::ofDMUInfo* getDMU() const { return mBuild; }
  /// Forgets what was visible.
  void clearVisibility();
  /// The next results are published even when equal to the current ones;
  /// nothing when unlessQueriesPending and queries are still running.
  void invalidateVisibility(bool unlessQueriesPending);
  /// A non-empty list is published as it is, in its order, until an empty
  /// list gives the tests back the hand.
  void setManualVisibility(const std::vector<std::uint32_t>& ids);
  Mode getMode() const { return mMode; }
  std::size_t getVisiblerCount() const { return mBoxes.size(); }
  /// Axis-aligned; all zeros outside 0 .. count - 1.
  Wm4::Box3<float> getVisiblerBox(std::int32_t index) const;
  /// The scene's lights, published to the pipeline as "VisibleLights".
  qz::qzVisibleLights* getVisibleLights() { return &mVisibleLights; }
  /// Null until queries are first enabled.
  const OcclusionQueryValidator* getValidator() const { return mValidator.get(); }
  const OcclusionHZBManager& getDepthBufferTest() const { return *mDepthTest; }

  /// Frame steps, in this order within one frame.
  void processFrameResults(qz::qzOpenGLPassRenderingContext* context);
  /// kind 1 opaque (values 64, 16), 2 ghost (128, 32). sameDepth: nothing
  /// drew into the depth since the frame's previous test (its depth pyramid
  /// is used again).
  void runVisibilityTest(int kind, int visibleValue, int cutValue, qz::TextureReference depth,
                         qz::qzOpenGLPassRenderingContext* context, bool sameDepth = false);
  void finishFrameTests(qz::qzOpenGLPassRenderingContext* context);

  bool hasNewVisibility() const override { return mNewVisibility; }
  const ofLoader::Visibility& getVisibility() const override { return mVisibility; }
  void clearNewVisibility() override { mNewVisibility = false; }
  /// Loads the boxes of the build given to newDMU.
  bool onNewDMU() override;

  /// Keeps frames coming while queries run or new geometry arrived.
  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override {}

private:
  void collectLights(const qz::qzOpenGLPassRenderingContext* context);

  Testers mTesters;
  kal::qzDMIApplication* mApplication = nullptr;
  const of::ofDMUInfo* mBuild = nullptr;
  std::vector<qz::qzHBZ_AABB> mBoxes;
  qz::qzTestData mTestData;
  std::unique_ptr<OcclusionHZBManager> mDepthTest;
  std::unique_ptr<OcclusionQueryValidator> mValidator;
  Mode mMode = DepthBuffer;
  ofLoader::Visibility mVisibility;
  qz::qzVisibleLights mVisibleLights;
  OcclusionFrameRecord mFrame;
  qz::Stamp mResubmitStamp = qz::Stamp::Invalid();
  std::uint64_t mUpdateDelay = 0;
  ofLoader::VisibilityTestFlags mTestFlags = ofLoader::VisibilityTestFlags::FromBooleans(true, true);
  bool mNewVisibility = true;
  bool mForcePublish = false;
  bool mOcclusionQueries = false;
};

} // namespace kv
