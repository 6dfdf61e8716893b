/*
 * Drives the scene graph analyzer on a software engine without a window. Leaf markers with
 * hand-set world bounds are attached under the model root, updateController runs one frame, and
 * the resulting near and far distances are read from the camera and from the analyzer's context.
 * The fixture owns the manager, renderer and camera that the analyzer reaches through the
 * application. Since no update pass computes bounds here, a test that needs a bound writes it
 * before the frame runs.
 */
#include "TestHost.h"

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzDummy.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using kaltest::TestApplication;

namespace {

using V3 = Wm4::Vector3<float>;

// Counts the walks and lets a case give a default near value.
class CountingAnalyzer : public kal::kalSceneGraphAnalyzer {
public:
  // A negative default means that none is given: around the eye, -1 leads to far / 500, while 0.25
  // is used as it stands. The value is assigned in the body because mDefaultNear belongs to the
  // base class.
  explicit CountingAnalyzer(kal::qzDMIApplication* app, float defaultNear = -1.0f)
      : kal::kalSceneGraphAnalyzer(app) {
    mDefaultNear = defaultNear;
  }
  // One call stands for one analysed frame, so the counter shows which frames were skipped. The
  // base call must stay, as it fills the context that the tests read.
  void computeBBox(kal::AnalyseContext* context, const qz::qzCamera* camera) override {
    ++walks;
    kal::kalSceneGraphAnalyzer::computeBBox(context, camera);
  }
  int walks = 0;
};

// A leaf marker whose world bound is a sphere of the given centre and radius
// (bounds are set by hand: nothing here updates the scene).
qz::qzDummy* marker(const V3& center, float radius) {
  auto* dummy = new qz::qzDummy();
  // A cube with half extent e has a half diagonal of e * sqrt(3), so this makes the half diagonal
  // equal the radius. Radius 10 gives e of about 5.77, and radius 0 gives a point.
  const float e = radius / std::sqrt(3.0f);
  dummy->editWorldBound().setCenter(center);
  dummy->editWorldBound().setBoxExtent(V3(e, e, e));
  return dummy;
}

// The eye at the origin looking along +X, up +Z; 60 degrees, near 1, far 5000.
struct AnalyzerFixture : ::testing::Test {
  // The engine setting must be written before initializeRenderer, which picks the engine from it.
  // The camera comes last because it is installed on the engine made by that call.
  AnalyzerFixture() {
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
    app.getSettings().setValue(QStringLiteral("engine"), "software");
    EXPECT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    auto* camera = new qz::qzCamera();
    camera->SetFrame(V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0));
    camera->SetFrustum(60.0f, 1.0f, 1.0f, 5000.0f);
    engine()->setCameraNode(new qz::qzCameraNode(camera));
    engine()->setCameraNearFar(1.0f, 5000.0f, false);
  }
  // The renderer goes before the manager, the reverse of their creation. The application is a
  // member, so it outlives both.
  ~AnalyzerFixture() override {
    delete app.renderer;
    delete app.manager;
  }
  qz::qzEngineInterface* engine() { return app.renderer->getEngine(); }
  qz::qzNode* model() { return app.renderer->getModelRoot(); }
  const qz::qzCamera* camera() { return engine()->getCamera(); }

  TestApplication app;
};

TEST_F(AnalyzerFixture, NearFarFollowTheVisibleModel) {
  struct Case {
    const char* name;
    std::vector<std::pair<V3, float>> spheres;
    float defaultNear;
    bool fitted;
    float nearValue, farValue;
  };
  // Depths are measured along +X. A lone point gives an empty range, which is widened tenfold both
  // ways: 100 / 10 and 100 * 10. Two spheres give 100 - 10 and 300 + 20. The sphere around the eye
  // spans -4 to 6, so near can't come from its front and becomes 6 / 500 or the given default. At
  // depth 10 the view is only about 5.8 wide to each side, so a sphere at 500 is outside it.
  const Case cases[] = {
      {"a point at depth 100", {{V3(100, 0, 0), 0.0f}}, -1.0f, true, 10.0f, 1000.0f},
      {"two spheres", {{V3(100, 0, 0), 10.0f}, {V3(300, 5, 0), 20.0f}}, -1.0f, true, 90.0f, 320.0f},
      {"around the eye, no default", {{V3(1, 0, 0), 5.0f}}, -1.0f, true, 6.0f / 500.0f, 6.0f},
      {"around the eye, default 0.25", {{V3(1, 0, 0), 5.0f}}, 0.25f, true, 0.25f, 6.0f},
      {"beside and behind the view", {{V3(10, 500, 0), 1.0f}, {V3(-100, 0, 0), 1.0f}}, -1.0f, false, 1.0f, 5000.0f},
      {"nothing at all", {}, -1.0f, false, 1.0f, 5000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one application, so both the markers and the camera range are put back.
    // Otherwise the unfitted cases would find the range of the case before them instead of 1 to
    // 5000.
    model()->removeAllChildren();
    for (const auto& [center, radius] : c.spheres) model()->attachChild(marker(center, radius));
    engine()->setCameraNearFar(1.0f, 5000.0f, false);
    CountingAnalyzer analyzer(&app, c.defaultNear);
    analyzer.updateController(nullptr);
    EXPECT_EQ(analyzer.walks, 1);
    // The tolerance is relative because expected values run from 0.012 to 5000.
    EXPECT_NEAR(camera()->GetDMin(), c.nearValue, 1e-4f * c.nearValue);
    EXPECT_NEAR(camera()->GetDMax(), c.farValue, 1e-4f * c.farValue);

    float nearValue = 0, farValue = 0;
    EXPECT_EQ(analyzer.editContext()->computeNearFar(nearValue, farValue, c.defaultNear), c.fitted);
    // With nothing visible, computeNearFar returns false and still writes 0.01 and 1 to its
    // outputs. The camera kept 1 to 5000 above, so these fallback values were not applied to it.
    // The context then holds its empty range, with near above far.
    if (!c.fitted) {
      EXPECT_FLOAT_EQ(nearValue, 0.01f);
      EXPECT_FLOAT_EQ(farValue, 1.0f);
      EXPECT_EQ(analyzer.editContext()->mNear, std::numeric_limits<float>::max());
      EXPECT_EQ(analyzer.editContext()->mFar, 0.0f);
    }
  }
}

TEST_F(AnalyzerFixture, CulledNodesHideTheirSubtreeAndIgnoredChildrenAreSkipped) {
  // A group placed beside the view holds a leaf in front of the eye: the
  // group's bound culls it. An ignored leaf in view does not count either.
  auto* group = new qz::qzNode();
  group->editWorldBound().setCenter(V3(10, 500, 0));
  group->editWorldBound().setBoxExtent(V3(1, 1, 1));
  group->attachChild(marker(V3(50, 0, 0), 0.0f));
  model()->attachChild(group);
  qz::qzDummy* ignored = marker(V3(20, 0, 0), 0.0f);
  model()->attachChild(ignored);
  ignored->forceIgnore(true, false, false);
  model()->attachChild(marker(V3(200, 0, 0), 0.0f));

  CountingAnalyzer analyzer(&app);
  analyzer.updateController(nullptr);
  // The culled leaf would give 50 and the ignored one 20, so 200 shows that both were left out.
  // The single depth is then widened, which puts the camera's near at 200 / 10.
  EXPECT_FLOAT_EQ(analyzer.editContext()->mNear, 200.0f);
  EXPECT_FLOAT_EQ(analyzer.editContext()->mFar, 200.0f);
  EXPECT_NEAR(camera()->GetDMin(), 20.0f, 1e-3f);
}

// The walk has to cope with depth without one nested call per level, which would exhaust the call
// stack on such a chain.
TEST_F(AnalyzerFixture, AMarkerBelowAMillionLevelsIsSeen) {
  qztest::appendChain(model(), qztest::kDeepChainLevels)->attachChild(marker(V3(200, 0, 0), 0.0f));
  CountingAnalyzer analyzer(&app);
  analyzer.updateController(nullptr);
  EXPECT_FLOAT_EQ(analyzer.editContext()->mNear, 200.0f);
  EXPECT_FLOAT_EQ(analyzer.editContext()->mFar, 200.0f);
}

TEST_F(AnalyzerFixture, ChangedFramesPlusOneAreAnalysed) {
  model()->attachChild(marker(V3(100, 0, 0), 1.0f));
  qz::qzScene* scene = engine()->getScene();
  CountingAnalyzer analyzer(&app);
  // Flags are cleared before the optional change, so a frame never inherits the dirt of the
  // previous one. The result is the running total of walks, not the count for this frame.
  auto frame = [&](bool dirty) {
    scene->Clean_Flags();
    if (dirty) scene->setDirty(0x1u, false, false);
    analyzer.updateController(nullptr);
    return analyzer.walks;
  };
  EXPECT_EQ(frame(false), 1); // the first frame always
  EXPECT_EQ(frame(false), 2); // the first quiet one after
  EXPECT_EQ(frame(false), 2);
  // Two changed frames walk once each, the quiet frame after them walks once more, and the next
  // quiet one is skipped, leaving the total at 5.
  EXPECT_EQ(frame(true), 3);
  EXPECT_EQ(frame(true), 4);
  EXPECT_EQ(frame(false), 5);
  EXPECT_EQ(frame(false), 5);
  analyzer.setXRayEnabled(true); // a request counts as a change
  EXPECT_TRUE(analyzer.isXRayEnabled());
  EXPECT_EQ(frame(false), 6);
  EXPECT_EQ(frame(false), 7);
  EXPECT_EQ(frame(false), 7);
}

// The ignore flag outranks both the first-frame rule and a dirty scene. Had the marker at 100 been
// analysed, near would have become 10 instead of staying 1.
TEST_F(AnalyzerFixture, AnIgnoredSceneIsNeverAnalysed) {
  model()->attachChild(marker(V3(100, 0, 0), 0.0f));
  engine()->getScene()->forceIgnore(true, false, false);
  CountingAnalyzer analyzer(&app);
  analyzer.updateController(nullptr);
  engine()->getScene()->setDirty(0x1u, false, false);
  analyzer.updateController(nullptr);
  EXPECT_EQ(analyzer.walks, 0);
  EXPECT_FLOAT_EQ(camera()->GetDMin(), 1.0f);
  engine()->getScene()->forceIgnore(false, false, false);
}

TEST_F(AnalyzerFixture, ContextGeometryAndVisibleBox) {
  kal::AnalyseContext context(&app);
  EXPECT_EQ(context.mDMManager, app.manager);
  EXPECT_EQ(context.mCamera, nullptr);
  context.init(camera());
  // The plane passes through the eye and faces along the view direction. The eye is at the origin,
  // so the constant is 0.
  EXPECT_EQ(context.mCameraPlane.Normal, V3(1, 0, 0));
  EXPECT_FLOAT_EQ(context.mCameraPlane.Constant, 0.0f);
  EXPECT_FLOAT_EQ(context.mCameraSphere.Radius, 100.0f);

  model()->editWorldBound().setCenter(V3(1, 2, 3));
  model()->editWorldBound().setBoxExtent(V3(4, 5, 6));
  CountingAnalyzer analyzer(&app);
  // The box is asked for without running a frame, so it comes from the model root's bound and not
  // from a walk.
  const Wm4::Box3<float> box = analyzer.getVisibleBoundingBox();
  EXPECT_EQ(box.Center, V3(1, 2, 3));
  EXPECT_EQ(box.Axis[0], V3(1, 0, 0));
  EXPECT_FLOAT_EQ(box.Extent[2], 6.0f);
  EXPECT_EQ(analyzer.getPriority(), 1000);
  engine()->installController(&analyzer);
  EXPECT_EQ(app.renderer->getVisibleCenter(), V3(1, 2, 3));
  // The analyzer is a local and dies before the fixture deletes the renderer, so it must leave the
  // engine's controller list here.
  engine()->removeController(&analyzer);
}

} // namespace
