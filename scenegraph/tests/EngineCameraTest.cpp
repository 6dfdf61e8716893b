/*
 * Drives an engine through its camera calls and checks where the camera ends up and which frustum
 * it gets. The EngineCamera tests change the scene bound, the viewport or the camera itself
 * through a CameraEngine, then read the result back from the camera node's local transform and
 * through frustumOf. Expected distances and planes are multiples of a bound's radius, so sphere()
 * and editWorldBound() supply the input the numbers follow from. The remaining tests cover the
 * search for cameras in a node tree, the updater that moves a node and calls listeners, and the
 * frame that reads camera axes back.
 */
#include "EngineTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCoreCameraFrame.h>
#include <qzSceneGraph/qzCoreCameraListener.h>
#include <qzSceneGraph/qzCollectObjectsOfType.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzNode.h>

#include <gtest/gtest.h>

#include <sstream>

using V3 = Wm4::Vector3<float>;
using qz::qzCameraNode;
using qz::qzPointer;

namespace {

// The tolerance is absolute and applies to each component, so a direction of the wrong length
// fails as well as one that points elsewhere.
void expectNear(const V3& actual, const V3& expected, float tolerance = 1e-5f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << i;
}

struct Frustum {
  float rMin, rMax, uMin, uMax, dMin, dMax;
};
// The six-value GetFrustum fills the sides first and the near and far planes last, in the order of
// the struct's fields.
Frustum frustumOf(const qz::qzCamera& camera) {
  Frustum f{};
  camera.GetFrustum(f.rMin, f.rMax, f.uMin, f.uMax, f.dMin, f.dMax);
  return f;
}

/// A ready engine whose camera looks down -Z from the origin.
struct CameraEngine : FakeEngine {
  // A tick draws nothing until the engine has both a scene and a camera node, so both are
  // installed here and a test can call updateEngine at once.
  explicit CameraEngine(bool perspective = true) {
    setScene(new qz::qzScene());
    auto* camera = new qz::qzCamera();
    camera->setPerspective(perspective);
    setCameraNode(new qzCameraNode(camera));
  }
  const qz::qzCamera& camera() const { return *getCamera(); }
};

/// A spatial whose world bound is a sphere of the given radius and centre.
qzPointer<qz::qzNode> sphere(float radius, const V3& center = V3(0, 0, 0)) {
  // The length of the extent acts as the radius, and (radius, 0, 0) has exactly that length. A
  // caller that passes sphere(...).get() relies on the temporary pointer living until the end of
  // the full call.
  qzPointer<qz::qzNode> node = new qz::qzNode();
  node->editWorldBound().setCenter(center);
  node->editWorldBound().setBoxExtent(V3(radius, 0, 0));
  return node;
}

TEST(EngineCamera, TheAspectRatioFollowsTheViewport) {
  CameraEngine engine;
  struct Case {
    int width, height;
    float aspect;
  };
  // The ratio is width over height: 1000 / 500 = 2 and 300 / 600 = 0.5. A height of 0 gives 1
  // instead of a division by zero.
  for (const Case& c : {Case{1000, 500, 2.0f}, Case{1000, 0, 1.0f}, Case{300, 600, 0.5f}}) {
    engine.setViewport({0, 0}, {c.width, c.height});
    float fov, aspect, nearPlane, farPlane;
    ASSERT_TRUE(engine.camera().GetFrustum(fov, aspect, nearPlane, farPlane));
    EXPECT_NEAR(aspect, c.aspect, 1e-5f) << c.width << "x" << c.height;
  }
  EXPECT_NE(engine.getCameraNode()->getDirtinessFlags() & qz::qzSpatial::SF_CAMERA, 0u);

  // Only a resize lets the next tick draw before the last frame is shown.
  engine.updateEngine();
  // No restorePreviousFrame runs between these ticks, so the second one stays blocked at a count
  // of 1 until resizeContext lets the third through.
  engine.setViewport({0, 0}, {640, 480});
  engine.updateEngine();
  EXPECT_EQ(engine.mDraws, 1);
  engine.resizeContext({640, 480});
  engine.updateEngine();
  EXPECT_EQ(engine.mDraws, 2);
  EXPECT_EQ(engine.getContextSize(), (Wm4::Vector2<int>(640, 480)));
}

TEST(EngineCamera, CentringOnASpatialFitsTheCamera) {
  struct Case {
    const char* name;
    bool perspective;
    bool adapt;
    float radius;
    V3 location;
    Frustum frustum;  // ignored sides are NaN
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Both rows put the camera 1.3 radii from the centre: 10 gives 13 and 3 gives 3.9. The far plane
  // lies at 5 radii, so 50 and 15. The orthographic half height is the radius, 3, and the half
  // width is 3 x 800 / 600 = 4.
  const Case cases[] = {
      {"perspective with frustum fit", true, true, 10, V3(0, 0, 13), {nan, nan, nan, nan, 0.1f, 50}},
      {"orthographic, 800 x 600", false, false, 3, V3(0, 0, 3.9f), {-4, 4, -3, 3, 0.001f, 15}},
  };
  for (const Case& c : cases) {
    CameraEngine engine(c.perspective);
    const Frustum before = frustumOf(engine.camera());
    // The direction has length 2 while the D vector expected below has length 1, so centerCamera
    // has to normalise it. A size of -1 by -1 leaves the proportions to the engine.
    engine.centerCamera(sphere(c.radius).get(), true, V3(0, 0, -2), V3(0, 1, 0), -1, -1, V3(0, 0, 0), c.adapt);
    const qzCameraNode& node = *engine.getCameraNode();
    expectNear(node.getLocalTranslate(), c.location);
    expectNear(node.getLocalDVector(), V3(0, 0, -1));
    expectNear(node.getLocalUVector(), V3(0, 1, 0));
    expectNear(node.getLocalRVector(), V3(1, 0, 0));
    const Frustum after = frustumOf(engine.camera());
    const float expected[6] = {c.frustum.rMin, c.frustum.rMax, c.frustum.uMin, c.frustum.uMax, c.frustum.dMin,
                               c.frustum.dMax};
    const float actual[6] = {after.rMin, after.rMax, after.uMin, after.uMax, after.dMin, after.dMax};
    for (int i = 0; i < 6; ++i) {
      // A NaN side has to be skipped, because NaN compares false with every number and the check
      // would fail.
      if (std::isnan(expected[i])) continue;
      EXPECT_NEAR(actual[i], expected[i], 1e-5f) << c.name << " " << i;
    }
    if (c.perspective) {
      // The angle stays: the sides scale with the near plane.
      EXPECT_NEAR(after.uMax / after.dMin, before.uMax / before.dMin, 1e-4f) << c.name;
    }
  }

  // An empty size keeps a square frustum instead of an infinite one.
  CameraEngine flat(false);
  // A size of 0 by 0 offers no ratio to widen by, so both half sides equal the radius of 2.
  flat.centerCamera(sphere(2).get(), false, V3(0, 0, -1), V3(0, 1, 0), 0, 0, V3(0, 0, 0), false);
  EXPECT_FLOAT_EQ(frustumOf(flat.camera()).rMax, 2.0f);
  EXPECT_FLOAT_EQ(frustumOf(flat.camera()).uMax, 2.0f);
}

TEST(EngineCamera, CentringOnTheSceneReportsTheNewPlanes) {
  CameraEngine engine;
  // With a radius of 10, this overload places the camera one radius away, at z = 10, the near
  // plane at 0.002 x 10 = 0.02 and the far plane at 5 x 10 = 50.
  engine.getScene()->editWorldBound().setBoxExtent(V3(10, 0, 0));
  const Frustum before = frustumOf(engine.camera());
  // The report goes to standard output, so the capture must start before the call. Googletest
  // allows one such capture at a time, and it has to be fetched before the next one starts.
  testing::internal::CaptureStdout();
  engine.centerCamera(true, V3(0, 0, -1), V3(0, 1, 0));
  const std::string out = testing::internal::GetCapturedStdout();
  expectNear(engine.getCameraNode()->getLocalTranslate(), V3(0, 0, 10));
  EXPECT_NEAR(frustumOf(engine.camera()).dMin, 0.02f, 1e-6f);
  EXPECT_NEAR(frustumOf(engine.camera()).dMax, 50.0f, 1e-5f);
  std::ostringstream expected;
  // The old planes come from the frustum read before the call. The numbers are streamed as floats
  // so that they get the default stream formatting, 0.02 and 50.
  expected << "Center the camera\n\tNew position :(0;0;10)\n\tNew near :" << 0.02f << ", Old near :" << before.dMin
           << "\n\tNew far :" << 50.0f << ", Old far :" << before.dMax << "\n";
  EXPECT_EQ(out, expected.str());
}

TEST(EngineCamera, TheFarPlaneReachesTheFarthestLight) {
  CameraEngine engine;
  engine.getScene()->editWorldBound().setBoxExtent(V3(10, 0, 0));
  auto* light = new qz::qzLight(qz::qzLight::LT_POINT);
  light->setFarOn(1.0f);
  // The light reaches 40, farther than the scene's radius of 10, and the far plane goes to 5 x 40
  // = 200. Once the light is ignored the scene decides again: 5 x 10 = 50.
  light->setFarAttenuationEnd(40.0f);
  engine.getScene()->attachChild(new qz::qzLightNode(light));
  engine.adaptCameraToScene(true);
  EXPECT_NEAR(frustumOf(engine.camera()).dMax, 200.0f, 1e-4f);
  light->forceIgnore(true);
  engine.adaptCameraToScene(true);
  EXPECT_NEAR(frustumOf(engine.camera()).dMax, 50.0f, 1e-4f);
}

TEST(EngineCamera, DegenerateBoundsLeaveAUsableFrustum) {
  // An empty scene or spatial (no bound yet) gives the camera nothing to fit:
  // the camera keeps its placement and frustum.
  for (bool perspective : {true, false}) {
    CameraEngine engine(perspective);
    // Starting away from the origin makes an unwanted move visible; from (0, 0, 0) a reset to the
    // origin would look like no change.
    engine.setCameraLocation(V3(1, 2, 3), true, false);
    const Frustum before = frustumOf(engine.camera());
    testing::internal::CaptureStdout();
    engine.centerCamera(true, V3(0, 0, -1), V3(0, 1, 0));
    testing::internal::GetCapturedStdout();
    engine.adaptCameraToScene(true);
    qzPointer<qz::qzNode> empty = new qz::qzNode();
    engine.centerCamera(empty.get(), true, V3(0, 0, -1), V3(0, 1, 0), -1, -1, V3(0, 0, 0), true);
    expectNear(engine.getCameraNode()->getLocalTranslate(), V3(1, 2, 3));
    const Frustum after = frustumOf(engine.camera());
    // These checks are exact, without a tolerance, because the planes and sides must be left alone
    // and not computed anew.
    EXPECT_EQ(after.dMin, before.dMin) << perspective;
    EXPECT_EQ(after.dMax, before.dMax) << perspective;
    EXPECT_EQ(after.rMax, before.rMax) << perspective;
    EXPECT_EQ(after.uMax, before.uMax) << perspective;
  }

  // A scene shrunk to a point keeps a positive near plane, so the field of
  // view survives and a later fit on a real scene is finite.
  CameraEngine engine;
  float fov, aspect, nearPlane, farPlane;
  ASSERT_TRUE(engine.camera().GetFrustum(fov, aspect, nearPlane, farPlane));
  const float fovBefore = fov;
  // Unlike the missing bound above, this is a bound with radius 0. A near plane scaled from it
  // would be 0, and the perspective sides, which scale with the near plane, would collapse and
  // lose the angle.
  engine.getScene()->editWorldBound().setBoxExtent(V3(0, 0, 0));
  testing::internal::CaptureStdout();
  engine.centerCamera(true, V3(0, 0, -1), V3(0, 1, 0));
  EXPECT_GT(frustumOf(engine.camera()).dMin, 0.0f);
  engine.getScene()->editWorldBound().setBoxExtent(V3(10, 0, 0));
  engine.centerCamera(true, V3(0, 0, -1), V3(0, 1, 0));
  testing::internal::GetCapturedStdout();
  // The angle has now gone through two fits, to a point and then to a radius of 10, and the planes
  // are the same 0.02 and 50 that a direct fit gives.
  ASSERT_TRUE(engine.camera().GetFrustum(fov, aspect, nearPlane, farPlane));
  EXPECT_NEAR(fov, fovBefore, 1e-3f);
  EXPECT_NEAR(nearPlane, 0.02f, 1e-6f);
  EXPECT_NEAR(farPlane, 50.0f, 1e-5f);
  EXPECT_TRUE(std::isfinite(frustumOf(engine.camera()).uMax));

  // Nothing to reach (a point scene, no light): the far plane stays.
  const float farBefore = frustumOf(engine.camera()).dMax;
  // Five times a radius of 0 would put the far plane at 0, so the 50 from the previous fit has to
  // stay.
  engine.getScene()->editWorldBound().setBoxExtent(V3(0, 0, 0));
  engine.adaptCameraToScene(true);
  EXPECT_EQ(frustumOf(engine.camera()).dMax, farBefore);
}

TEST(EngineCamera, NearFarAndFrustumEditsRespectTheProjection) {
  CameraEngine perspective;
  perspective.setCameraFrustum(-0.1f, 0.1f, -0.05f, 0.05f, 0.1f, 100.0f, false);
  // The near plane doubles from 0.1 to 0.2, so the sides double too and keep the angle: 0.1
  // becomes 0.2 and -0.05 becomes -0.1.
  perspective.setCameraNearFar(0.2f, 80.0f, true);
  Frustum f = frustumOf(perspective.camera());
  EXPECT_FLOAT_EQ(f.rMax, 0.2f);
  EXPECT_FLOAT_EQ(f.uMin, -0.1f);
  EXPECT_FLOAT_EQ(f.dMax, 80.0f);
  // A near plane of 0 makes a perspective camera refuse the whole call: the far plane stays at 80
  // and does not become 10.
  perspective.setCameraNearFar(0.0f, 10.0f, true);
  EXPECT_FLOAT_EQ(frustumOf(perspective.camera()).dMax, 80.0f);

  CameraEngine orthographic(false);
  orthographic.setCameraFrustum(-5, 5, -4, 4, 1, 10, false);
  // Orthographic sides do not depend on depth, so 5 stays 5 while the near plane moves from 1 to
  // 2.
  orthographic.setCameraNearFar(2.0f, 20.0f, false);
  f = frustumOf(orthographic.camera());
  EXPECT_FLOAT_EQ(f.rMax, 5.0f);
  EXPECT_FLOAT_EQ(f.dMin, 2.0f);
  orthographic.setCameraFrustum(60.0f, 1.0f, 0.5f, 5.0f, false);  // perspective only
  EXPECT_FLOAT_EQ(frustumOf(orthographic.camera()).dMax, 20.0f);
  orthographic.setCameraPerspective(true, true);
  EXPECT_TRUE(orthographic.camera().isPerspective());
}

TEST(EngineCamera, WorldPlacementsAreMappedIntoTheParentSpace) {
  CameraEngine engine;
  qzPointer<qz::qzNode> parent = new qz::qzNode();
  parent->attachChild(engine.getCameraNode());
  parent->editLocalTransform(true).SetTranslate(V3(1, 2, 3));
  // The parent's world transform must be current before a world placement can be mapped: (5, 5, 5)
  // - (1, 2, 3) = (4, 3, 2). The parent does not rotate, so the axes stay as given.
  parent->UpdateGS(true);
  engine.setCameraFrame(V3(5, 5, 5), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0), false, true);
  expectNear(engine.getCameraNode()->getLocalTranslate(), V3(4, 3, 2));
  expectNear(engine.getCameraNode()->getLocalDVector(), V3(0, 0, -1));
  // With true as the second argument the point is taken as local and stored unchanged, without
  // subtracting the parent's translation.
  engine.setCameraLocation(V3(5, 5, 5), true, false);
  expectNear(engine.getCameraNode()->getLocalTranslate(), V3(5, 5, 5));

  qz::qzCamera source;
  source.SetFrame(V3(7, 8, 9), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
  engine.setCameraFrame(qz::qzCoreCameraFrame(source), true, false);
  expectNear(engine.getCameraNode()->getLocalTranslate(), V3(7, 8, 9));
}

// The returned node has no owner yet. Callers hand it to attachChild, and the parent then keeps it
// alive.
qzCameraNode* namedCamera(const std::string& name, const V3& location) {
  auto* node = new qzCameraNode(new qz::qzCamera());
  node->SetName(name);
  node->editLocalTransform(true).SetTranslate(location);
  return node;
}

TEST(EngineCamera, GotoAndSelectFindSceneCamerasByName) {
  CameraEngine engine;
  qzCameraNode* own = engine.getCameraNode();
  auto* hidden = new qz::qzNode();
  hidden->attachChild(namedCamera("Hidden", V3(1, 0, 0)));
  // The flag sits on the parent and not on the camera, so the search has to leave out the whole
  // subtree of an ignored node.
  hidden->forceIgnore(true, false, false);
  engine.getScene()->attachChild(hidden);
  engine.getScene()->attachChild(namedCamera("Front", V3(0, 0, 20)));
  engine.getScene()->UpdateGS(true);

  EXPECT_FALSE(engine.gotoCamera("Hidden", true));
  EXPECT_FALSE(engine.gotoCamera("front", true));
  // Going to a camera moves the engine's own node to that placement and keeps the node.
  // selectCamera below instead makes the found node the engine's camera node.
  EXPECT_TRUE(engine.gotoCamera("Front", true));
  EXPECT_EQ(engine.getCameraNode(), own);
  expectNear(own->getLocalTranslate(), V3(0, 0, 20));

  EXPECT_FALSE(engine.selectCamera("Hidden"));
  EXPECT_TRUE(engine.selectCamera("Front"));
  EXPECT_EQ(engine.getCameraNode()->GetName(), "Front");

  // Ignoring the root hides everything below it, so a camera that was found a moment ago is no
  // longer reached.
  engine.getScene()->forceIgnore(true, false, false);
  EXPECT_FALSE(engine.gotoCamera("Front", true));
}

class CancelAfter : public qz::qzProgressNotifierInterface {
public:
  explicit CancelAfter(int calls) : mLeft(calls) {}
  // Answers false for the given number of calls and true from then on: with 2 it says false,
  // false, true. The method is const, which is why the counter is mutable.
  bool shouldCancel() const override { return mLeft-- <= 0; }
  void resetNotifier() override {}
  void setInternalCancelFlag(bool) override {}
  void beginStepGroupWeights(const std::vector<double>&, double, qz::qzProgressNotifierGroupCloser*) override {}
  void endStepGroup() override {}
  void changeCurrentStep(double, std::uint64_t) override {}
  void setCurrentStepMaxProgress(double) override {}
  void getCurrentStepProgress(double&, double&) override {}
  void setCurrentStepProgress(double) override {}
  void incrementCurrentStepProgress(double) override {}
  float getGlobalProgress() const override { return 0; }
  mutable int mLeft;
};

TEST(CollectObjectsOfType, WalksInPreOrderAndSkipsWhatTheOptionsExclude) {
  qzPointer<qz::qzNode> root = new qz::qzNode();
  // This node is a match and a parent at once, which shows that the walk lists a match before its
  // children and still goes on below it.
  qzCameraNode* outer = namedCamera("outer", V3(0, 0, 0));
  outer->attachChild(namedCamera("inner", V3(0, 0, 0)));
  root->attachChild(outer);
  auto* culled = new qz::qzNode();
  culled->attachChild(namedCamera("culled", V3(0, 0, 0)));
  culled->setCullingMode(qz::qzSpatial::CULL_ALWAYS);
  root->attachChild(culled);
  auto* ignored = new qz::qzNode();
  ignored->forceIgnore(true, false, false);
  ignored->attachChild(namedCamera("ignored", V3(0, 0, 0)));
  root->attachChild(ignored);

  struct Case {
    bool includeIgnored, includeAlwaysCulled;
    int cancelAfter;
    std::vector<std::string> names;
  };
  // The notifier is asked once for each visited node. With 3, the root, outer and inner pass, and
  // the fourth question stops the walk at the culled node; what was found so far is kept. With 0
  // not even the root passes, and 100 is more than the seven nodes of the tree.
  const Case cases[] = {
      {false, true, 100, {"outer", "inner", "culled"}},
      {true, false, 100, {"outer", "inner", "ignored"}},
      {false, true, 0, {}},
      {false, true, 3, {"outer", "inner"}},
  };
  for (const Case& c : cases) {
    std::vector<qzCameraNode*> found;
    // The options refer to the caller's vector, so the results are read from found after the walk.
    qz::CollectOptions<qzCameraNode> options{found, c.includeIgnored, c.includeAlwaysCulled};
    CancelAfter notifier(c.cancelAfter);
    qz::collectObjectsOfType(root.get(), options, &notifier);
    std::vector<std::string> names;
    for (qzCameraNode* node : found) names.push_back(node->GetName());
    EXPECT_EQ(names, c.names) << c.includeIgnored << c.includeAlwaysCulled << c.cancelAfter;
  }
}

class CountingListener : public qz::qzCoreCameraListener {
public:
  void cameraChanged() override { ++mCalls; }
  int mCalls = 0;
};

TEST(CameraUpdater, MovesTheNodeAndTellsItsListeners) {
  qzPointer<qz::qzNode> parent = new qz::qzNode();
  qzCameraNode* node = namedCamera("moved", V3(0, 0, 0));
  parent->attachChild(node);
  parent->editLocalTransform(true).SetTranslate(V3(10, 0, 0));
  parent->UpdateGS(true);
  qz::qzBasicCameraUpdater updater;
  CountingListener once, twice;
  updater.installCameraListener(&once);
  updater.installCameraListener(&twice);
  // A second registration is not merged with the first: this listener is told twice per change, 6
  // calls for three changes, and needs two removals below.
  updater.installCameraListener(&twice);

  // The parent stands at x = 10, so the world point (11, 1, 1) becomes (1, 1, 1) locally. The next
  // call passes true and stores the same numbers as they are.
  updater.setCameraLocation(node, V3(11, 1, 1), false);
  expectNear(node->getLocalTranslate(), V3(1, 1, 1));
  updater.setCameraLocation(node, V3(11, 1, 1), true);
  expectNear(node->getLocalTranslate(), V3(11, 1, 1));
  updater.setCameraAxes(node, V3(0, 0, -2), V3(0, 1, 0), V3(1, 0, 0), true);
  expectNear(node->getLocalDVector(), V3(0, 0, -2));  // not normalised
  EXPECT_EQ(once.mCalls, 3);
  EXPECT_EQ(twice.mCalls, 6);

  // A disabled updater neither moves the node nor tells anyone, and enabling it again does not
  // make up for the skipped calls.
  updater.setEnabled(false);
  updater.setCameraLocation(node, V3(0, 0, 0), true);
  updater.setCameraMoving(true);
  updater.setEnabled(true);
  expectNear(node->getLocalTranslate(), V3(11, 1, 1));
  EXPECT_EQ(once.mCalls, 3);

  updater.setCameraMoving(true);  // no engine: nobody is told
  EXPECT_EQ(once.mCalls, 3);
  FakeEngine engine;
  updater.setEngine(&engine);
  updater.setCameraMoving(false);
  EXPECT_EQ(once.mCalls, 4);

  CountingListener stranger;
  EXPECT_FALSE(updater.removeCameraListener(&stranger));
  EXPECT_TRUE(updater.removeCameraListener(&twice));
  EXPECT_TRUE(updater.removeCameraListener(&twice));
  EXPECT_FALSE(updater.removeCameraListener(&twice));
}

TEST(CameraFrame, ReadsBackTheCameraAxes) {
  // Each row holds D, U and R of length 1 with D x U = R. In the last row (0.6, 0.8, 0) x (0, 0,
  // 1) = (0.8, -0.6, 0); it is not aligned with the axes, so a swapped or negated component shows.
  const V3 frames[][3] = {
      {V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0)},
      {V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0)},
      {V3(0, -1, 0), V3(-1, 0, 0), V3(0, 0, -1)},
      {V3(0.6f, 0.8f, 0), V3(0, 0, 1), V3(0.8f, -0.6f, 0)},
  };
  for (const auto& axes : frames) {
    qz::qzCamera camera;
    camera.SetFrame(V3(1, 2, 3), axes[0], axes[1], axes[2]);
    const qz::qzCoreCameraFrame frame(camera);
    V3 d, u, r;
    frame.getCamVectors(d, u, r);
    expectNear(d, axes[0]);
    expectNear(u, axes[1]);
    expectNear(r, axes[2]);
    expectNear(frame.mLocation, V3(1, 2, 3));
  }
}

} // namespace
