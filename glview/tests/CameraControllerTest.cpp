/*
 * Drives the camera controller with synthetic Qt events and a clock under test control, then
 * checks the camera pose that results. Input goes through eventFilter, and the movement it causes
 * is applied by updateController, so a typical test sends a press, calls frame() and compares
 * where() and direction() with hand-computed values. The recording updater shows whether the
 * controller reports the camera as moving. CameraFixture starts in Fly mode and ArcballFixture
 * reruns the same setup in ArcBall mode. Expected numbers follow from the fixture's speeds, 1.0
 * for translation and 0.01 for rotation, multiplied by the frame's milliseconds.
 */
#include <qzGlView/qzCameraController.h>

#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using qz::qzCameraController;
using V3 = Wm4::Vector3<float>;

/// The controller on a clock the test drives.
struct DrivenCameraController : qzCameraController {
  using qzCameraController::qzCameraController;
  // Replaces the tick source, so elapsed time depends only on how far a test advances now and not
  // on the speed of the machine.
  std::int64_t getTickMs() const override { return now; }
  std::int64_t now = 1000;
};

/// The ordinary updater, remembering what it was last told about motion.
struct RecordingUpdater : qz::qzBasicCameraUpdater {
  // Still forwards to the base class, so the updater behaves as usual while the flag is being
  // recorded.
  void setCameraMoving(bool moving) override {
    this->moving = moving;
    qzBasicCameraUpdater::setCameraMoving(moving);
  }
  bool moving = false;
};

// Compares each component within an absolute 1e-4, since the expected values come from float sines
// and cosines. The label and index tell which component failed.
void expectNear(const V3& actual, const V3& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-4f) << what << " [" << i << "]";
}

/// A parentless camera at (0, -10, 0) looking along +y with z up, in a
/// 800 x 400 view (a mouse step is then pixels / 100).
struct CameraFixture : ::testing::Test {
  // The camera is placed before the controller receives it, so the controller first sees the node
  // in its starting pose.
  explicit CameraFixture(qzCameraController::MovementBehaviour behaviour = qzCameraController::Fly)
      : view(800, 400, QImage::Format_RGB32), camera(new qz::qzCameraNode(new qz::qzCamera())),
        controller(&updater, &view, 1.0f, 0.01f, false, behaviour) {
    place(V3(0, -10, 0));
    controller.setCameraNode(camera);
  }

  // Restores position and orientation, which lets a loop over cases start each one from the same
  // pose. UpdateGS must follow, because the getters below read the qzCamera while the setters act
  // on the node.
  void place(const V3& location) {
    camera->setLocalTranslate(location, false);
    camera->setLocalDVector(V3(0, 1, 0), false);
    camera->setLocalUVector(V3(0, 0, 1), false);
    camera->setLocalRVector(V3(1, 0, 0), true);
    camera->UpdateGS(true);
  }
  // The expected false means that the filter lets the event through to its receiver even when the
  // controller acts on it.
  void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    QKeyEvent event(type, code, modifiers, QString(), repeat);
    EXPECT_FALSE(controller.eventFilter(nullptr, &event));
  }
  // The button argument is always NoButton. What the tests vary is the set of buttons held, which
  // is empty for a release.
  void mouse(QEvent::Type type, int x, int y, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
    EXPECT_FALSE(controller.eventFilter(nullptr, &event));
  }
  // Only the angle delta carries a value; the pixel delta stays null.
  void wheel(int delta) {
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    EXPECT_FALSE(controller.eventFilter(nullptr, &event));
  }
  // The clock has to advance before updateController runs, or the update would see no elapsed
  // time. UpdateGS then brings the camera up to date for the getters.
  void frame(int ms) {
    controller.now += ms;
    controller.updateController(nullptr);
    camera->UpdateGS(true);
  }
  V3 where() const { return camera->getCamera()->GetLocation(); }
  V3 direction() const { return camera->getCamera()->GetDVector(); }
  V3 right() const { return camera->getCamera()->GetRVector(); }

  QImage view;
  // The updater and the view are declared before the controller because its constructor takes
  // their addresses. Members are destroyed in reverse order, so the controller goes first and
  // never outlives them.
  RecordingUpdater updater;
  qz::qzPointer<qz::qzCameraNode> camera;
  DrivenCameraController controller;
};

// At speed 1.0 a key moves the camera one unit per millisecond, so 10 ms give 10 units. Alt
// divides this by four: 40 ms also give 10.
TEST_F(CameraFixture, KeysFlyScaledByTheCappedFrameTimeAndAlt) {
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    int ms;
    V3 moved;
  };
  const Case cases[] = {
      {Qt::Key_Up, Qt::NoModifier, 10, V3(0, 10, 0)},
      {Qt::Key_Up, Qt::NoModifier, 400, V3(0, 50, 0)}, // a long gap moves as 50 ms
      {Qt::Key_Up, Qt::AltModifier, 40, V3(0, 10, 0)},
      {Qt::Key_Down, Qt::NoModifier, 10, V3(0, -10, 0)},
      {Qt::Key_Left, Qt::NoModifier, 10, V3(-10, 0, 0)},
      {Qt::Key_Right, Qt::NoModifier, 10, V3(10, 0, 0)},
      {Qt::Key_PageUp, Qt::NoModifier, 10, V3(0, 0, 10)},
      {Qt::Key_PageDown, Qt::NoModifier, 10, V3(0, 0, -10)},
  };
  for (const Case& c : cases) {
    // Without this reset the displacements of successive cases would add up.
    place(V3(0, -10, 0));
    key(QEvent::KeyPress, c.key, c.modifiers);
    EXPECT_TRUE(updater.moving);
    frame(c.ms);
    expectNear(where(), V3(0, -10, 0) + c.moved, "location");
    // The release carries no modifier even in the Alt case, and it must still clear the held key.
    key(QEvent::KeyRelease, c.key, Qt::NoModifier);
    EXPECT_FALSE(updater.moving) << "nothing held any more";
  }
}

// The angle is rotation speed times time: 0.01 * 10 ms = 0.1 rad. The second half keeps that pitch
// and flies for 10 ms, going from y = -10 to y = 0 while z stays 0.
TEST_F(CameraFixture, ControlTurnsInPlaceAndAHorizontalFlightIgnoresPitch) {
  key(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
  frame(10);
  expectNear(where(), V3(0, -10, 0), "a turn does not move");
  expectNear(direction(), V3(0, std::cos(0.1f), std::sin(0.1f)), "pitched up by 0.1 about R");
  key(QEvent::KeyRelease, Qt::Key_Up);
  // Not following the camera direction: forward stays level.
  key(QEvent::KeyPress, Qt::Key_Up);
  frame(10);
  expectNear(where(), V3(0, 0, 0), "level flight");
}

// Speeds change on the press itself, so no frame is needed. Translation goes 1, 2, back to 1 and
// then 0.5, while the last press changes rotation from 0.01 to 0.02 and leaves translation at 0.5.
TEST_F(CameraFixture, PlusAndMinusDoubleHalveAndRestoreTheSpeeds) {
  key(QEvent::KeyPress, Qt::Key_Plus);
  EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 2.0f);
  key(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier, true);
  EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 2.0f) << "auto-repeat does not double again";
  EXPECT_TRUE(updater.moving) << "Plus is held";
  // Plus has not been released here. The pair cancels both keys at once, which is why the updater
  // reports no motion before either release arrives.
  key(QEvent::KeyPress, Qt::Key_Minus);
  EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 1.0f) << "Minus while Plus is held restores the default";
  EXPECT_FALSE(updater.moving) << "neither key is held";
  key(QEvent::KeyRelease, Qt::Key_Minus);
  key(QEvent::KeyRelease, Qt::Key_Plus);

  key(QEvent::KeyPress, Qt::Key_Minus);
  EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 0.5f);
  key(QEvent::KeyRelease, Qt::Key_Minus);

  key(QEvent::KeyPress, Qt::Key_Plus, Qt::ControlModifier);
  EXPECT_FLOAT_EQ(controller.getRotationSpeed(), 0.02f) << "Control acts on rotation";
  EXPECT_FLOAT_EQ(controller.getTranslationSpeed(), 0.5f);
}

// The threshold is strict and applies to both directions: 10 pixels either way do nothing, 11 turn
// the camera.
TEST_F(CameraFixture, AFlyDragTurnsOnlyPastTenPixels) {
  struct Case {
    int drag;
    bool turns;
  };
  for (const Case c : {Case{10, false}, Case{-10, false}, Case{11, true}}) {
    place(V3(0, -10, 0));
    mouse(QEvent::MouseButtonPress, 100, 100, Qt::LeftButton);
    mouse(QEvent::MouseMove, 100 - c.drag, 100, Qt::LeftButton);
    frame(10);
    // An exact comparison is intended: below the threshold the direction must not change even by
    // rounding.
    EXPECT_EQ(direction() != V3(0, 1, 0), c.turns) << c.drag << " px";
    mouse(QEvent::MouseButtonRelease, 100 - c.drag, 100, Qt::NoButton);
  }
  EXPECT_FALSE(updater.moving);
}

// A drag of 50 pixels is a step of 0.5, and 0.5 * 10 ms * speed 1.0 gives 5 units per frame.
TEST_F(CameraFixture, RightAndMiddleDragsFlyLikeAJoystick) {
  struct Case {
    Qt::MouseButton button;
    QPoint to; // from (100, 100); a step is pixels / 100
    V3 moved;
  };
  const Case cases[] = {
      {Qt::RightButton, QPoint(100, 50), V3(0, 5, 0)},   // forward
      {Qt::RightButton, QPoint(50, 100), V3(-5, 0, 0)},  // strafe
      {Qt::MiddleButton, QPoint(100, 50), V3(0, 0, 5)},  // up
  };
  for (const Case& c : cases) {
    place(V3(0, -10, 0));
    mouse(QEvent::MouseButtonPress, 100, 100, c.button);
    mouse(QEvent::MouseMove, c.to.x(), c.to.y(), c.button);
    frame(10);
    frame(10); // the press point stays: the drag goes on moving
    // Two frames pass after a single move event, so the expected displacement is doubled, for
    // example 10 forward.
    expectNear(where(), V3(0, -10, 0) + c.moved * 2.0f, "location");
    EXPECT_EQ(direction(), V3(0, 1, 0)) << "no turn";
    mouse(QEvent::MouseButtonRelease, c.to.x(), c.to.y(), Qt::NoButton);
  }
}

// The default constructor gets no view, so there is no size to scale pixels by. Large drags with
// each button must then leave location and direction exactly as they were.
TEST(CameraController, WithoutAPaintDeviceADragMovesNothing) {
  RecordingUpdater updater;
  qz::qzPointer<qz::qzCameraNode> camera(new qz::qzCameraNode(new qz::qzCamera()));
  DrivenCameraController controller;
  controller.setCameraUpdater(&updater);
  controller.setCameraNode(camera);
  const V3 before = camera->getLocalTranslate(), direction = camera->getLocalDVector();
  for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton}) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(400, 10), button, button, Qt::NoModifier);
    QMouseEvent move(QEvent::MouseMove, QPointF(10, 300), Qt::NoButton, button, Qt::NoModifier);
    controller.eventFilter(nullptr, &press);
    controller.eventFilter(nullptr, &move);
    // There is no fixture here, so the test advances the clock itself to give the update a
    // non-zero time step.
    controller.now += 10;
    controller.updateController(nullptr);
  }
  EXPECT_EQ(camera->getLocalTranslate(), before);
  EXPECT_EQ(camera->getLocalDVector(), direction);
}

TEST_F(CameraFixture, ALockedHeadNeitherTurnsNorResetsTheRoll) {
  // (0.6, 0, 0.8) has unit length and is perpendicular to the view direction +y, so it is a pure
  // roll.
  camera->setLocalUVector(V3(0.6f, 0, 0.8f), true); // a rolled camera
  camera->UpdateGS(true);
  controller.lockHead();
  key(QEvent::KeyPress, Qt::Key_Up, Qt::ControlModifier);
  key(QEvent::KeyPress, Qt::Key_Left);
  key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier); // the roll-reset chord
  // The locked head has to withstand both requests in the same frame: the turn from Control+Up and
  // the levelling from Left with Shift+Right.
  frame(10);
  EXPECT_EQ(camera->getLocalDVector(), V3(0, 1, 0));
  EXPECT_EQ(camera->getLocalUVector(), V3(0.6f, 0, 0.8f));

  controller.unlockHead();
  key(QEvent::KeyRelease, Qt::Key_Up);
  // The chord is pressed again because the attempt made under the lock is not replayed. Levelling
  // happens on the key press, so the check needs no frame.
  key(QEvent::KeyPress, Qt::Key_Left);
  key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(camera->getLocalUVector(), V3(0, 0, 1)) << "unlocked, the chord levels the camera";
}

TEST_F(CameraFixture, AnAnimatedMoveWithoutDurationTakesDistanceOverSpeed) {
  struct Case {
    float speed;
    int framesOf50Ms; // until the move ends
  };
  // 30 units at 0.15 per ms: 200 ms. At speed 0 the quotient is no
  // duration, and the move completes at once.
  for (const Case c : {Case{0.15f, 4}, Case{0.0f, 1}}) {
    place(V3(0, -10, 0));
    controller.setTranslationSpeed(c.speed);
    QSignalSpy locked(&controller, &qzCameraController::lockedMoveFinished);
    qzCameraFrame target = controller.frame();
    target.mLocation = V3(0, 20, 0);
    // The duration of -1 asks the controller to derive one from the distance and the speed. The
    // final false leaves the orientation out, so only the body is locked during the move.
    controller.moveTo(target, -1, false);
    EXPECT_TRUE(controller.isBodyLocked());
    EXPECT_FALSE(controller.isHeadLocked());
    // Runs all frames but the last, so the checks pin the end to one particular frame. With speed
    // 0 the loop body does not run at all.
    for (int i = 1; i < c.framesOf50Ms; ++i) frame(50);
    EXPECT_EQ(locked.count(), 0) << "speed " << c.speed;
    frame(50);
    EXPECT_EQ(locked.count(), 1) << "speed " << c.speed;
    EXPECT_FALSE(controller.isBodyLocked());
    expectNear(where(), V3(0, 20, 0), "at the target");
    EXPECT_FALSE(updater.moving);
  }
}

TEST_F(CameraFixture, AMoveWithOrientationTurnsTheHeadAndSignalsBothEnds) {
  QSignalSpy locked(&controller, &qzCameraController::lockedMoveFinished);
  QSignalSpy finished(&controller, &qzCameraController::moveToFinished);
  qzCameraFrame target;
  target.mLocation = V3(4, 0, 0);
  // A quaternion holds half the angle, so 0.25 in the sine and cosine stands for a turn of 0.5
  // rad.
  target.mRotation = Wm4::Quaternion<float>(std::cos(0.25f), 0, 0, std::sin(0.25f)); // 0.5 rad about z
  // With 100 ms the move takes two frames of 50 ms. Neither signal may come twice, and the locked
  // one must not come at the halfway point.
  controller.interpolateTo(target, 100);
  frame(50);
  EXPECT_EQ(locked.count(), 0);
  frame(50);
  EXPECT_EQ(finished.count(), 1);
  EXPECT_EQ(locked.count(), 1);
  expectNear(where(), V3(4, 0, 0), "location");
  V3 d, u, r;
  // The expected axes come from the frame's own conversion, so the test compares the camera with
  // the target rather than with a second formula.
  target.getCamVectors(d, u, r);
  expectNear(direction(), d, "direction");
  expectNear(right(), r, "right");
  EXPECT_FALSE(controller.isHeadLocked());
}

struct ArcballFixture : CameraFixture {
  ArcballFixture() : CameraFixture(qzCameraController::ArcBall) {}
};

TEST_F(ArcballFixture, TheLaterKeyWinsAndTheOrbitKeepsItsRadius) {
  key(QEvent::KeyPress, Qt::Key_Left);
  key(QEvent::KeyPress, Qt::Key_Up);
  frame(10);
  // Up (the higher key code) replaces Left: a turn by -0.1 about R alone.
  expectNear(right(), V3(1, 0, 0), "R is the axis");
  expectNear(direction(), V3(0, std::cos(0.1f), -std::sin(0.1f)), "D turned about R");
  // The centre is the origin, so the position must be the direction times -10. The camera has
  // risen to about z = 1 and looks down at the centre.
  expectNear(where(), direction() * -10.0f, "still 10 from the centre");
}

// The cases build on each other, with no reset between them. At speed 0.05 a delta of 120 covers 6
// units: 10 becomes 4, then -40 backs off to 6. A delta of 240 would cover 12 but stops at 0, and
// a further 120 stays there.
TEST_F(ArcballFixture, TheWheelComesCloserButNeverPastTheCentre) {
  controller.setTranslationSpeed(0.05f);
  struct Case {
    int delta;
    float distance;
  };
  for (const Case c : {Case{120, 4.0f}, Case{-40, 6.0f}, Case{240, 0.0f}, Case{120, 0.0f}}) {
    wheel(c.delta);
    frame(10);
    expectNear(where(), V3(0, -c.distance, 0), "on the axis");
  }
}

TEST_F(ArcballFixture, NewParametersGlideThePositionOnlyIn500Ms) {
  QSignalSpy locked(&controller, &qzCameraController::lockedMoveFinished);
  controller.setArcballParameters(V3(5, 0, 0), V3(0, 0, 1), 3.0f);
  // The new centre is in effect at once; only the camera's position takes time to follow.
  EXPECT_EQ(controller.getCOI(), V3(5, 0, 0));
  frame(50); // starts the glide
  EXPECT_TRUE(controller.isBodyLocked());
  EXPECT_FALSE(controller.isHeadLocked());
  int frames = 1;
  // The limit of 20 frames ends the loop if the signal never comes. The frame that started the
  // glide counts too, so it and nine more make up the 500 ms.
  while (locked.count() == 0 && frames < 20) {
    frame(50);
    ++frames;
  }
  EXPECT_EQ(frames, 10) << "500 ms of 50 ms frames";
  expectNear(where(), V3(5, -3, 0), "3 before the new centre");
  expectNear(direction(), V3(0, 1, 0), "orientation kept");
}

// A single pixel is enough here, so the ten-pixel threshold of the Fly drag does not apply in
// ArcBall mode.
TEST_F(ArcballFixture, ALeftDragOrbitsAboutTheArcballAxis) {
  mouse(QEvent::MouseButtonPress, 300, 100, Qt::LeftButton);
  mouse(QEvent::MouseMove, 299, 100, Qt::LeftButton); // a = 0.01 * 10 * 0.01 * 85
  frame(10);
  const float a = 0.085f;
  expectNear(direction(), V3(-std::sin(a), std::cos(a), 0), "turned about z");
  expectNear(where(), direction() * -10.0f, "radius kept");
  // The press point follows the drag: holding still turns no further.
  const V3 after = direction();
  frame(10);
  expectNear(direction(), after, "no further turn");
}

// Disabling reports the stop immediately, without waiting for a frame. The key is never released,
// so the last frame shows that enabling does not bring the old press back and a new one would be
// needed.
TEST_F(CameraFixture, ADisabledControllerIgnoresInputAndStopsTheMovement) {
  key(QEvent::KeyPress, Qt::Key_Up);
  EXPECT_TRUE(updater.moving);
  controller.setEnabled(false);
  EXPECT_FALSE(updater.moving);
  key(QEvent::KeyPress, Qt::Key_Up);
  frame(10);
  expectNear(where(), V3(0, -10, 0), "nothing moved");
  controller.setEnabled(true);
  frame(10);
  expectNear(where(), V3(0, -10, 0), "the held key was forgotten");
}

} // namespace
