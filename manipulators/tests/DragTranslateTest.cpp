#include <qz3DManipulation/qzGizmoControllerTranslate.h>

#include <gtest/gtest.h>

namespace {

using V2 = Wm4::Vector2<float>;
using V3 = Wm4::Vector3<float>;

struct Recorder : qz::qz3DManipulatorMotionListener {
  void onManipulatorMotion(qz::qzGizmoNode*) override {}
  void onTranslateManipulatorStart() override { ++starts; }
  void onTranslateManipulatorEnd(const qz::qzGenericTransformation<float>& t) override {
    ++ends;
    last = t.GetTranslate();
  }
  int starts = 0, ends = 0;
  V3 last = V3::ZERO;
};

// Camera on +Z looking down -Z; the gizmo's unit X axis spans pixels 100 to
// 110 of a 200 x 200 viewport.
struct TranslateDrag : ::testing::Test {
  TranslateDrag() {
    camera.SetFrame(V3(0, 0, 10), V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0));
    camera.SetFrustum(-1, 1, -1, 1, 1, 100);
    camera.updateMatrices();
    gizmo->setMode(qz::GIZMO_TRANSLATE);
    gizmo->UpdateGS(true);
    object->UpdateGS(true);
    gizmo->setReferenceObject(object);
    drag.install3DManipulatorMotionListener(&recorder);
  }
  static V2 at(float px, float py) { return V2(px / 200.0f, py / 200.0f); }
  V3 objectPosition() const { return object->getWorldTransform().GetTranslate(); }

  qz::qzCamera camera;
  qz::qzPointer<qz::qzGizmoNode> gizmo{new qz::qzGizmoNode};
  qz::qzPointer<qz::qzNode> object{new qz::qzNode};
  qz::qzGizmoControllerTranslate drag;
  Recorder recorder;
};

TEST_F(TranslateDrag, XDragAlongTheAxisInTheFacingPlane) {
  EXPECT_FALSE(drag.updateTranslateHover(gizmo, camera, at(150, 150), 10, 200, 200));
  EXPECT_TRUE(drag.isOver(gizmo, camera, at(105, 103), 10, 200, 200));
  ASSERT_TRUE(drag.updateTranslateHover(gizmo, camera, at(105, 103), 10, 200, 200));
  EXPECT_EQ(drag.getPickedAxe(), 0);
  drag.setMousePressed(gizmo, camera, at(105, 103));
  EXPECT_EQ(recorder.starts, 1);
  // The XY plane faces the camera: moving the cursor up does not move along X.
  drag.setMousePos(gizmo, camera, at(120, 140));
  EXPECT_NEAR(objectPosition().X(), 1.5f, 1e-4f);
  EXPECT_NEAR(objectPosition().Y(), 0.0f, 1e-6f);
  EXPECT_NEAR(objectPosition().Z(), 0.0f, 1e-6f);
  // Back at the start point the last move is kept.
  drag.setMousePos(gizmo, camera, at(105, 103));
  EXPECT_NEAR(objectPosition().X(), 1.5f, 1e-4f);
  // Outside the viewport nothing moves.
  drag.setMousePos(gizmo, camera, at(300, 100));
  EXPECT_NEAR(objectPosition().X(), 1.5f, 1e-4f);
  // The press met the axis at x = 0.5; the release at x = -1.
  drag.setMouseReleased(gizmo, camera, at(90, 100));
  EXPECT_NEAR(objectPosition().X(), -1.5f, 1e-4f);
  EXPECT_EQ(recorder.ends, 1);
  EXPECT_NEAR(recorder.last.X(), -1.5f, 1e-4f);
  EXPECT_EQ(drag.getPickedAxe(), -1);
}

TEST_F(TranslateDrag, RestrictedDragStopsAtTheFarPlane) {
  gizmo->restrictPositionBetweenNearFar(true);
  // The Z axis projects beside the Y axis: only Y is offered.
  gizmo->setEnabledAxis(qz::GIZMO_TRANSLATE, 2);
  gizmo->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(V3(1, 0, 0), -0.5f));
  gizmo->UpdateGS(true);
  camera.SetFrustum(-1, 1, -1, 1, 1, 12);
  camera.updateMatrices();
  // The Y axis leans away from the camera; drag far along it.
  const V2 start = at(100, 104);
  ASSERT_TRUE(drag.updateTranslateHover(gizmo, camera, start, 10, 200, 200));
  ASSERT_EQ(drag.getPickedAxe(), 1);
  drag.setMousePressed(gizmo, camera, start);
  // Beyond pixel row 130 the axis lies past the far plane (z = -2): two
  // cursor positions there give the same stop.
  drag.setMousePos(gizmo, camera, at(100, 199));
  const V3 stopped = objectPosition();
  drag.setMousePos(gizmo, camera, at(100, 170));
  EXPECT_NEAR((objectPosition() - stopped).Length(), 0.0f, 1e-4f);
  EXPECT_GT(stopped.Z(), -2.0f);
  gizmo->restrictPositionBetweenNearFar(false);
  drag.setMousePos(gizmo, camera, at(100, 199));
  EXPECT_LT(objectPosition().Z(), stopped.Z() - 1.0f);
}

} // namespace

#include <qz3DManipulation/qzGizmoControllerScale.h>

namespace {

TEST_F(TranslateDrag, ScaleDragsGiveFactorsFromTheAxisEnd) {
  struct Case {
    const char* name;
    bool uniform;
    float releasePixel;
    V3 expected;
  };
  // The press meets the X axis at 0.5; its end is at pixel 110.
  const Case cases[] = {
      {"out by one axis length", false, 115, V3(2, 1, 1)},
      {"in by half an axis length", false, 100, V3(1 / 1.5f, 1, 1)},
      {"uniform", true, 115, V3(2, 2, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object->editLocalTransform(true).MakeIdentity();
    object->UpdateGS(true);
    gizmo->setMode(qz::GIZMO_SCALE);
    gizmo->setUseUniformScale(c.uniform);
    qz::qzGizmoControllerScale scale;
    ASSERT_TRUE(scale.updateScaleHover(gizmo, camera, at(105, 100), 10, 200, 200));
    scale.setMouseScalePressed(gizmo, camera, at(105, 100));
    EXPECT_EQ(gizmo->getScaleKind().mPlanes[0]->getCullingMode(), qz::qzSpatial::CULL_DYNAMIC);
    scale.setMouseScaleReleased(gizmo, camera, at(c.releasePixel, 100));
    EXPECT_EQ(gizmo->getScaleKind().mPlanes[0]->getCullingMode(), qz::qzSpatial::CULL_ALWAYS);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(object->getWorldTransform().GetScale()[i], c.expected[i], 1e-4f);
      EXPECT_NEAR(gizmo->getScaleReference()[i], c.expected[i], 1e-4f);
    }
  }
}

TEST_F(TranslateDrag, ScaleDragOnAGizmoShrunkToAPointLeavesTheObjectsAlone) {
  // A zero pixel size shrinks the gizmo to a point: its axes have no
  // length to measure a factor against.
  gizmo->setMode(qz::GIZMO_SCALE);
  gizmo->editLocalTransform(true).SetUniformScale(0.0f);
  gizmo->UpdateGS(true);
  qz::qzGizmoControllerScale scale;
  ASSERT_TRUE(scale.updateScaleHover(gizmo, camera, at(100, 100), 10, 200, 200));
  scale.setMouseScalePressed(gizmo, camera, at(100, 100));
  scale.setMouseScalePos(gizmo, camera, at(130, 120));
  scale.setMouseScaleReleased(gizmo, camera, at(115, 100));
  const qz::qzGenericTransformation<float>& world = object->getWorldTransform();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(world.GetScale()[i], 1.0f);
    EXPECT_EQ(world.GetTranslate()[i], 0.0f);
    EXPECT_EQ(gizmo->getScaleReference()[i], 1.0f);
  }
}

} // namespace

#include <qz3DManipulation/qzGizmoControllerRotate.h>

#include <cmath>

namespace {

struct RotateRecorder : qz::qz3DManipulatorMotionListener {
  void onManipulatorMotion(qz::qzGizmoNode*) override {}
  void onRotateManipulatorStart() override { ++starts; }
  void onRotateManipulatorEnd(const qz::qzGenericTransformation<float>&) override { ++ends; }
  int starts = 0, ends = 0;
};

TEST_F(TranslateDrag, RotationTurnsInStepsOfFiveDegrees) {
  struct Case {
    float cursorDegrees, expectedDegrees;
  };
  for (const Case& c : {Case{7, 5}, Case{8, 10}, Case{-7, -5}, Case{2, 0}}) {
    SCOPED_TRACE(c.cursorDegrees);
    object->editLocalTransform(true).MakeIdentity();
    object->UpdateGS(true);
    gizmo->setMode(qz::GIZMO_ROTATE);
    qz::qzGizmoControllerRotate rotate;
    RotateRecorder recorder;
    rotate.install3DManipulatorMotionListener(&recorder);
    ASSERT_TRUE(rotate.updateRotateHover(gizmo, camera, at(110, 100), 10, 200, 200));
    ASSERT_EQ(rotate.getPickedAxe(), 2);
    rotate.setMousePressed(gizmo, camera, at(110, 100), 200, 200);
    const float a = c.cursorDegrees * float(M_PI) / 180.0f;
    rotate.setMouseReleased(gizmo, camera, at(100 + 10 * std::cos(a), 100 + 10 * std::sin(a)), 200, 200);
    const Wm4::Matrix3<float>& r = object->getWorldTransform().GetRotate();
    EXPECT_NEAR(std::atan2(r(1, 0), r(0, 0)) * 180.0f / float(M_PI), c.expectedDegrees, 1e-3f);
    EXPECT_EQ(recorder.starts, 1);
    EXPECT_EQ(recorder.ends, 1);
  }
}

TEST_F(TranslateDrag, PressOnTheRotationCentreStartsNothing) {
  gizmo->setMode(qz::GIZMO_ROTATE);
  qz::qzGizmoControllerRotate rotate;
  RotateRecorder recorder;
  rotate.install3DManipulatorMotionListener(&recorder);
  EXPECT_FALSE(rotate.install3DManipulatorMotionListener(&recorder));
  // The rings about X and Y are seen edge on: they pass through the centre.
  ASSERT_TRUE(rotate.updateRotateHover(gizmo, camera, at(101, 101), 10, 200, 200));
  rotate.setMousePressed(gizmo, camera, at(101, 101), 200, 200);
  EXPECT_EQ(rotate.getPickedAxe(), -1);
  rotate.setMouseReleased(gizmo, camera, at(120, 100), 200, 200);
  EXPECT_EQ(recorder.starts + recorder.ends, 0);
}

} // namespace

namespace {

TEST_F(TranslateDrag, TheNearestRingIsPickedAndTheHigherIndexOnATie) {
  gizmo->setMode(qz::GIZMO_ROTATE);
  qz::qzGizmoControllerRotate rotate;
  // The rings about X and Y are seen edge on, as the vertical and the
  // horizontal line through the centre; the ring about Z is a 10-pixel
  // circle.
  struct Case {
    float px, py;
    int expected;
  };
  for (const Case& c : {Case{103, 103, 1}, Case{103, 101, 1}, Case{101, 103, 0}, Case{107, 107, 2}}) {
    SCOPED_TRACE(testing::Message() << c.px << ", " << c.py);
    ASSERT_TRUE(rotate.updateRotateHover(gizmo, camera, at(c.px, c.py), 10, 200, 200));
    EXPECT_EQ(rotate.getPickedAxe(), c.expected);
  }
}

} // namespace
