/*
 * Checks the qzGlView helpers that need no window: version texts, listeners that turn callbacks
 * into Qt signals, a node that reports its world transform, and a controller that moves a node
 * from input events. QSignalSpy records the signals. The controller tests replace the clock with a
 * number they set: a step passes events to eventFilter, raises now, calls updateController and
 * reads the node's local transform. Movement depends on the time between two updates, which is why
 * the fixture makes one update before the first step.
 */
#include <qzGlView/qzAnimationListener.h>
#include <qzGlView/qzCameraListener.h>
#include <qzGlView/qzGlViewVersion.h>
#include <qzGlView/qzPickingListener.h>
#include <qzGlView/qzSpatialController.h>
#include <qzGlView/qzSpyNode.h>

#include <qzSceneGraph/qzBasicCameraUpdater.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

TEST(GlViewVersion, Texts) {
  EXPECT_STREQ(qzGlView::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.0.0.30 2026-6");
  EXPECT_STREQ(qzGlView::Version::GetDescStringMajorMinor(true), "3.0");
  EXPECT_EQ(qzGlView::Version::GetRevision(), 30u);
}

TEST(Listeners, CallbacksBecomeOneSignalEach) {
  qz::qzPickingListener picking;
  QSignalSpy picked(&picking, &qz::qzPickingListener::objectPickedSignal);
  int user = 0;
  picking.onObjectPicked({}, 12, 34, &user);
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked[0][1].toInt(), 12);
  EXPECT_EQ(picked[0][2].toInt(), 34);
  EXPECT_EQ(picked[0][3].value<void*>(), &user);

  qz::qzAnimationListener animation;
  QSignalSpy states(&animation, &qz::qzAnimationListener::animationStateChangedSignal);
  QSignalSpy frames(&animation, &qz::qzAnimationListener::frameChangedSignal);
  animation.animationStateChanged(static_cast<qz::qzAnimationInterface::State>(2), nullptr);
  animation.frameChanged(7u, nullptr);
  ASSERT_EQ(states.count(), 1);
  EXPECT_EQ(states[0][0].toInt(), 2);
  ASSERT_EQ(frames.count(), 1);
  EXPECT_EQ(frames[0][0].toUInt(), 7u);
}

TEST(Listeners, SignalsCrossQueuedConnections) {
  qz::qzPickingListener picking;
  qz::qzAnimationListener animation;
  QObject receiver;
  std::vector<std::pair<qz::qzSpatial*, float>> got;
  uint frame = 0;
  // A queued connection copies the arguments into an event, so Qt must know their types at run
  // time. With an unregistered type Qt warns and drops the call, and got would stay empty.
  QObject::connect(
      &picking, &qz::qzPickingListener::objectPickedSignal, &receiver,
      [&](const qz::qzCoreGPUPickingListener::qzPickedVector& objects, int, int, void*) { got = objects; },
      Qt::QueuedConnection);
  QObject::connect(
      &animation, &qz::qzAnimationListener::frameChangedSignal, &receiver,
      [&](uint index, qz::qzAnimationInterface*) { frame = index; }, Qt::QueuedConnection);
  // The spy finds the argument types by the names the signals give.
  QSignalSpy spy(&picking, &qz::qzPickingListener::objectPickedSignal);
  QSignalSpy animationSpy(&animation, &qz::qzAnimationListener::frameChangedSignal);
  // got stores plain pointers, so this pointer keeps the node alive until the comparisons are
  // done.
  qz::qzPointer<qz::qzNode> node(new qz::qzNode());
  picking.onObjectPicked({{node.get(), 2.5f}}, 1, 2, nullptr);
  animation.frameChanged(3u, nullptr);
  // The two lambdas run here. The spies are connected directly and have counted their signals
  // already.
  QCoreApplication::processEvents();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, node.get());
  EXPECT_EQ(got[0].second, 2.5f);
  EXPECT_EQ(frame, 3u);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][0].value<qz::qzCoreGPUPickingListener::qzPickedVector>().size(), 1u);
  ASSERT_EQ(animationSpy.count(), 1);
  EXPECT_TRUE(animationSpy[0][1].isValid());
}

TEST(Listeners, CameraChangesThroughAnUpdaterBecomeSignals) {
  qz::qzCameraListener listener;
  QSignalSpy changes(&listener, &qz::qzCameraListener::cameraChangedSignal);
  qz::qzBasicCameraUpdater updater;
  updater.installCameraListener(&listener);
  qz::qzPointer<qz::qzCameraNode> camera(new qz::qzCameraNode(new qz::qzCamera()));
  updater.setCameraLocation(camera, V3(1, 2, 3), true);
  EXPECT_EQ(changes.count(), 1);
}

TEST(SpyNode, EmitsItsWorldTransformOncePerUpdate) {
  qz::qzPointer<qz::qzNode> parent(new qz::qzNode());
  auto* spy = new qz::qzSpyNode();
  parent->attachChild(spy);
  EXPECT_EQ(spy->getCullingMode(), qz::qzSpatial::CULL_ALWAYS);
  QSignalSpy changes(spy, &qz::qzSpyNode::transformChanged);

  parent->editLocalTransform(false).SetTranslate(V3(1, 2, 3));
  // A quarter turn about Z, inherited from the parent.
  parent->editLocalTransform(false).SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), 1.5707964f));
  // The turn takes (1, 0, 0) to (0, 1, 0); adding the parent's (1, 2, 3) gives the world location
  // (1, 3, 3).
  spy->editLocalTransform(false).SetTranslate(V3(1, 0, 0));
  parent->UpdateGS(true);
  // Three edits and one update give one signal: UpdateGS emits, the edits do not.
  ASSERT_EQ(changes.count(), 1);
  const QVector3D location = changes[0][0].value<QVector3D>();
  const QQuaternion orientation = changes[0][1].value<QQuaternion>();
  EXPECT_NEAR(location.x(), 1.0f, 1e-5f);
  EXPECT_NEAR(location.y(), 3.0f, 1e-5f);
  EXPECT_NEAR(location.z(), 3.0f, 1e-5f);
  // A quarter turn has cos 45° and sin 45° as its scalar and z, both about 0.7071. A quaternion
  // and its negative are the same turn, hence the absolute values.
  EXPECT_NEAR(std::abs(orientation.scalar()), std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(std::abs(orientation.z()), std::sqrt(0.5f), 1e-5f);

  parent->UpdateGS(true);
  EXPECT_EQ(changes.count(), 2) << "emitted on every update, changed or not";
}

/// The controller on a clock the test drives.
struct DrivenSpatialController : qz::qzSpatialController {
  using qz::qzSpatialController::qzSpatialController;
  std::int64_t getTickMs() const override {
    ++reads;
    return now;
  }
  std::int64_t now = 1000;
  // Counts clock reads, so a test can tell that an update returned before it looked at the time.
  // Mutable because getTickMs is const.
  mutable int reads = 0;
};

// A bare node under a controller with an 800 by 400 image as its paint device. At the speeds
// given, one millisecond of a held arrow key moves the node one unit.
struct SpatialFixture : ::testing::Test {
  SpatialFixture() : view(800, 400, QImage::Format_RGB32), controller(&view, 1000.0f, 1000.0f) {
    node = new qz::qzNode();
    controller.setControlledSpatial(node);
    controller.updateController(nullptr); // takes the first tick
  }

  void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(type, code, modifiers);
    // The filter returns false: the controller watches the events and lets them go on to their
    // receiver.
    EXPECT_FALSE(controller.eventFilter(nullptr, &event));
  }
  void mouse(QEvent::Type type, int x, Qt::MouseButtons buttons) {
    // The changed button is left as NoButton even for a press, so the drag has to be recognised by
    // the buttons held. With y fixed, drags are horizontal.
    QMouseEvent event(type, QPointF(x, 10), Qt::NoButton, buttons, Qt::NoModifier);
    EXPECT_FALSE(controller.eventFilter(nullptr, &event));
  }
  void frame(int ms) {
    controller.now += ms;
    controller.updateController(nullptr);
  }
  V3 where() const { return node->getLocalTransform().GetTranslate(); }

  QImage view;
  DrivenSpatialController controller;
  qz::qzPointer<qz::qzNode> node;
};

TEST_F(SpatialFixture, KeysMoveAlongWorldAxes) {
  key(QEvent::KeyPress, Qt::Key_Up);
  frame(10);
  EXPECT_EQ(where(), V3(0, 10, 0));
  // A long gap moves as 50 ms.
  frame(400);
  // 10 from the first frame and 50 from this one; without the limit it would be 410.
  EXPECT_EQ(where(), V3(0, 60, 0));
  key(QEvent::KeyRelease, Qt::Key_Up);

  key(QEvent::KeyPress, Qt::Key_Left);
  key(QEvent::KeyPress, Qt::Key_Right);
  frame(10);
  EXPECT_EQ(where(), V3(0, 60, 0)) << "left and right cancel";
  key(QEvent::KeyRelease, Qt::Key_Right);
  key(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
  frame(10);
  EXPECT_EQ(where(), V3(0, 60, 0)) << "shift-right while left is held leaves no arrow";

  key(QEvent::KeyPress, Qt::Key_PageUp, Qt::AltModifier);
  frame(40);
  // 40 ms would give 40 units, and a quarter of that is 10. The sideways keys still held add
  // nothing to x.
  EXPECT_EQ(where(), V3(0, 60, 10)) << "alt quarters the step";
}

TEST_F(SpatialFixture, BothButtonsTurnPastTenPixels) {
  struct Case {
    Qt::MouseButtons buttons;
    int drag;
    bool turns;
  };
  const Case cases[] = {
      {Qt::LeftButton, 50, false},
      {Qt::LeftButton | Qt::RightButton, 10, false},
      {Qt::LeftButton | Qt::RightButton, 11, true},
  };
  for (const Case& c : cases) {
    // Starts each case from no turn, since the result is read as a difference from the identity.
    node->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>::IDENTITY);
    mouse(QEvent::MouseButtonPress, 100, c.buttons);
    mouse(QEvent::MouseMove, 100 - c.drag, c.buttons);
    frame(10);
    const bool turned = node->getLocalTransform().GetRotate() != Wm4::Matrix3<float>::IDENTITY;
    EXPECT_EQ(turned, c.turns) << c.drag << " px";
    mouse(QEvent::MouseButtonRelease, 100 - c.drag, Qt::NoButton);
  }
}

TEST(SpatialController, WithoutAPaintDeviceADragTurnsNothing) {
  DrivenSpatialController controller(nullptr, 1000.0f, 1000.0f);
  qz::qzPointer<qz::qzNode> node(new qz::qzNode());
  controller.setControlledSpatial(node);
  const Qt::MouseButtons both = Qt::LeftButton | Qt::RightButton;
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 10), Qt::LeftButton, both, Qt::NoModifier);
  // The drag is 90 pixels, far past the 10 that the fixture's cases have to exceed, so its length
  // cannot be what prevents the turn.
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), Qt::NoButton, both, Qt::NoModifier);
  controller.eventFilter(nullptr, &press);
  controller.eventFilter(nullptr, &move);
  controller.now += 10;
  controller.updateController(nullptr);
  EXPECT_EQ(node->getLocalTransform().GetRotate(), Wm4::Matrix3<float>::IDENTITY);
}

TEST(SpatialController, WithoutSpatialOrDisabledNothingHappens) {
  DrivenSpatialController controller;
  controller.updateController(nullptr);
  EXPECT_EQ(controller.reads, 0) << "no spatial: the clock is not even read";
  qz::qzPointer<qz::qzNode> node(new qz::qzNode());
  controller.setControlledSpatial(node);
  controller.setControllerEnabled(false);
  // A spatial is set now, so the disabled state alone has to stop the update. The count runs on
  // from the first update and must still be 0.
  controller.updateController(nullptr);
  EXPECT_EQ(controller.reads, 0);
}

} // namespace
