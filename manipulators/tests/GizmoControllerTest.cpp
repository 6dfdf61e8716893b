/*
 * Drives a gizmo controller through a small scene, as a host application would: mouse events go
 * in, tick runs a frame, and the tests look at the object, the gizmo and the calls listeners
 * received. Mouse calls answer at once whether a gizmo consumes the event, but the event is queued
 * and takes effect in the frame that replays it. So assertions before a tick see the old state,
 * and those after it the new one. The tests cover dragging, listener changes, gizmo search,
 * placement, a disabled controller and gizmos freed between frames.
 */
#include "GizmoScene.h"
#include "QzTestScenes.h"
#include "qzGizmoAnalyse.h"

#include <qzRendering/qz2DPrimitivesPass.h>

#include <cmath>

namespace {

using V3 = Wm4::Vector3<float>;

// Compares component by component, so a failure names the one that is off.
void expectNear(const V3& actual, const V3& expected, float tolerance = 1e-4f) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

using GizmoController = GizmoScene;

// The false results leave the events to the host, while the controller still tracks the button:
// isDragging is true between the replayed press and the replayed release, although no object
// moves.
TEST_F(GizmoController, PressOnNothingIsNotConsumedYetStartsADrag) {
  EXPECT_FALSE(press(40, 40));
  EXPECT_FALSE(controller.setMousePos(45, 45));
  tick();
  EXPECT_TRUE(controller.isDragging());
  EXPECT_FALSE(controller.setMouseReleased(45, 45));
  tick();
  EXPECT_FALSE(controller.isDragging());
  expectNear(objectPosition(), V3::ZERO);
}

TEST_F(GizmoController, DragOnAnAxisIsConsumedAndReplayedInTheFrame) {
  MotionRecorder recorder;
  EXPECT_TRUE(controller.install3DManipulatorMotionListener(&recorder));
  EXPECT_FALSE(controller.install3DManipulatorMotionListener(&recorder));
  ASSERT_EQ(controller.get3DManipulators().size(), 1u);
  // The gizmo stands at its object with 60-pixel axes (0.1 world unit per
  // pixel at its depth).
  expectNear(gizmo->getWorldTransform().GetTranslate(), V3::ZERO);
  // 60 pixels at 0.1 world unit per pixel give a scale of 6.
  EXPECT_NEAR(gizmo->getWorldTransform().GetUniformScale(), 6.0f, 1e-4f);

  EXPECT_TRUE(press(130, 100));
  EXPECT_TRUE(controller.setMousePos(140, 100));
  EXPECT_TRUE(controller.setMousePos(150, 80));
  // Nothing moves before the frame.
  expectNear(objectPosition(), V3::ZERO);
  tick();
  EXPECT_TRUE(controller.isDragging());
  // From pixel 130 to 150 is 20 pixels, or 2 units. The vertical part of the last move is dropped
  // because the X axis was picked.
  expectNear(objectPosition(), V3(2, 0, 0));
  EXPECT_EQ(controller.getPickedAxeIndex(gizmo), 0);
  EXPECT_EQ(controller.getPickedAxeColor(gizmo), qz::qzGizmoNode::csColors[0]);
  expectNear(controller.getPickedWorldAxe(gizmo), V3(1, 0, 0));
  // The gizmo follows its object in the same frame.
  expectNear(gizmo->getWorldTransform().GetTranslate(), V3(2, 0, 0));

  EXPECT_TRUE(controller.setMouseReleased(160, 100));
  // The first release already ended the press, so this one has nothing to consume.
  EXPECT_FALSE(controller.setMouseReleased(160, 100));
  // A second release, hovering the axis end, ends no second drag.
  EXPECT_FALSE(controller.setMousePos(190, 100));
  tick();
  // The release position counts as a last move: 160 - 130 = 30 pixels, or 3 units, beyond the 2
  // reached by the moves.
  expectNear(objectPosition(), V3(3, 0, 0));
  EXPECT_FALSE(controller.isDragging());
  // Black is the answer when no axis is picked.
  EXPECT_EQ(controller.getPickedAxeColor(gizmo), Wm4::ColorRGB::BLACK);
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"translate start", "translate end"}));
  // One report per frame that touched the gizmo, to a listener installed once.
  EXPECT_EQ(recorder.motions, (std::vector<qz::qzGizmoNode*>{gizmo.get(), gizmo.get()}));
  EXPECT_TRUE(controller.uninstall3DManipulatorMotionListener(&recorder));
  EXPECT_FALSE(controller.uninstall3DManipulatorMotionListener(&recorder));
}

// One listener uninstalls itself and installs another from inside a notification. The listener
// after it must still be told, which an iteration over the changing list could miss.
TEST_F(GizmoController, ListenersMayChangeTheListWhileTheyAreTold) {
  // Hands over to a late listener when the drag ends.
  struct Leaving : MotionRecorder {
    void onTranslateManipulatorEnd(const qz::qzGenericTransformation<float>& t) override {
      MotionRecorder::onTranslateManipulatorEnd(t);
      controller->uninstall3DManipulatorMotionListener(this);
      controller->install3DManipulatorMotionListener(late);
    }
    qz::qzGizmoController* controller = nullptr;
    MotionRecorder* late = nullptr;
  } leaving;
  MotionRecorder staying, late;
  leaving.controller = &controller;
  leaving.late = &late;
  controller.install3DManipulatorMotionListener(&leaving);
  controller.install3DManipulatorMotionListener(&staying);
  press(130, 100);
  controller.setMouseReleased(140, 100);
  tick();
  const std::vector<std::string> drag{"translate start", "translate end"};
  EXPECT_EQ(leaving.calls, drag);
  EXPECT_EQ(staying.calls, drag);
  // Installed during the round that reports the end of the drag, the late listener gets no call
  // from that round. The motion report of the same frame comes afterwards, so it reaches the late
  // listener and no longer the one that left.
  EXPECT_TRUE(late.calls.empty());
  EXPECT_TRUE(leaving.motions.empty());
  EXPECT_EQ(staying.motions.size(), 1u);
  EXPECT_EQ(late.motions.size(), 1u);
  // The recorders are locals and die before the fixture's controller, so they are uninstalled
  // here; the first one has already removed itself.
  controller.uninstall3DManipulatorMotionListener(&staying);
  controller.uninstall3DManipulatorMotionListener(&late);
}

// A replay must work on the events it started with. If it also took those that arrive meanwhile,
// the nested moves and the release would run inside the start notification's own frame.
TEST_F(GizmoController, EventsQueuedByAListenerDuringTheReplayWaitForTheNextFrame) {
  // A listener that runs a nested event loop (a message box at the end of a
  // drag) hands the filter's events to the controller while it replays.
  struct Nesting : MotionRecorder {
    void onTranslateManipulatorStart() override {
      MotionRecorder::onTranslateManipulatorStart();
      for (int i = 0; i < 100; ++i) controller->setMousePos(140, 100);
      // With the 100 moves above, this release makes the 101 events still queued after the first
      // tick.
      controller->setMouseReleased(150, 100);
    }
    qz::qzGizmoController* controller = nullptr;
  } nesting;
  nesting.controller = &controller;
  controller.install3DManipulatorMotionListener(&nesting);
  press(130, 100);
  controller.setMousePos(135, 100);
  tick();
  EXPECT_TRUE(controller.isDragging());
  EXPECT_EQ(controller.getQueuedEventCount(), 101u);
  // The first frame replays the press at 130 and the move to 135: 5 pixels, or 0.5 units. The
  // nested events wait, so the drag is still open.
  expectNear(objectPosition(), V3(0.5f, 0, 0));
  tick();
  EXPECT_FALSE(controller.isDragging());
  EXPECT_EQ(controller.getQueuedEventCount(), 0u);
  // The second frame runs through to the release at 150, 20 pixels from the press.
  expectNear(objectPosition(), V3(2, 0, 0));
  EXPECT_EQ(nesting.calls, (std::vector<std::string>{"translate start", "translate end"}));
  controller.uninstall3DManipulatorMotionListener(&nesting);
}

// The same sequence of calls turns or scales the object depending on the node's mode, and each
// drag reports one start and one end.
TEST_F(GizmoController, RotationAndScaleDragsByTheNodesMode) {
  struct Case {
    const char* name;
    qz::GizmoMode mode;
    int pressX, pressY, releaseX, releaseY;
    float degrees;
    V3 scale;
    const char* start;
  };
  // The Z ring is a 60-pixel circle about the centre: pressed at 45 degrees,
  // released about 6 and 9 degrees further.
  const Case cases[] = {
      {"turn by 6 degrees", qz::GIZMO_ROTATE, 142, 57, 137, 53, 5, V3(1, 1, 1), "rotate start"},
      {"turn by 9 degrees", qz::GIZMO_ROTATE, 142, 57, 135, 51, 10, V3(1, 1, 1), "rotate start"},
      {"scale out by one axis length", qz::GIZMO_SCALE, 130, 100, 190, 100, 0, V3(2, 1, 1), "scale start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    object->editLocalTransform(true).MakeIdentity();
    gizmo->setMode(c.mode);
    MotionRecorder recorder;
    controller.install3DManipulatorMotionListener(&recorder);
    // The press below is answered before any replay, so the gizmo has to be placed for the reset
    // object and the new mode first.
    tick();
    EXPECT_TRUE(press(c.pressX, c.pressY));
    EXPECT_TRUE(controller.setMousePos(c.releaseX, c.releaseY));
    EXPECT_TRUE(controller.setMouseReleased(c.releaseX, c.releaseY));
    tick();
    const qz::qzGenericTransformation<float>& world = object->getWorldTransform();
    const Wm4::Matrix3<float>& r = world.GetRotate();
    // The angle of the turned X axis in the XY plane, which is the turn about Z.
    EXPECT_NEAR(std::atan2(r(1, 0), r(0, 0)) * 180.0f / float(M_PI), c.degrees, 1e-3f);
    // The transform holds either one uniform factor or a factor per axis, so the getter has to
    // match.
    const V3 scale = world.IsUniformScale() ? V3(1, 1, 1) * world.GetUniformScale() : world.GetScale();
    expectNear(scale, c.scale);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[0], c.start);
    controller.uninstall3DManipulatorMotionListener(&recorder);
  }
}

// The chain is deep enough that a search or collection using one call frame per level could
// exhaust the stack. Both the controller's search and the pass's collection have to cope with it.
TEST_F(GizmoController, AGizmoBelowAMillionLevelsIsFoundAndDrawn) {
  qz::qzGizmoNode* deep = addGizmo(qztest::appendChain(scene(), qztest::kDeepChainLevels));
  tick();
  EXPECT_EQ(controller.get3DManipulators().size(), 2u);
  std::vector<qz::qzPointer<qz::qzGeometry>> own;
  gizmo->getChildrenQzGeometries(own);
  deep->getChildrenQzGeometries(own);
  qz::qz2DPrimitivesPass pass("primitives");
  qz::collectGizmoGeometries(&pass, scene());
  // Compares the collected batch with the geometries gathered from both gizmos, the shallow one
  // and the deep one.
  EXPECT_EQ(pass.editGeometryRenderBatch().size(), own.size());
}

TEST_F(GizmoController, TheEarlierGizmoInDepthFirstOrderWins) {
  // A second gizmo on the same object, but nested: it comes first.
  scene()->removeChild(gizmo);
  auto* group = new qz::qzNode;
  scene()->attachChild(group);
  qz::qzGizmoNode* nested = addGizmo(group);
  scene()->attachChild(gizmo);
  tick();
  ASSERT_EQ(controller.get3DManipulators().size(), 2u);
  EXPECT_EQ(controller.get3DManipulators()[0], nested);
  // A hover without a press: both gizmos stand under the cursor, and just the first found may take
  // the highlight.
  controller.setMousePos(130, 100);
  tick();
  const Wm4::ColorRGBA highlighted(qz::qzGizmoNode::csColorsHighlight[0][0], qz::qzGizmoNode::csColorsHighlight[0][1],
                                   qz::qzGizmoNode::csColorsHighlight[0][2], 1.0f);
  EXPECT_EQ(nested->getTranslateKind().axisColor(0), highlighted);
  EXPECT_NE(gizmo->getTranslateKind().axisColor(0), highlighted);
}

// Changing the root has to trigger a new search by itself, and a null root leads back to the
// scene's own gizmo.
TEST_F(GizmoController, AnotherRootIsSearchedAtTheNextFrame) {
  // Built and cleaned while the scene's gizmo was searched.
  qz::qzPointer<qz::qzNode> other(new qz::qzNode);
  qz::qzGizmoNode* inOther = addGizmo(other);
  // With its flags cleaned, the new tree shows no pending change, so the controller cannot rely on
  // them to notice it.
  other->Clean_Flags();
  controller.setRootNode(other);
  tick();
  ASSERT_EQ(controller.get3DManipulators().size(), 1u);
  EXPECT_EQ(controller.get3DManipulators()[0], inOther);
  EXPECT_FALSE(press(130, 100)) << "the scene's gizmo is no longer searched";
  // Pairs the press that hit nothing, so no button state carries over to the next root.
  controller.setMouseReleased(130, 100);
  controller.setRootNode(nullptr);
  tick();
  ASSERT_EQ(controller.get3DManipulators().size(), 1u);
  EXPECT_EQ(controller.get3DManipulators()[0], gizmo.get());
}

// Runs through the orientation references and checks where the gizmo stands and how its axes point
// after one frame.
TEST_F(GizmoController, OrientationReferencesPlaceTheFrame) {
  // The object hangs under a parent turned by 90 degrees about Z.
  qz::qzPointer<qz::qzNode> parent(new qz::qzNode);
  parent->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), float(M_PI) / 2.0f));
  scene()->removeChild(object);
  parent->attachChild(object);
  scene()->attachChild(parent);
  qz::qzPointer<qz::qzNode> other(new qz::qzNode);
  other->editLocalTransform(true).SetTranslate(V3(2, 0, 0));
  scene()->attachChild(other);
  qz::qzGenericTransformation<float> custom;
  custom.SetTranslate(V3(-3, 1, 0));
  controller.setCustomTransformation(custom);

  const Wm4::Matrix3<float> turned(V3(0, 0, 1), float(M_PI) / 2.0f);
  // The three vectors are the columns: X and Y as in the world, the third along -Z.
  const Wm4::Matrix3<float> cameraAxes(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, -1), true);
  struct Case {
    const char* name;
    qz::qzGizmoController::OrientationReference reference;
    bool both;
    V3 position;
    Wm4::Matrix3<float> rotation;
  };
  const Case cases[] = {
      {"parent frame of one object", qz::qzGizmoController::ORIENTATION_PARENT, false, V3::ZERO, turned},
      {"two objects: world axes", qz::qzGizmoController::ORIENTATION_PARENT, true, V3(1, 0, 0),
       Wm4::Matrix3<float>::IDENTITY},
      {"world", qz::qzGizmoController::ORIENTATION_WORLD, false, V3::ZERO, Wm4::Matrix3<float>::IDENTITY},
      {"camera", qz::qzGizmoController::ORIENTATION_CAMERA, false, V3::ZERO, cameraAxes},
      {"custom, translation included", qz::qzGizmoController::ORIENTATION_CUSTOM, true, V3(-3, 1, 0),
       Wm4::Matrix3<float>::IDENTITY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.both) gizmo->setReferenceObjects({object.get(), other.get()});
    else gizmo->setReferenceObject(object);
    controller.setOrientationReference(c.reference);
    tick();
    expectNear(gizmo->getWorldTransform().GetTranslate(), c.position);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < 3; ++column)
        EXPECT_NEAR(gizmo->getWorldTransform().GetRotate()(row, column), c.rotation(row, column), 1e-5f)
            << row << ", " << column;
  }
}

// Disabling the controller stops the replay but not the queue. Events are still answered and
// stored, and their order has to survive the merging of moves.
TEST_F(GizmoController, EventsQueuedWhileDisabledReplayInOrderAfterwards) {
  MotionRecorder recorder;
  controller.install3DManipulatorMotionListener(&recorder);
  controller.setEnabled(false);
  EXPECT_TRUE(press(130, 100));
  // A long run of moves merges past the bound; presses and releases stay.
  for (int i = 0; i < 1100; ++i) controller.setMousePos(130 + i % 20, 100);
  // The press and the moves together stop at the threshold; from there a new move replaces the
  // move queued last instead of adding an entry.
  EXPECT_EQ(controller.getQueuedEventCount(), qz::qzGizmoController::kQueueMergeThreshold);
  controller.setMousePos(150, 100);
  controller.setMouseReleased(150, 100);
  press(10, 10);
  controller.setMousePos(11, 10);
  controller.setMousePos(12, 10);
  controller.setMouseReleased(12, 10);
  // The move to 150 merges into the run before it. The release, the second press, the moves to 11
  // and 12 merged into one, and the last release add four entries.
  EXPECT_EQ(controller.getQueuedEventCount(), qz::qzGizmoController::kQueueMergeThreshold + 4);
  tick();
  tick();
  expectNear(objectPosition(), V3::ZERO);
  EXPECT_TRUE(recorder.calls.empty());

  controller.setEnabled(true);
  tick();
  EXPECT_EQ(controller.getQueuedEventCount(), 0u);
  // The press at 130 and the release at 150 still frame the merged run, giving 20 pixels or 2
  // units.
  expectNear(objectPosition(), V3(2, 0, 0));
  // The second press at (10, 10) hit nothing, so it adds no start or end call.
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"translate start", "translate end"}));
  EXPECT_FALSE(controller.isDragging());
  controller.uninstall3DManipulatorMotionListener(&recorder);
}

TEST_F(GizmoController, GizmosInModeNoneAreNeitherPlacedNorPicked) {
  gizmo->setMode(qz::GIZMO_NONE);
  // Clears the placement made by earlier frames. A frame that still placed the gizmo would bring
  // the scale back to about 6, so the 1 below shows it was skipped.
  gizmo->editLocalTransform(true).MakeIdentity();
  tick();
  EXPECT_EQ(gizmo->getWorldTransform().GetUniformScale(), 1.0f);
  EXPECT_FALSE(press(130, 100));
  EXPECT_EQ(controller.getPickedAxeIndex(gizmo), -1);
  EXPECT_EQ(controller.getPickedWorldAxe(gizmo), V3::ZERO);
}

// The controller may still list or be dragging a gizmo that has left the scene. Events arriving
// before the next frame must then neither be consumed nor move the object, and the next frame has
// to forget it.
TEST_F(GizmoController, AGizmoReleasedBetweenFramesIsDroppedHarmlessly) {
  struct Case {
    const char* name;
    bool pressFirst;
  };
  for (const Case& c : {Case{"released before the press", false}, Case{"released in the middle of a drag", true}}) {
    SCOPED_TRACE(c.name);
    object->editLocalTransform(true).MakeIdentity();
    qz::qzGizmoNode* doomed = addGizmo(scene());
    // Leaves the second gizmo as the one the controller can find, so the press below must hit that
    // one.
    scene()->removeChild(gizmo);
    tick();
    ASSERT_EQ(controller.get3DManipulators().size(), 1u);
    if (c.pressFirst) {
      EXPECT_TRUE(press(130, 100));
      tick();
    }
    // The scene held the only reference the host had: detaching frees it
    // unless the controller still counts it.
    scene()->removeChild(doomed);
    // No frame has run since the removal, so the press itself has to notice that the gizmo is
    // gone.
    EXPECT_EQ(press(130, 100), false);
    controller.setMousePos(150, 100);
    controller.setMouseReleased(150, 100);
    tick();
    EXPECT_TRUE(controller.get3DManipulators().empty());
    EXPECT_FALSE(controller.isDragging());
    // The moves to 150 would have shifted the object by 2 units had the drag gone on.
    expectNear(objectPosition(), V3::ZERO);
    // Puts the fixture's gizmo back so that the second case starts from the same scene.
    scene()->attachChild(gizmo);
    tick();
  }
}

// An offset set by code moves the gizmo and is reported like a drag, once for the change and not
// again in later frames.
TEST_F(GizmoController, CentreOffsetIsReportedAsAMotion) {
  MotionRecorder recorder;
  controller.install3DManipulatorMotionListener(&recorder);
  controller.setCenterOffset(gizmo, V3(0, 1, 0));
  // A null gizmo is ignored: the single motion recorded below belongs to the call before.
  controller.setCenterOffset(nullptr, V3(0, 1, 0));
  tick();
  EXPECT_EQ(recorder.motions, std::vector<qz::qzGizmoNode*>{gizmo.get()});
  expectNear(gizmo->getWorldTransform().GetTranslate(), V3(0, 1, 0));
  tick();
  EXPECT_EQ(recorder.motions.size(), 1u);
  controller.uninstall3DManipulatorMotionListener(&recorder);
}

} // namespace
