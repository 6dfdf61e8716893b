/*
 * Checks the fly mode, the orientation cube and the camera's behaviour on degenerate input. The
 * fly tests send events to the plugin's handler and read the speed, the cursor and the camera. The
 * cube tests send scene events to single elements or call the cube directly; a left click queues a
 * camera move that finishMoves runs to its end, while a right click starts a ground change that
 * advances with the fixture's clock. The last tests use the plain fixture and drive both modes and
 * the cube into positions where a direction or a duration becomes zero.
 */
#include "NavigationFixture.h"

#include <KalKernel/qzDMManager.h>

#include <QApplication>
#include <QBrush>
#include <QCoreApplication>
#include <QCursor>
#include <QGraphicsRectItem>
#include <QGraphicsSceneMouseEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>

namespace {

using navtest::MoveDelta;
using navtest::NavigationTest;
using navtest::V3;

class FlyTest : public NavigationTest {
protected:
  FlyTest() {
    startNavigation();
    // Selecting the couple enables the fly device, which the tests below rely on.
    nav().setCurrentCouple("LaserSight");
  }
  void send(QEvent& event) { QCoreApplication::sendEvent(&plugin.handler, &event); }
  void wheel(int delta) {
    QWheelEvent event(QPointF(500, 250), QPointF(500, 250), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    send(event);
  }
};

TEST_F(FlyTest, WheelNotchesSetTheForwardSpeed) {
  kal::KalLaserSightDevice* device = nav().getLaserSightDevice();
  ASSERT_TRUE(device->isEnabled());
  struct Step {
    int delta;
    float speed;
  };
  // The steps act on one device, so a speed belongs to the sum of notches so far: 1, 2, 0, 0 and
  // -1. The second notch raises the speed more than ninefold, and going below 0 mirrors the
  // forward speed.
  const Step steps[] = {{120, 150.0f}, {120, 1424.48f}, {-240, 0.0f}, {60, 0.0f}, {-120, -150.0f}};
  for (const Step& s : steps) {
    wheel(s.delta);
    EXPECT_NEAR(device->getForwardSpeed(), s.speed, 0.1f) << s.delta;
  }
  // 1 + 1 - 2 + 0 - 1: the half notch of 60 is dropped and not kept for a later one.
  EXPECT_EQ(device->getWheelSteps(), -1) << "60 is no notch";
}

TEST_F(FlyTest, AFlightMovesAtTheWheelSpeedAndTurnsLevel) {
  kal::KalLaserSightDevice* device = nav().getLaserSightDevice();
  QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(500, 250), QPointF(500, 250), Qt::RightButton,
                         Qt::RightButton, Qt::NoModifier);
  send(pressEvent);
  // The right press alone starts the flight; the wheel then sets its speed.
  ASSERT_TRUE(device->isFlying());
  wheel(120);
  frame(100);
  EXPECT_NEAR(position().Y(), -10.0f + 15.0f, 1e-4f) << "150 units a second for 100 ms";

  // A pull to the right and up turns the view there; the reference axis
  // stays up (no roll).
  QMouseEvent moveEvent(QEvent::MouseMove, QPointF(600, 200), QPointF(600, 200), Qt::NoButton, Qt::RightButton,
                        Qt::NoModifier);
  send(moveEvent);
  // The cursor is put back to the point of the press after a pull, so a long turn does not run
  // into the edge of the screen.
  EXPECT_EQ(QCursor::pos(), QPoint(500, 250)) << "the cursor stays where the flight began";
  frame(16);
  EXPECT_GT(node->getLocalDVector().X(), 0.05f);
  EXPECT_GT(node->getLocalDVector().Z(), 0.01f);
  // A right vector without a Z part is level with respect to the reference axis.
  EXPECT_NEAR(node->getLocalRVector().Z(), 0.0f, 1e-5f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));

  // With the left button held too: no turn, the cursor still pinned.
  QCursor::setPos(0, 0);
  const V3 direction = node->getLocalDVector();
  QMouseEvent bothEvent(QEvent::MouseMove, QPointF(700, 300), QPointF(700, 300), Qt::NoButton,
                        Qt::RightButton | Qt::LeftButton, Qt::NoModifier);
  send(bothEvent);
  // The cursor had been put at (0, 0), so this holds only if the event itself brought it back.
  EXPECT_EQ(QCursor::pos(), QPoint(500, 250));
  frame(16);
  // Exact equality: neither this move nor the pull before it may turn the view any further.
  EXPECT_EQ(node->getLocalDVector(), direction);

  // Switched off, the device forgets the flight: the next one starts at 0.
  nav().setCurrentCouple("");
  EXPECT_FALSE(device->isFlying());
  EXPECT_EQ(device->getForwardSpeed(), 0.0f);
}

TEST_F(FlyTest, TheGaugeShowsPositiveUpAndNegativeDown) {
  kal::KalLaserSightMode* mode = nav().getLaserSightMode();
  struct Case {
    float value;
    qreal height;
    Qt::GlobalColor color;
  };
  const Case cases[] = {{250.0f, -80.0, Qt::white}, {-250.0f, 20.0, Qt::black}, {50.0f, -40.0, Qt::white},
                        {0.0f, 0.0, Qt::white}};
  // The rectangle starts at the gauge's position and Y runs downwards in the scene, so a negative
  // height draws upwards. The scale is not linear: 50 gives 40 px and 250 gives 80 px, while
  // backwards 250 gives only 20 px.
  for (const Case& c : cases) {
    mode->setSpeedFactor(c.value);
    EXPECT_EQ(mode->getSpeedGauge()->rect(), QRectF(0.0, 0.0, 1.0, c.height)) << c.value;
    EXPECT_EQ(mode->getSpeedGauge()->brush().color(), QColor(c.color)) << c.value;
  }
  EXPECT_EQ(mode->getSpeedGauge()->pos(), QPointF(980, 443));
  EXPECT_TRUE(mode->getLaserDot()->isVisible());
  // One pixel left of and above the middle of the view, (500, 250).
  EXPECT_EQ(mode->getLaserSightScreenPosition(), QPointF(499, 249));
}

TEST_F(FlyTest, TwoFingersPushForwardAtTheTranslationSpeed) {
  QTouchDevice* touchDevice = navtest::touchScreen();
  QTouchEvent::TouchPoint a(1), b(2);
  // Both fingers rest, as their last and current positions are equal. The push therefore comes
  // from two fingers being down and not from their motion.
  a.setNormalizedPos(QPointF(0.4, 0.5));
  a.setLastNormalizedPos(QPointF(0.4, 0.5));
  b.setNormalizedPos(QPointF(0.6, 0.5));
  b.setLastNormalizedPos(QPointF(0.6, 0.5));
  QTouchEvent update(QEvent::TouchUpdate, touchDevice, Qt::NoModifier, Qt::TouchPointMoved, {a, b});
  send(update);
  send(update);
  const std::vector<MoveDelta>& deltas = nav().getLaserSightDevice()->beginGetDeltas(1000);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_FLOAT_EQ(deltas[0][0], 2.0f * nav().getTranslationSpeed());
  // No TouchEnd has been sent, so the gesture still holds picking off.
  EXPECT_FALSE(app.is3DSelectionPickingEnabled());
}

TEST_F(FlyTest, TheBlankCursorGoesWithTheModeEvenWhenDestroyedMidFlight) {
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BlankCursor);
  // Override cursors form a stack in Qt. If enabling the mode a second time pushed another one,
  // the single restore on leaving would uncover a second blank cursor.
  nav().getLaserSightMode()->setEnabled(true);
  nav().setCurrentCouple("");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "overridden once, restored once";
  nav().setCurrentCouple("LaserSight");
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  // The override belongs to the application and would outlast the navigation, so destroying the
  // mode during use has to restore it.
  delete app.navigation;
  app.navigation = nullptr;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The view outlives the navigation here: its own cursor shows again.
  EXPECT_EQ(plugin.view.cursor().shape(), Qt::ArrowCursor);
}

// ------------------------------------------------------------------ cube

class CubeTest : public NavigationTest {
protected:
  CubeTest() { startNavigation(); }
  kal::KalGraphicsOrientation& cube() { return *nav().getGraphicsOrientationWidget(); }
  // Sends press and release straight to the element, so no hit test takes part and the positions
  // are in the element's own coordinates. Their difference decides whether it counts as a click.
  void click(kal::KalGraphicsPlaneElement* element, Qt::MouseButton button, QPointF from, QPointF to) {
    QGraphicsSceneMouseEvent pressEvent(QEvent::GraphicsSceneMousePress);
    pressEvent.setButton(button);
    pressEvent.setPos(from);
    plugin.scene.sendEvent(element, &pressEvent);
    QGraphicsSceneMouseEvent releaseEvent(QEvent::GraphicsSceneMouseRelease);
    releaseEvent.setButton(button);
    releaseEvent.setPos(to);
    plugin.scene.sendEvent(element, &releaseEvent);
  }
  // Packs face and cell into one number, face * 8 + cell: cell 5 of face 4 is 37.
  std::set<int> highlightedCells() {
    std::set<int> keys;
    for (int face = 0; face < 6; ++face)
      for (int cell = 0; cell < 8; ++cell)
        if (cube().getSubElement(face, cell)->isHighlighted()) keys.insert(face * 8 + cell);
    return keys;
  }
};

TEST_F(CubeTest, FacesTowardsTheCameraAreDrawnInFront) {
  // Along -X of the object (the model frame's first axis is scene +X).
  cube().setCameraOrientation(V3(-1, 0, 0), V3(0, 0, 1), V3(0, 1, 0));
  // Looking along -X, the camera has face 0 in front and face 2 at the back. Higher values are
  // drawn later, so the cells at 4 cover their face at 1, and those at the back stay behind
  // everything.
  EXPECT_EQ(cube().getFaceElement(0)->zValue(), 1.0);
  EXPECT_EQ(cube().getFaceElement(2)->zValue(), -1.0);
  for (int cell = 0; cell < 8; ++cell) {
    EXPECT_EQ(cube().getSubElement(0, cell)->zValue(), 4.0);
    EXPECT_EQ(cube().getSubElement(2, cell)->zValue(), -4.0);
  }
  // A direction of length 0.7 is ignored.
  const V3 before = cube().getCubeCamera().GetDVector();
  cube().setCameraOrientation(V3(0, 0.7f, 0), V3(0, 0, 1), V3(1, 0, 0));
  EXPECT_EQ(cube().getCubeCamera().GetDVector(), before);
  EXPECT_EQ(cube().objectName(), QStringLiteral("item_OrientationCube"));
}

TEST_F(CubeTest, TheGroundLiesBeyondTheFaceAgainstTheReferenceAxis) {
  // The reference axis (0, 0, 1) is the model frame's second axis: object +Y.
  EXPECT_EQ(cube().getPlaneIdFromUpVector(V3(0, 0, 1)), 5);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(cube().getGroundPoint(i).Y(), -0.65f);
  EXPECT_TRUE(cube().getGroundLine(0)->isVisible());
  // The vector has unit length but runs along no axis of the cube. 6 is one past the last face and
  // stands for no face.
  EXPECT_EQ(cube().getPlaneIdFromUpVector(V3(0.6f, 0.8f, 0)), 6);
}

TEST_F(CubeTest, HoveringACellLightsItsEdgeOrCorner) {
  struct Case {
    int face, cell;
    std::set<int> lit;
  };
  // Cell 1 lies on an edge and lights up with the one cell across it, keys 1 and 37. Cell 0 lies
  // on a corner, where three faces meet: keys 0, 38 and 26.
  const Case cases[] = {{0, 1, {0 * 8 + 1, 4 * 8 + 5}}, {0, 0, {0 * 8 + 0, 4 * 8 + 6, 3 * 8 + 2}}};
  for (const Case& c : cases) {
    cube().onSubPlaneHover(true, c.face, c.cell);
    EXPECT_EQ(highlightedCells(), c.lit);
    cube().onSubPlaneHover(false, c.face, c.cell);
    EXPECT_TRUE(highlightedCells().empty());
  }
  // Every group of the map shares one cube edge or corner.
  for (int key = 0; key < 48; ++key) {
    cube().onSubPlaneHover(true, key / 8, key % 8);
    const std::set<int> lit = highlightedCells();
    // Odd cells are edges shared by two faces, even cells are corners shared by three.
    EXPECT_EQ(lit.size(), key % 2 ? 2u : 3u) << key;
    // Leaving is reported for face 0, cell 0, whichever group is lit. It must clear that group
    // too, or the next round would count too many cells.
    cube().onSubPlaneHover(false, 0, 0);
  }
}

TEST_F(CubeTest, AClickLooksAlongTheFaceUnlessTheMouseMoved) {
  // The distance is the sum of both axes: 2 + 2 = 4 is a drag, 1 + 2 = 3 below is still a click.
  click(cube().getFaceElement(0), Qt::LeftButton, QPointF(10, 10), QPointF(12, 12));
  EXPECT_TRUE(nav().getMoveQueue().empty()) << "4 px is a drag";
  click(cube().getFaceElement(0), Qt::LeftButton, QPointF(10, 10), QPointF(11, 12));
  ASSERT_EQ(nav().getMoveQueue().size(), 1u);
  finishMoves();
  // Face 0 is looked at along -X, at the same distance from the centre.
  EXPECT_NEAR(node->getLocalDVector().X(), -1.0f, 1e-5f);
  // The centre is the origin, so the length of the position is the distance to it.
  EXPECT_NEAR(position().Length(), 10.0f, 1e-4f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));
  // An edge cell looks along the diagonal of its two faces.
  click(cube().getSubElement(0, 1), Qt::LeftButton, QPointF(0, 0), QPointF(0, 0));
  finishMoves();
  // Scaled to unit length, so a dot product of 1 means the same direction.
  const V3 diagonal = V3(-1, 0, -1) / std::sqrt(2.0f);
  EXPECT_NEAR(node->getLocalDVector().Dot(diagonal), 1.0f, 1e-5f);
}

TEST_F(CubeTest, ARightClickOnTheOppositeFaceTurnsTheGroundHalfWay) {
  kal::qzDMManager& dm = *app.manager;
  // Face 4 looks along object -Y, opposite to the reference axis.
  click(cube().getFaceElement(4), Qt::RightButton, QPointF(0, 0), QPointF(0, 0));
  // The face is recorded at the click, long before the turn is done.
  EXPECT_EQ(cube().getCurrentGroundPlaneId(), 4);
  EXPECT_TRUE(cube().isGroundChangeRunning());
  // One tick of the turn takes 32 ms. The 5 ticks here, the 4 below and a last one make the ten of
  // a whole turn.
  clock.advance(32 * 5);
  // A second right click during the run only records the face.
  click(cube().getFaceElement(0), Qt::RightButton, QPointF(0, 0), QPointF(0, 0));
  EXPECT_EQ(cube().getCurrentGroundPlaneId(), 0);
  clock.advance(32 * 4);
  EXPECT_TRUE(cube().isGroundChangeRunning()) << "nine ticks";
  clock.advance(32);
  EXPECT_FALSE(cube().isGroundChangeRunning()) << "the tenth tick ends it";
  V3 d, u, r;
  // The turn started by face 4 was carried through despite the click on face 0. From d (1, 0, 0)
  // and u (0, 0, 1), half a turn about (0, -1, 0) flips both and leaves r, which lies on the axis,
  // as it was.
  dm.getCurrentFrame(d, u, r);
  // Half a turn about the model's third axis (0, -1, 0), two places after
  // the reference axis (+axis 1).
  EXPECT_NEAR((u - V3(0, 0, -1)).Length(), 0.0f, 1e-5f);
  EXPECT_NEAR((d - V3(-1, 0, 0)).Length(), 0.0f, 1e-5f);
  EXPECT_NEAR((r - V3(0, -1, 0)).Length(), 0.0f, 1e-5f);
  // Current and target frame are kept apart during the turn, so both have to be read.
  dm.getCurrentTargetFrame(d, u, r);
  EXPECT_NEAR((u - V3(0, 0, -1)).Length(), 0.0f, 1e-5f) << "the target frame follows at the end";
  // The camera followed the up axis.
  EXPECT_NEAR(node->getLocalUVector().Dot(V3(0, 0, -1)), 1.0f, 1e-4f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));

  // Not editable: nothing.
  cube().setGroundEditable(false);
  click(cube().getFaceElement(1), Qt::RightButton, QPointF(0, 0), QPointF(0, 0));
  EXPECT_FALSE(cube().isGroundChangeRunning());
}

TEST_F(CubeTest, ARightClickOnTheCurrentGroundAfterAQuarterTurnKeepsIt) {
  kal::qzDMManager& dm = *app.manager;
  // Face 0 (object -X) becomes the ground by a quarter turn; the turned
  // frame carries rounding, so its up is near the face normal, not equal.
  click(cube().getFaceElement(0), Qt::RightButton, QPointF(0, 0), QPointF(0, 0));
  clock.advance(32 * 10);
  ASSERT_FALSE(cube().isGroundChangeRunning());
  V3 d, u, r;
  dm.getCurrentFrame(d, u, r);
  ASSERT_NEAR((u - V3(-1, 0, 0)).Length(), 0.0f, 1e-5f);
  // The same face again: the ground stays, it is not turned upside down.
  click(cube().getFaceElement(0), Qt::RightButton, QPointF(0, 0), QPointF(0, 0));
  // Runs a full ten ticks again, so that a turn started by mistake would be complete and show in
  // the frame.
  clock.advance(32 * 10);
  dm.getCurrentFrame(d, u, r);
  EXPECT_NEAR((u - V3(-1, 0, 0)).Length(), 0.0f, 1e-5f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));
}

// ------------------------------------------------------------------ degenerate input

TEST_F(NavigationTest, DegenerateMovesLeaveASoundCamera) {
  startNavigation();
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  // Puts the camera above the origin, looking down along the reference axis. The cross product of
  // direction and axis is zero there, so the right vector has to come from elsewhere.
  auto topView = [this] {
    qz::qzGenericCameraController::setCameraLocation(node, V3(0, 0, 10), false, true);
    qz::qzGenericCameraController::setCameraAxes(node, V3(0, 0, -1), V3(0, 1, 0), V3(1, 0, 0), false, true);
    node->UpdateGS(true);
  };
  // The cases bring to zero what a camera frame or a move is built from: the cross product with
  // the reference axis, the vector from the camera to its target, or the duration.
  const Case cases[] = {
      {"look at the centre from straight above",
       [&] {
         topView();
         nav().moveToCenterOfInterest(V3(0, 0, 0), 200, true);
       }},
      {"switch to ArcBall from a top view",
       [&] {
         topView();
         nav().getArcballMode()->setTargetCOI(V3(0, 0, 0), false);
         nav().setNavigationMode(kal::KalNavigationManager::None, false);
         nav().setNavigationMode(kal::KalNavigationManager::ArcBall, true);
       }},
      {"click the top face from a level view", [&] { nav().getGraphicsOrientationWidget()->onPlaneClicked(5, -1); }},
      {"a move of no duration", [&] { nav().moveToFrame(V3(4, -4, 0), V3(0, 0, 0), 0); }},
      {"look at the point the camera stands on", [&] { nav().moveToFrame(position(), position(), 100); }},
      {"a centre on the camera, distance kept", [&] { nav().moveToCenterOfInterest(position(), 100, true); }},
      {"a flat move of no duration",
       [&] { nav().moveToFrame(V3(4, -4, 0), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0), 0, false); }},
      {"orbit with the camera on the centre",
       [&] {
         // With the centre on the camera the orbit radius is 0, and there is no direction from one
         // to the other.
         nav().getArcballMode()->setTargetCOI(position(), false);
         QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(500, 250), Qt::RightButton, Qt::RightButton,
                                Qt::NoModifier);
         QMouseEvent moveEvent(QEvent::MouseMove, QPointF(600, 300), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
         QCoreApplication::sendEvent(&plugin.handler, &pressEvent);
         QCoreApplication::sendEvent(&plugin.handler, &moveEvent);
       }},
  };
  for (const Case& c : cases) {
    c.act();
    // 60 frames of 16 ms are 960 ms, well past the longest duration passed above, 200 ms. The
    // empty queue checked below shows that the other moves have ended as well.
    for (int i = 0; i < 60; ++i) frame(16);
    EXPECT_TRUE(navtest::isSoundCamera(*node)) << c.name;
    EXPECT_TRUE(nav().getMoveQueue().empty()) << c.name;
    // Back to the level start for the next case.
    nav().getArcballDevice()->clearDeltas();
    // The deltas are cleared first, as a glide left from an orbit would turn the restored camera
    // again. The centre goes back to the origin too, because a case may have put it on the camera.
    qz::qzGenericCameraController::setCameraLocation(node, V3(0, -10, 0), false, true);
    qz::qzGenericCameraController::setCameraAxes(node, V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0), false, true);
    nav().getArcballMode()->setTargetCOI(V3(0, 0, 0), false);
    node->UpdateGS(true);
  }
}

TEST_F(NavigationTest, AGroundChangeFromAnOddReferenceAxisDoesNothing) {
  startNavigation();
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  // The frame is tilted by 0.5 radians about X and is still orthonormal, with r = d x u. Its up
  // axis is about (0, -0.479, 0.878), which no face of the cube is perpendicular to.
  app.manager->setReferenceFrame(V3(1, 0, 0), V3(0, -s, c), V3(0, -c, -s), false);
  kal::KalGraphicsOrientation* cube = nav().getGraphicsOrientationWidget();
  for (int face = 0; face < 6; ++face) {
    cube->onPlaneSetAsGround(face);
    EXPECT_FALSE(cube->isGroundChangeRunning()) << face;
  }
  V3 d, u, r;
  app.manager->getCurrentFrame(d, u, r);
  // Exact equality: a refused change must not even touch the frame with rounding.
  EXPECT_EQ(u, V3(0, -s, c));
}

TEST_F(NavigationTest, ACentreUnderACursorOutsideTheViewIsNotPicked) {
  startNavigation();
  QCursor::setPos(5000, 5000);
  // The view is 1000 px wide, so a smaller X means that the cursor did not leave it and the case
  // cannot be tested.
  if (plugin.view.mapFromGlobal(QCursor::pos()).x() < 1000) GTEST_SKIP() << "this platform does not move the cursor";
  nav().getArcballMode()->setTargetCOIOnBackground(5.0f);
  EXPECT_TRUE(nav().getMoveQueue().empty());
  QCursor::setPos(plugin.view.mapToGlobal(QPoint(500, 250)));
  nav().getArcballMode()->setTargetCOIOnBackground(5.0f);
  // The same call with the cursor in the middle of the view does queue a move, so the empty queue
  // above was due to the cursor's place.
  EXPECT_EQ(nav().getMoveQueue().size(), 1u);
}

} // namespace
