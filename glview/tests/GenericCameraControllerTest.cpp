/*
 * Checks a camera controller that pairs an input device with a camera mode under a name and moves
 * a camera node frame by frame. Scripted devices and modes record the calls they get, and the
 * fixture advances time by putting elapsed milliseconds in a rendering context before each update.
 * In a frame the controller either advances a running move, lets the mode move by itself, or hands
 * the device's deltas to the mode; movement listeners then hear whether the camera moved. Further
 * tests cover the static placing and interpolation helpers, the listener's quiet interval and the
 * delta type.
 */
#include <qzGlView/qzGenericCameraController.h>

#include <qzGlView/qzCameraMovementListener.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using qz::qzGenericCameraController;
using MoveDelta = qzGenericCameraController::MoveDelta;
using V3 = Wm4::Vector3<float>;

/// Devices and modes are interfaces that the viewer kernel implements; these
/// record what the controller asks of them and answer as scripted.
struct RecordingDevice : qzGenericCameraController::CameraDevice {
  // Logs the call but keeps the scripted deltas, so they are offered again on the next frame.
  void clearDeltas() override { log.push_back("clear"); }
  void setEnabled(bool enabled) override {
    this->enabled = enabled;
    log.push_back(enabled ? "device on" : "device off");
  }
  // Hands out a reference to the member, which therefore has to stay unchanged until the matching
  // end call.
  const std::vector<MoveDelta>& beginGetDeltas(int) override {
    log.push_back("begin");
    return deltas;
  }
  void endGetDeltas() override { log.push_back("end"); }
  std::vector<MoveDelta> deltas;
  std::vector<std::string> log;
  bool enabled = true;
};

struct RecordingMode : qzGenericCameraController::CameraMode {
  bool updateMovements(int) override { return movesOnItsOwn; }
  void moveToFrame(const V3&, const V3&, const V3&, const V3&, int) override {}
  void moveToFrame(const V3&, const V3&, int) override {}
  void setEnabled(bool enabled) override { this->enabled = enabled; }
  void setCameraNode(qz::qzCameraNode* node) override { this->node = node; }
  // True means this delta moved the camera. The count runs over the mode's whole life, so only the
  // very first delta ever received reports a movement.
  bool setDeltaInputs(const MoveDelta& delta) override {
    received.push_back(delta);
    return received.size() == 1;
  }
  bool movesOnItsOwn = false;
  bool enabled = false;
  qz::qzCameraNode* node = nullptr;
  std::vector<MoveDelta> received;
};

/// A movement listener on a driven clock.
struct TimedListener : qz::qzCameraMovementListener {
  explicit TimedListener(unsigned int interval) : qzCameraMovementListener(interval) {}
  void onCameraMoved() override { ++movedCount; }
  void onCameraStopped() override { ++stoppedCount; }
  // Time passes only when a test assigns now, so the interval can be checked to the millisecond
  // without waiting.
  double getQuietElapsedMs() override { return now - quietStart; }
  void restartQuietTimer() override { quietStart = now; }
  double now = 0, quietStart = 0;
  int movedCount = 0, stoppedCount = 0;
};

qz::qzCoreCameraFrame frameAt(const V3& location, const Wm4::Quaternion<float>& rotation = Wm4::Quaternion<float>::IDENTITY) {
  qz::qzCoreCameraFrame frame;
  frame.mLocation = location;
  frame.mRotation = rotation;
  return frame;
}

struct ControllerFixture : ::testing::Test {
  ControllerFixture() : camera(new qz::qzCameraNode(new qz::qzCamera())) { controller.setCameraNode(camera); }

  // Runs one frame; ms is the time since the previous frame, not a running total.
  void step(int ms) {
    context.mElapsedTimeMs = ms;
    controller.updateController(&context);
  }

  qz::qzPointer<qz::qzCameraNode> camera;
  qzGenericCameraController controller;
  qz::qzGenericRenderingContext context;
  RecordingDevice device, otherDevice;
  RecordingMode mode, otherMode;
};

TEST_F(ControllerFixture, CouplesAreRegisteredSelectedAndRemovedByName) {
  ASSERT_TRUE(controller.registerCouple("fly", &device, &mode));
  // The device starts out enabled, so this shows that registering switches it off until its couple
  // is selected.
  EXPECT_FALSE(device.enabled);
  ASSERT_TRUE(controller.setCurrentCouple("fly"));
  EXPECT_TRUE(device.enabled);
  EXPECT_TRUE(mode.enabled);
  EXPECT_EQ(mode.node, camera.get());

  // A taken name changes nothing, not even the first device's state.
  EXPECT_FALSE(controller.registerCouple("fly", &otherDevice, &otherMode));
  EXPECT_TRUE(device.enabled);
  EXPECT_EQ(controller.getCurrentDevice(), &device);

  // An unknown name disables the current couple and leaves none current.
  EXPECT_FALSE(controller.setCurrentCouple("orbit"));
  EXPECT_FALSE(device.enabled);
  EXPECT_FALSE(mode.enabled);
  EXPECT_EQ(controller.getCurrentDevice(), nullptr);
  EXPECT_EQ(controller.getCurrentMode(), nullptr);
  // After the failed selection the device and mode are null, yet the name still reads as the last
  // good one. Use the pointers, not the name, to tell whether a couple is active.
  EXPECT_EQ(controller.getCurrentCouple(), "fly");

  ASSERT_TRUE(controller.setCurrentCouple("fly"));
  EXPECT_TRUE(controller.unregisterCouple("fly"));
  // Unlike a failed selection, removing the current couple clears the name as well.
  EXPECT_EQ(controller.getCurrentCouple(), "");
  EXPECT_EQ(controller.getCurrentMode(), nullptr);
  EXPECT_FALSE(controller.unregisterCouple("fly"));
}

// Ten units in 10 ms, stepped by 4 ms: x is 4, then 8, and the third step passes the end at 12 ms
// and lands exactly on 10.
TEST_F(ControllerFixture, AnimatedMoveStepsToTheTargetAndTellsListenersInOrder) {
  struct OrderListener : qzGenericCameraController::Listener {
    void onMoveFinished() override { xAtFinish = node->getLocalTranslate().X(); }
    qz::qzCameraNode* node = nullptr;
    // A value the path never takes, so a callback that did not come would show up in the final
    // check.
    float xAtFinish = -1;
  } finish;
  finish.node = camera;
  TimedListener movement(500);
  controller.installListener(&finish);
  controller.installListener(&finish);
  controller.installMovementListener(&movement);
  controller.registerCouple("fly", &device, &mode);
  controller.setCurrentCouple("fly");
  // One waiting delta, so there is input for the move to discard.
  device.deltas.resize(1);
  // Selecting the couple has already logged switching calls; clearing them leaves just what the
  // frames do.
  device.log.clear();

  controller.moveTo(frameAt(V3(10, 0, 0)), 10);
  const float expected[] = {4.0f, 8.0f, 10.0f};
  for (float x : expected) {
    step(4);
    EXPECT_FLOAT_EQ(camera->getLocalTranslate().X(), x);
  }
  EXPECT_FALSE(controller.isMoving());
  // Told once, before the target is placed; the movement listener after.
  EXPECT_FLOAT_EQ(finish.xAtFinish, 8.0f);
  EXPECT_EQ(movement.movedCount, 3);
  // Input during the move is dropped every frame and never reaches the mode.
  EXPECT_EQ(device.log, (std::vector<std::string>{"clear", "clear", "clear"}));
  EXPECT_TRUE(mode.received.empty());
}

TEST_F(ControllerFixture, InstantMovePlacesPositionAndAxesUnderAParent) {
  qz::qzPointer<qz::qzNode> parent(new qz::qzNode());
  parent->attachChild(camera);
  parent->editLocalTransform(false).SetTranslate(V3(1, 2, 3));
  // Carries the parent's new translation into the world transforms before the camera is placed.
  parent->UpdateGS(true);

  // A quarter turn about Z: the frame's D becomes +X.
  const float h = std::sqrt(0.5f);
  // The quaternion is given as w, x, y, z; sqrt(0.5) is both the cosine and the sine of 45
  // degrees, half the quarter turn.
  const qz::qzCoreCameraFrame frame = frameAt(V3(5, 5, 5), Wm4::Quaternion<float>(h, 0, 0, h));
  V3 d, u, r;
  frame.getCamVectors(d, u, r);
  // Without this, a camera that already faced the target way would pass even if the move ignored
  // the rotation.
  ASSERT_GT((camera->getLocalDVector() - d).Length(), 0.5f) << "the move must turn the camera";
  // A duration of zero places the camera inside the call, with no frame step.
  controller.moveTo(frame, 0);
  EXPECT_FALSE(controller.isMoving());
  const V3 local = camera->getLocalTranslate();
  // The target is in world space: (5, 5, 5) minus the parent's (1, 2, 3) leaves (4, 3, 2).
  EXPECT_FLOAT_EQ(local.X(), 4.0f);
  EXPECT_FLOAT_EQ(local.Y(), 3.0f);
  EXPECT_FLOAT_EQ(local.Z(), 2.0f);
  // The parent has no rotation, so the local axis can be compared directly with the frame's.
  const V3 placedD = camera->getLocalDVector();
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(placedD[i], d[i], 1e-6f);
}

TEST(GenericCameraControllerStatic, WorldFormOnAParentlessNodeIsTheIdentity) {
  qz::qzPointer<qz::qzCameraNode> camera(new qz::qzCameraNode(new qz::qzCamera()));
  // Without a parent, world and local coordinates coincide, so the values must come back exactly.
  qzGenericCameraController::setCameraLocation(camera, V3(7, 8, 9), false, true);
  EXPECT_EQ(camera->getLocalTranslate(), V3(7, 8, 9));
  qzGenericCameraController::setCameraAxes(camera, V3(0, 0, 1), V3(0, 1, 0), V3(1, 0, 0), false, false);
  EXPECT_EQ(camera->getLocalDVector(), V3(0, 0, 1));
}

TEST(GenericCameraControllerStatic, InterpolationsAtHalfWay) {
  const qz::qzCoreCameraFrame from = frameAt(V3(0, 0, 0)), to = frameAt(V3(10, 0, 0));
  EXPECT_FLOAT_EQ(qzGenericCameraController::interpolateLinear(from, to, 0.5f).mLocation.X(), 5.0f);
  // Easing has covered 7.5 of the 10 units at half time, so the first half of a move runs faster
  // than the second.
  EXPECT_FLOAT_EQ(qzGenericCameraController::interpolateEased(from, to, 0.5f).mLocation.X(), 7.5f);

  // q and -q are one rotation: the shorter arc does not turn at all.
  const float h = std::sqrt(0.5f);
  const Wm4::Quaternion<float> q(h, 0, h, 0);
  const qz::qzCoreCameraFrame a = frameAt(V3(0, 0, 0), q), b = frameAt(V3(0, 0, 0), -q);
  // Mixing the components without first flipping a sign would give 0.5q - 0.5q, a zero quaternion
  // that is no rotation.
  const Wm4::Quaternion<float> mid = qzGenericCameraController::interpolateLinear(a, b, 0.5f).mRotation;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(mid[i], q[i], 1e-6f);
}

TEST_F(ControllerFixture, FrameStepDeliversDeltasUnlessTheModeMovedOnItsOwn) {
  TimedListener movement(0);
  controller.installMovementListener(&movement);

  // No couple: only stops are reported.
  step(16);
  EXPECT_EQ(movement.movedCount, 0);

  controller.registerCouple("fly", &device, &mode);
  controller.setCurrentCouple("fly");
  device.deltas.resize(3);
  device.log.clear();
  step(16);
  // All three deltas arrive although only the first moved the camera.
  EXPECT_EQ(mode.received.size(), 3u);
  EXPECT_EQ(movement.movedCount, 1);
  EXPECT_EQ(device.log, (std::vector<std::string>{"begin", "end"}));

  // When the mode moves by itself the deltas are thrown away unread: the mode's count stays at 3,
  // while the listener still hears of a movement.
  mode.movesOnItsOwn = true;
  device.log.clear();
  step(16);
  EXPECT_EQ(device.log, (std::vector<std::string>{"clear"}));
  EXPECT_EQ(mode.received.size(), 3u);
  EXPECT_EQ(movement.movedCount, 2);
}

TEST(CameraMovementListener, ReportsTheStopOnceAfterTheQuietInterval) {
  TimedListener listener(500);
  listener.stopped(false);
  EXPECT_EQ(listener.stoppedCount, 0) << "nothing is reported before the first movement";
  listener.moved();
  struct Case {
    double now;
    int stoppedCount;
  };
  // The quiet time starts at the first still frame (t = 100).
  for (const Case& c : {Case{100, 0}, Case{600, 0}, Case{601, 1}, Case{2000, 1}}) {
    // At 600 exactly 500 ms have passed, which is not yet enough; 601 crosses the limit. At 2000
    // the stop has already been told and is not repeated.
    listener.now = c.now;
    listener.stopped(false);
    EXPECT_EQ(listener.stoppedCount, c.stoppedCount) << "at " << c.now;
  }
  // Forcing skips both the interval and the check for an earlier report.
  listener.stopped(true);
  EXPECT_EQ(listener.stoppedCount, 2) << "a forced stop is always reported";
}

TEST(MoveDelta, TextEqualityAndTranslator) {
  MoveDelta zero;
  EXPECT_EQ(zero.toString(), "[ 0 0 0 0 0 0 0 0 0 0 0 0 ]");

  MoveDelta negativeZero, nan;
  // Equality follows float rules: -0 equals 0 although the bits differ, and a NaN differs even
  // from its own copy. Comparing raw memory would fail both.
  negativeZero[3] = -0.0f;
  EXPECT_EQ(negativeZero, zero);
  nan[5] = std::numeric_limits<float>::quiet_NaN();
  MoveDelta nanCopy = nan;
  EXPECT_NE(nan, nanCopy);

  MoveDelta full;
  // The added half keeps all twelve inputs non-zero, so a zero in the output can only come from
  // the translator.
  for (int i = 0; i < 12; ++i) full[i] = static_cast<float>(i) + 0.5f;
  const MoveDelta translated = qzGenericCameraController::Translator().translate(full);
  // The default translator passes the first six values and zeroes the last six.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(translated[i], i < 6 ? full[i] : 0.0f) << i;
}

} // namespace
