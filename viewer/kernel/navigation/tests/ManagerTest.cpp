/*
 * Tests the navigation manager through the fixture's camera and frames, then the examine device
 * alone, and last the teardown order of scene and manager. Choosing a mode couples a device with a
 * camera mode, while framing, zooming and turning to the centre put a timed move into a queue.
 * Frames play that move with the camera controller disabled, and the controller takes input again
 * once the queue is empty. Many tests therefore inspect the queued move first and the camera only
 * after the frames have run.
 */
#include "NavigationFixture.h"

#include <KalKernel/qzDMManager.h>

#include <qzGlView/qzCameraMovementListener.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzStandardMesh.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

using navtest::MoveDelta;
using navtest::NavigationTest;
using navtest::V3;

// Holds values and not a reference to the queued move, because the next request replaces the front
// of the queue.
struct PendingMoveCopy {
  V3 location;
  V3 centre;
};

// Adds a running navigation manager to the fixture. The base constructor has already set up the
// engine, camera and clock that the manager is started with.
class ManagerTest : public NavigationTest {
protected:
  ManagerTest() { startNavigation(); }
  // Delivers the event synchronously, through any event filters on the target, at the middle of
  // the 1000 x 500 view. The argument button is the one that changed, buttons those held after the
  // change.
  void mouse(QObject* target, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(500, 250), QPointF(500, 250), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
  }
};

TEST_F(ManagerTest, LaserSightIsEngagedOnlyWhileTheRightButtonIsHeld) {
  qz::qzGenericCameraController* controller = nav().getCameraController();
  // Choosing the mode only arms it: the mode is reported at once, but no device is current until
  // the right button goes down.
  nav().setNavigationMode(kal::KalNavigationManager::LaserSight, false);
  EXPECT_EQ(controller->getCurrentDevice(), nullptr);
  EXPECT_EQ(nav().getNavigationMode(), kal::KalNavigationManager::LaserSight);

  mouse(&nav(), QEvent::MouseButtonPress, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(controller->getCurrentDevice(), nullptr) << "not with the left button held";

  mouse(&nav(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(controller->getCurrentDevice(), nav().getLaserSightDevice());
  EXPECT_TRUE(nav().getLaserSightDevice()->isFlying()) << "the device saw the press that started the flight";
  EXPECT_TRUE(nav().getLaserSightMode()->isEnabled());
  EXPECT_EQ(nav().getNavigationMode(), kal::KalNavigationManager::LaserSight);

  // Qt leaves the released button out of the held set, hence NoButton. Letting go drops the device
  // but keeps the mode, so the next press can engage it again.
  mouse(&nav(), QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton);
  EXPECT_EQ(controller->getCurrentDevice(), nullptr);
  EXPECT_FALSE(nav().getLaserSightMode()->isEnabled());
  EXPECT_EQ(nav().getNavigationMode(), kal::KalNavigationManager::LaserSight);

  // In another mode the same press engages nothing.
  nav().setNavigationMode(kal::KalNavigationManager::Examine, false);
  mouse(&nav(), QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(controller->getCurrentDevice(), nav().getExamineDevice());
}

TEST_F(ManagerTest, ChoosingAModeSwitchesCouplesAndMayTurnToTheCentre) {
  // ArcBall is the mode the manager starts in, so even a requested turn queues nothing.
  nav().setNavigationMode(kal::KalNavigationManager::ArcBall, true);
  EXPECT_TRUE(nav().getMoveQueue().empty()) << "the current mode again does nothing";
  // Examine has its own device but shares the arcball camera mode, and the requested turn queues
  // no move here.
  nav().setNavigationMode(kal::KalNavigationManager::Examine, true);
  EXPECT_TRUE(nav().getMoveQueue().empty());
  EXPECT_EQ(nav().getCameraController()->getCurrentDevice(), nav().getExamineDevice());
  EXPECT_EQ(nav().getCameraController()->getCurrentMode(), nav().getArcballMode());
  nav().setNavigationMode(kal::KalNavigationManager::ArcBall, false);
  EXPECT_TRUE(nav().getMoveQueue().empty());

  // Back to ArcBall with a turn towards the orbit centre: 500 ms, the
  // camera stays where it is.
  nav().getArcballMode()->setTargetCOI(V3(3, 0, 0), false);
  // Going through None is needed: asking for ArcBall while it is current would do nothing, as
  // checked at the start.
  nav().setNavigationMode(kal::KalNavigationManager::None, false);
  EXPECT_EQ(nav().getCameraController()->getCurrentDevice(), nullptr);
  EXPECT_EQ(nav().getNavigationMode(), kal::KalNavigationManager::None);
  nav().setNavigationMode(kal::KalNavigationManager::ArcBall, true);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  EXPECT_EQ(nav().getMoveQueue().front().duration, 500.0f);
  finishMoves();
  EXPECT_NEAR((position() - V3(0, -10, 0)).Length(), 0.0f, 1e-4f);
  // From (0, -10, 0) to the centre (3, 0, 0) the view direction is (3, 10, 0), scaled to unit
  // length.
  const V3 expected = V3(3, 10, 0) / V3(3, 10, 0).Length();
  EXPECT_NEAR(camera().GetDVector().Dot(expected), 1.0f, 1e-5f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));
}

TEST_F(ManagerTest, MovesAdvanceAtMost100msAFrameAndANewOneReplacesTheOld) {
  nav().moveToFrame(V3(0, -20, 0), V3(0, 0, 0), 500);
  EXPECT_FALSE(nav().getCameraController()->isControllerEnabled()) << "no input while a move plays";
  // The frame lasts 250 ms but counts as 100, a fifth of the 500 ms move. The way from y = -10 to
  // -20 is then at -12.
  frame(250);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  EXPECT_EQ(nav().getMoveQueue().front().elapsed, 100.0f);
  EXPECT_NEAR(position().Y(), -12.0f, 1e-4f);

  // Starts while the first move is still playing. At 200 ms it needs two full frames of 100 ms.
  nav().moveToFrame(V3(5, -12, 0), V3(5, 0, 0), 200);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  EXPECT_EQ(nav().getMoveQueue().front().startFrame.mLocation, V3(0, -12, 0)) << "it starts from where the camera is";
  frame(100);
  frame(100);
  EXPECT_TRUE(nav().getMoveQueue().empty());
  EXPECT_NEAR((position() - V3(5, -12, 0)).Length(), 0.0f, 1e-5f);
  EXPECT_TRUE(nav().getCameraController()->isControllerEnabled());
  // The second argument of moveToFrame becomes the orbit centre, not just a point to look at.
  EXPECT_EQ(nav().getTargetCoi(), V3(5, 0, 0));
}

TEST_F(ManagerTest, FramingTheSameVolumeTwiceStaysPut) {
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzStandardMesh meshes(attributes, false, nullptr);
  app.renderer->addAssembly(meshes.Sphere(8, 8, 2.0f));
  // Brings the scene's geometric state up to date after the sphere is added, before the camera is
  // framed on it.
  app.renderer->getRoot()->UpdateGS(true);
  // Places the camera off the framed position, so that the first call has a move to queue.
  qz::qzGenericCameraController::setCameraLocation(node, V3(3, -25, 1), false, true);
  node->UpdateGS(true);
  nav().centerCamera(nullptr, false);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  finishMoves();
  EXPECT_TRUE(navtest::isSoundCamera(*node));
  const V3 framed = position();
  nav().centerCamera(nullptr, false);
  EXPECT_TRUE(nav().getMoveQueue().empty());
  // An exact comparison is right here: with no move queued, the camera must not shift even by
  // rounding.
  EXPECT_EQ(position(), framed);
}

TEST_F(ManagerTest, ARadiusOfZeroFliesToTheUnitX) {
  // Nothing has been added to the scene, so there is no extent to derive a distance from. The move
  // ends at (1, 0, 0) after 100 ms.
  nav().centerCamera(nullptr, false);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  EXPECT_EQ(nav().getMoveQueue().front().duration, 100.0f);
  finishMoves();
  EXPECT_NEAR((position() - V3(1, 0, 0)).Length(), 0.0f, 1e-5f);
}

TEST_F(ManagerTest, SpeedsAreStoredTimesTheSpeedFactorOfTheirTime) {
  nav().setSpeedFactor(3.0f);
  nav().setTranslationSpeed(2.0f);
  nav().setRotationSpeed(0.5f);
  // Changing the factor afterwards must not rescale what is stored: 2 x 3 stays 6 and 0.5 x 3
  // stays 1.5.
  nav().setSpeedFactor(1.0f);
  EXPECT_EQ(nav().getTranslationSpeed(), 6.0f);
  EXPECT_EQ(nav().getRotationSpeed(), 1.5f);
}

TEST_F(ManagerTest, ResizeKeepsTheCubeInTheLowerRightCorner) {
  nav().onResize(400, 300);
  kal::KalGraphicsOrientation* cube = nav().getGraphicsOrientationWidget();
  // The position is the middle of the cube, 75 px from the right edge (400 - 325) and 76 px from
  // the bottom (300 - 224). The loop below keeps each face corner within 30 px of it on both axes.
  EXPECT_EQ(cube->getPosition(), QPoint(325, 224));
  for (int face = 0; face < 6; ++face)
    for (const QPointF& p : cube->getFaceElement(face)->polygon()) {
      EXPECT_LE(std::fabs(p.x() - 325.0), 30.0);
      EXPECT_LE(std::fabs(p.y() - 224.0), 30.0);
    }
}

TEST_F(ManagerTest, ZoomToARectangleClampsItToTheViewport) {
  nav().zoomToScreenRegion(Wm4::Vector2<int>(400, 200), Wm4::Vector2<int>(200, 100), 10.0f);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  // Must be taken before the second zoom, which replaces this move and its centre.
  const PendingMoveCopy inside{nav().getMoveQueue().front().endFrame.mLocation, nav().getTargetCoi()};
  // Reaches past the view on all sides. Clamped to 1000 x 500 it is the whole view, so the
  // distance stays 10; unclamped, a width of 2000 or more would at least double it.
  nav().zoomToScreenRegion(Wm4::Vector2<int>(-100, -50), Wm4::Vector2<int>(2000, 1000), 10.0f);
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  // The whole view: the centre stays, the camera keeps its distance.
  EXPECT_NEAR(nav().getTargetCoi().Y(), 0.0f, 0.02f);
  EXPECT_NEAR((nav().getMoveQueue().front().endFrame.mLocation - nav().getTargetCoi()).Length(), 10.0f, 0.05f);
  // A fifth of the view width: a fifth of the distance.
  EXPECT_NEAR((inside.location - inside.centre).Length(), 2.0f, 0.05f);
}

TEST_F(ManagerTest, AnUpAxisChangeTurnsTheCameraAboutItsCentre) {
  // Puts the centre at the origin, so the camera's distance from it is simply the length of its
  // position.
  nav().getArcballMode()->setTargetCOI(V3(0, 0, 0), false);
  // The camera looks along +Y, which now becomes up. Replacing the up vector alone would leave it
  // parallel to the view direction, so the whole camera has to turn, at an unchanged distance of
  // 10.
  app.manager->setReferenceFrame(V3(1, 0, 0), V3(0, 1, 0), V3(0, 0, 1), true);
  node->UpdateGS(true);
  EXPECT_NEAR(node->getLocalUVector().Dot(V3(0, 1, 0)), 1.0f, 1e-5f);
  EXPECT_NEAR(position().Length(), 10.0f, 1e-4f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));
}

TEST_F(ManagerTest, ListenersHearMovesAndTheirEnd) {
  struct Listener : qz::qzCameraMovementListener {
    Listener() : qz::qzCameraMovementListener(0) {}
    void onCameraMoved() override { ++moves; }
    void onCameraStopped() override { ++stops; }
    int moves = 0;
    int stops = 0;
  } listener;
  nav().installMovementListener(&listener);
  // Installing the same listener again must not make it hear each move twice; the count of 1 after
  // one frame proves it.
  nav().installMovementListener(&listener);
  // Lasts exactly two frames of 16 ms: the first reports movement, the second the end.
  nav().moveToFrame(V3(0, -20, 0), V3(0, 0, 0), 32);
  frame(16);
  EXPECT_EQ(listener.moves, 1);
  frame(16);
  EXPECT_EQ(listener.stops, 1);
  // The listener is local to the test while the manager lives on until the fixture is torn down,
  // so it has to be taken out here.
  nav().removeMovementListener(&listener);
}

TEST(KalKernelExamineDevice, MiddleButtonDragsPanZoomAndOrbit) {
  QWidget view;
  // This size turns pixels into fractions: 100 px across and 50 px down are both 0.1.
  view.resize(1000, 500);
  kal::KalExamineDevice device(&view, nullptr);
  struct Case {
    const char* name;
    // Number of Control taps before the drag. Each tap toggles the latch, so one tap zooms and two
    // pan again.
    int controlPresses;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    // Expected nonzero components as index and value; those left out must be 0, and an empty list
    // means no delta at all.
    std::vector<std::pair<int, float>> components;
  };
  // A drag of (100, 50) px: 0.1 of the width and of the height.
  const Case cases[] = {
      {"middle pans", 0, Qt::MiddleButton, Qt::NoModifier, {{7, 0.1f}, {8, 0.1f}}},
      {"control middle zooms", 0, Qt::MiddleButton, Qt::ControlModifier, {{6, 0.1f}}},
      {"shift middle does nothing", 0, Qt::MiddleButton, Qt::ShiftModifier, {}},
      {"latched control zooms", 1, Qt::MiddleButton, Qt::NoModifier, {{6, 0.1f}}},
      {"latched twice pans", 2, Qt::MiddleButton, Qt::NoModifier, {{7, 0.1f}, {8, 0.1f}}},
      {"right and middle orbit", 0, Qt::RightButton | Qt::MiddleButton, Qt::NoModifier, {{3, 0.1f}, {4, 0.1f}}},
      {"left and middle orbit", 0, Qt::LeftButton | Qt::MiddleButton, Qt::ShiftModifier, {{3, 0.1f}, {4, 0.1f}}},
      {"left alone", 0, Qt::LeftButton, Qt::NoModifier, {}},
      {"right alone", 0, Qt::RightButton, Qt::NoModifier, {}},
  };
  // Passes NoButton as the changed button, so the outcome rests on the held buttons and modifiers
  // alone. A null target is enough because the filter is called directly.
  auto send = [&device](QEvent::Type type, QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(type, at, Qt::NoButton, buttons, modifiers);
    device.eventFilter(nullptr, &event);
  };
  // A full tap: the release carries no modifier, so a later zoom without Control held can only
  // come from the latch.
  auto control = [&device] {
    QKeyEvent pressed(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QKeyEvent released(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    device.eventFilter(nullptr, &pressed);
    device.eventFilter(nullptr, &released);
  };

  // While disabled nothing changes.
  control();
  // A complete drag, so that an enabled device would have produced a delta.
  send(QEvent::MouseButtonPress, QPoint(10, 10), Qt::MiddleButton, Qt::NoModifier);
  send(QEvent::MouseMove, QPoint(90, 90), Qt::MiddleButton, Qt::NoModifier);
  EXPECT_FALSE(device.isCtrlLatched());
  EXPECT_TRUE(device.beginGetDeltas(16).empty());

  device.setEnabled(true);
  for (const Case& c : cases) {
    for (int i = 0; i < c.controlPresses; ++i) control();
    send(QEvent::MouseButtonPress, QPoint(500, 250), c.buttons, c.modifiers);
    // Repeats the press position; its zero offset must not append a delta of its own.
    send(QEvent::MouseMove, QPoint(500, 250), c.buttons, c.modifiers);
    send(QEvent::MouseMove, QPoint(600, 300), c.buttons, c.modifiers);
    const std::vector<MoveDelta> deltas = device.beginGetDeltas(16);
    if (c.components.empty()) {
      EXPECT_TRUE(deltas.empty()) << c.name;
    } else {
      ASSERT_EQ(deltas.size(), 1u) << c.name << ": a move to the same place adds nothing";
      MoveDelta expected;
      for (const auto& [index, value] : c.components) expected[index] = value;
      for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(deltas[0][i], expected[i]) << c.name << " component " << i;
    }
    // Finishes the read, so that the next case starts without this one's delta.
    device.endGetDeltas();
    // A release with the middle button up ends any latch.
    send(QEvent::MouseButtonRelease, QPoint(600, 300), Qt::NoButton, Qt::NoModifier);
    EXPECT_FALSE(device.isCtrlLatched()) << c.name;
  }

  // Right and middle pressed together latch the zoom for the middle drag
  // that follows the release of the right button.
  send(QEvent::MouseButtonPress, QPoint(500, 250), Qt::RightButton | Qt::MiddleButton, Qt::NoModifier);
  // Only the right button has gone up. Middle is still held, so the latch survives, unlike after
  // the releases in the loop.
  send(QEvent::MouseButtonRelease, QPoint(500, 250), Qt::MiddleButton, Qt::NoModifier);
  EXPECT_TRUE(device.isCtrlLatched());
  // Purely vertical: 50 of 500 px gives 0.1, so the zoom follows the height and not the width.
  send(QEvent::MouseMove, QPoint(500, 300), Qt::MiddleButton, Qt::NoModifier);
  ASSERT_EQ(device.beginGetDeltas(16).size(), 1u);
  // A second beginGetDeltas without endGetDeltas in between still finds the delta; beginning a
  // read does not use it up.
  EXPECT_FLOAT_EQ(device.beginGetDeltas(16)[0][6], 0.1f);
}

} // namespace

namespace {

// Based on the plain fixture, because the manager must be built on a scene the test can delete,
// not on the plug-in's own scene member.
TEST_F(NavigationTest, AViewSceneDestroyedFirstTakesItsItemsAlong) {
  // The plug-in may close its view before the navigation goes: the scene
  // then deletes the cube, the marker, the laser dot and the gauge.
  auto* scene = new QGraphicsScene();
  plugin.view.setScene(scene);
  app.navigation = new kal::KalNavigationManager(&app, scene);
  app.navigation->initializeNavigationManager();
  // Makes the laser sight current, so the scene goes away while that couple is in use.
  nav().setCurrentCouple("LaserSight");
  delete scene;
  EXPECT_EQ(nav().getGraphicsOrientationWidget(), nullptr);
  // From here on the calls reach modes whose scene items are gone: switching couples, moving the
  // centre, changing the speed and running a frame must all cope with that.
  nav().setCurrentCouple("ArcBall");
  nav().getArcballMode()->setTargetCOI(navtest::V3(1, 1, 1), true);
  nav().getLaserSightMode()->setSpeedFactor(10.0f);
  frame(16);
  delete app.navigation;
  // Nulled because the fixture's destructor deletes this pointer too; deleting null does nothing.
  app.navigation = nullptr;
}

} // namespace
