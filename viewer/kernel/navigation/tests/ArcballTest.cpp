/*
 * Checks how mouse, wheel, key and touch input turns into orbit, pan, zoom and dolly around a
 * centre. The tests send synthetic events to the plugin's handler, which leave deltas in the
 * arcball device; a call of frame then applies them to the camera. Some tests read the deltas
 * through pending before any frame has run, others compare the camera and the centre after one or
 * more frames. Timers run on the fixture's clock, so a test moves time on with clock.advance
 * instead of waiting.
 */
#include "NavigationFixture.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStandardMesh.h>

#include <QCoreApplication>
#include <QGraphicsEllipseItem>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTouchEvent>
#include <QWheelEvent>

#include <Wm4/Math.h>

namespace {

using navtest::MoveDelta;
using navtest::NavigationTest;
using navtest::V3;

constexpr float kPi = Wm4::Math<float>::PI;

class ArcballTest : public NavigationTest {
protected:
  ArcballTest() { startNavigation(); }

  // sendEvent delivers the event before it returns, so the event may live on the stack and its
  // deltas can be read right after.
  void send(QEvent& event) { QCoreApplication::sendEvent(&plugin.handler, &event); }
  void press(QPoint at, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The button that caused the press is given as the right one in every case; the tests tell
    // drags apart by the set of buttons held.
    QMouseEvent event(QEvent::MouseButtonPress, at, Qt::RightButton, buttons, modifiers);
    send(event);
  }
  void move(QPoint to, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(QEvent::MouseMove, to, Qt::NoButton, buttons, modifiers);
    send(event);
  }
  void wheel(int delta) {
    QWheelEvent event(QPointF(500, 250), QPointF(500, 250), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    send(event);
  }
  /// The deltas the device holds now (components 3 and up as gathered).
  std::vector<MoveDelta> pending() { return nav().getArcballDevice()->beginGetDeltas(0); }
  // The angle around the Z axis through the origin, which is also the orbit's angle as long as the
  // centre lies there. It jumps by a full turn at the -X side, so differences go through wrap.
  float azimuth() const { return std::atan2(position().Y(), position().X()); }
  float distance() const { return (position() - nav().getTargetCoi()).Length(); }
  void addModel(float radius) {
    qz::qzAttributes attributes;
    attributes.SetPositionChannels(3);
    qz::qzStandardMesh meshes(attributes, false, nullptr);
    app.renderer->addAssembly(meshes.Sphere(8, 8, radius));
    // The zoom limits depend on the size of the scene, and the update brings the root's world
    // bound up to date with the new sphere.
    app.renderer->getRoot()->UpdateGS(true);
  }
};

// Brings a difference of two azimuths back to between -pi and pi: from -3.0 to 3.0 the raw
// difference is 6.0, the wrapped one -0.283.
float wrap(float angle) {
  while (angle > kPi) angle -= 2.0f * kPi;
  while (angle < -kPi) angle += 2.0f * kPi;
  return angle;
}

TEST_F(ArcballTest, ArcBallIsCurrentAndFiltersTheViewsInput) {
  qz::qzGenericCameraController* controller = nav().getCameraController();
  EXPECT_EQ(controller->getCurrentDevice(), nav().getArcballDevice());
  EXPECT_EQ(controller->getCurrentMode(), nav().getArcballMode());
  EXPECT_EQ(nav().getNavigationMode(), kal::KalNavigationManager::ArcBall);
  EXPECT_TRUE(nav().getArcballDevice()->isEnabled());
  EXPECT_FALSE(nav().getLaserSightDevice()->isEnabled());
}

TEST_F(ArcballTest, RightDragOrbitsTwiceThenGlidesToAStop) {
  press(QPoint(500, 250), Qt::RightButton);
  move(QPoint(600, 250), Qt::RightButton);
  // The drag has only left a delta so far; the camera does not turn before the next frame, so this
  // is still the start angle.
  const float start = azimuth();
  frame(16);
  // 100 px of the 1000 px width are 0.1 of a full turn, 0.2 pi.
  EXPECT_NEAR(wrap(azimuth() - start), -0.2f * kPi, 1e-4f);
  EXPECT_NEAR(distance(), 10.0f, 1e-4f);
  EXPECT_TRUE(navtest::isSoundCamera(*node));
  const V3 toCentre = navtest::V3(-position().X(), -position().Y(), -position().Z()) / distance();
  EXPECT_NEAR(camera().GetDVector().Dot(toCentre), 1.0f, 1e-5f) << "the camera keeps looking at the centre";
  EXPECT_NEAR(nav().getGraphicsOrientationWidget()->getCubeCamera().GetDVector().Dot(toCentre), 1.0f, 1e-5f)
      << "the cube follows the camera";
  frame(16);
  EXPECT_NEAR(wrap(azimuth() - start), -0.4f * kPi, 1e-4f) << "the last delta is applied at two frames";

  // About 0.904 for a 16 ms frame, so the first gliding frame turns by 0.181 pi instead of 0.2 pi.
  const float decay = std::pow(0.9f, 0.06f * 16.0f);
  float expected = 0.2f * kPi * decay;
  float previous = azimuth();
  frame(16);
  EXPECT_NEAR(wrap(azimuth() - previous), -expected, 1e-4f);
  int frames = 0;
  // The cap keeps a glide that does not end from hanging the test. At 0.904 a frame, the turn
  // falls from 0.1 to 0.0001 of a full turn in about 69 frames, one of which has already run
  // above.
  while (!nav().getArcballDevice()->beginGetDeltas(0).empty() && frames < 1000) {
    frame(16);
    ++frames;
  }
  EXPECT_LT(frames, 1000);
  // The glide ends once the turn drops below 0.0001 of a full turn.
  EXPECT_NEAR(frames, std::ceil(std::log(0.0001f / 0.1f) / std::log(decay)) - 1, 2.0);
  previous = azimuth();
  frame(16);
  // Exact equality is meant: with no delta left, a frame must not move the camera at all.
  EXPECT_EQ(azimuth(), previous);
}

TEST_F(ArcballTest, DragsMapButtonsAndModifiersToDeltas) {
  struct Case {
    const char* name;
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::pair<int, float>> components;
  };
  // A drag of (100, 50) px in the 1000 x 500 view.
  const Case cases[] = {
      {"right", Qt::RightButton, Qt::NoModifier, {{3, 0.1f}, {4, 0.05f}}},
      {"shift right", Qt::RightButton, Qt::ShiftModifier, {{3, 0.1f}, {4, 0.05f}}},
      {"left and right", Qt::LeftButton | Qt::RightButton, Qt::NoModifier, {{3, 0.1f}, {4, 0.05f}}},
      {"ctrl right", Qt::RightButton, Qt::ControlModifier, {{9, 0.1f}}},
      {"alt right", Qt::RightButton, Qt::AltModifier, {{7, 0.1f}, {8, 0.1f}}},
      {"ctrl alt right", Qt::RightButton, Qt::ControlModifier | Qt::AltModifier, {{6, 0.1f}}},
      {"middle", Qt::MiddleButton, Qt::ControlModifier, {{7, 0.1f}, {8, 0.1f}}},
      {"middle and right", Qt::MiddleButton | Qt::RightButton, Qt::NoModifier, {{6, 0.1f}}},
      {"ctrl middle and right", Qt::MiddleButton | Qt::RightButton, Qt::ControlModifier, {{9, 0.1f}}},
      {"left", Qt::LeftButton, Qt::NoModifier, {}},
  };
  for (const Case& c : cases) {
    // A delta left over from the case before would be counted with this one's.
    nav().getArcballDevice()->clearDeltas();
    press(QPoint(500, 250), c.buttons, c.modifiers);
    move(QPoint(600, 300), c.buttons, c.modifiers);
    const std::vector<MoveDelta> deltas = pending();
    // An empty list means that the drag must leave no delta at all, not one filled with zeros.
    if (c.components.empty()) {
      EXPECT_TRUE(deltas.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(deltas.size(), 1u) << c.name;
    // Components that a case does not list keep the default value, so a stray value in any of the
    // 12 fails the case. The drag is 0.1 of the width and 0.1 of the height; component 4 is
    // expected at half the latter, 0.05.
    MoveDelta expected;
    for (const auto& [index, value] : c.components) expected[index] = value;
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(deltas[0][i], expected[i]) << c.name << " component " << i;
  }
}

TEST_F(ArcballTest, AMoveWithoutButtonsWaitsForTheNextPress) {
  press(QPoint(500, 250), Qt::RightButton);
  // The button was let go without a release event reaching the handler. The drag ends here, so the
  // next move with the button down must not jump by the distance from the old point.
  move(QPoint(520, 250), Qt::NoButton);
  move(QPoint(600, 250), Qt::RightButton);
  EXPECT_TRUE(pending().empty());
  press(QPoint(600, 250), Qt::RightButton);
  move(QPoint(650, 250), Qt::RightButton);
  // Only the 50 px since the second press count, 0.05 of the width. Reading the deltas does not
  // use them up, so pending can be called again below.
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_FLOAT_EQ(pending()[0][3], 0.05f);
}

TEST_F(ArcballTest, AWheelNotchZoomsTwiceThenLess) {
  // A radius of 100 puts the outer zoom limit near 1000, far from the distances of about 10 used
  // here.
  addModel(100.0f);
  wheel(120);
  // One notch scales the distance by 0.933: from 10 to 9.33 at the first frame and 8.71 at the
  // second.
  const float step = std::pow(1.1f, -12.0f / 16.5f);
  EXPECT_NEAR(step, 0.933f, 0.001f);
  frame(16);
  EXPECT_NEAR(distance(), 10.0f * step, 1e-4f);
  frame(16);
  EXPECT_NEAR(distance(), 10.0f * step * step, 1e-4f);
  const float before = distance();
  frame(16);
  const float ratio = distance() / before;
  // A glide step lies between a full notch and no zoom: it still moves closer, but by less than
  // before.
  EXPECT_GT(ratio, step);
  EXPECT_LT(ratio, 1.0f);
}

TEST_F(ArcballTest, ZoomStopsAtTenRadiiAndATenthOfTheNearDistance) {
  addModel(1.0f);
  // The sphere is made of flat facets, so the limit is taken from the bound the scene reports, not
  // from the radius asked for.
  const float radius = app.renderer->getRoot()->getWorldBound().getRadius();
  ASSERT_GT(radius, 0.9f);
  const float near = camera().GetDMin();
  struct Case {
    const char* name;
    float distance;
    int wheel;
  };
  // Both starts lie just inside their limit, and one notch would cross it: 9.9 radii / 0.933 is
  // 10.6 radii, and 0.105 x 0.933 is 0.098 of the near distance.
  const Case cases[] = {{"out past ten radii", 9.9f * radius, -120}, {"in past a tenth of near", 0.105f * near, 120}};
  for (const Case& c : cases) {
    nav().getArcballDevice()->clearDeltas();
    // With the centre at the origin, a camera on the Y axis stands exactly c.distance away from
    // it.
    qz::qzGenericCameraController::setCameraLocation(node, V3(0.0f, -c.distance, 0.0f), false, true);
    node->UpdateGS(true);
    wheel(c.wheel);
    frame(16);
    // A step that would cross the limit is dropped whole. The camera stays where it is instead of
    // moving up to the limit.
    EXPECT_NEAR(distance(), c.distance, 1e-5f) << c.name;
    frame(16);
    EXPECT_NEAR(distance(), c.distance, 1e-5f) << c.name;
  }
}

TEST_F(ArcballTest, TouchGesturesMoveAndHoldPickingOff) {
  QTouchDevice* device = navtest::touchScreen();
  auto point = [](int id, QPointF start, QPointF pos, QPointF lastNormalized, QPointF normalized) {
    QTouchEvent::TouchPoint p(id);
    p.setStartPos(start);
    p.setPos(pos);
    p.setLastNormalizedPos(lastNormalized);
    p.setNormalizedPos(normalized);
    p.setState(Qt::TouchPointMoved);
    return p;
  };
  auto touch = [&](QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points) {
    QTouchEvent event(type, device, Qt::NoModifier, Qt::TouchPointMoved, points);
    send(event);
    return event.isAccepted();
  };
  // A finger still within 32 px of its start, picking on: a tap, no move.
  EXPECT_TRUE(touch(QEvent::TouchBegin, {}));
  // 10 px on both axes add up to 20, which is below the 32 px.
  touch(QEvent::TouchUpdate, {point(1, QPointF(100, 100), QPointF(110, 110), QPointF(0.1, 0.2), QPointF(0.11, 0.21))});
  EXPECT_TRUE(pending().empty());
  EXPECT_TRUE(app.is3DSelectionPickingEnabled());
  touch(QEvent::TouchEnd, {});
  EXPECT_TRUE(app.is3DSelectionPickingEnabled());

  // 40 px: it orbits, picking stays off until the release has been handled.
  clock.advance(100);
  touch(QEvent::TouchBegin, {});
  // The 40 px are the sum of both axes; in a straight line it is 28.3 px, which would still count
  // as a tap. The delta comes from the normalized positions, 0.12 - 0.1.
  touch(QEvent::TouchUpdate, {point(1, QPointF(100, 100), QPointF(120, 120), QPointF(0.1, 0.2), QPointF(0.12, 0.2))});
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_FLOAT_EQ(pending()[0][3], 0.02f);
  EXPECT_FALSE(app.is3DSelectionPickingEnabled());
  touch(QEvent::TouchEnd, {});
  EXPECT_FALSE(app.is3DSelectionPickingEnabled());
  // Picking comes back through the event loop and not within the TouchEnd itself, so the end of
  // the drag is not taken for a pick.
  QCoreApplication::processEvents();
  EXPECT_TRUE(app.is3DSelectionPickingEnabled());

  // Two fingers spreading: a zoom of 500 x the spread change.
  clock.advance(100);
  nav().getArcballDevice()->clearDeltas();
  touch(QEvent::TouchBegin, {});
  touch(QEvent::TouchUpdate, {point(1, {}, {}, QPointF(0.4, 0.5), QPointF(0.38, 0.5)),
                              point(2, {}, {}, QPointF(0.6, 0.5), QPointF(0.62, 0.5))});
  // The fingers were 0.2 apart and are now 0.24, which gives 500 x 0.04 = 20. Their midpoint stays
  // at 0.5, so there is no pan.
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_NEAR(pending()[0][5], 500.0f * 0.04f, 1e-3f);
  EXPECT_EQ(pending()[0][7], 0.0f);
  // Two fingers sliding together at a constant spread: a pan by this
  // update's midpoint motion.
  clock.advance(100);
  // The 100 ms just passed are longer than the 60 ms of the touch history, so entries of the zoom
  // gesture no longer count in the mean.
  nav().getArcballDevice()->clearDeltas();
  touch(QEvent::TouchUpdate, {point(1, {}, {}, QPointF(0.4, 0.5), QPointF(0.43, 0.5)),
                              point(2, {}, {}, QPointF(0.6, 0.5), QPointF(0.63, 0.5))});
  ASSERT_EQ(pending().size(), 1u);
  EXPECT_NEAR(pending()[0][7], 0.03f, 1e-6f);
  EXPECT_EQ(pending()[0][5], 0.0f);
}

TEST_F(ArcballTest, TheMarkerShowsOnEnablingAndHides3500msLater) {
  kal::KalArcballMode* mode = nav().getArcballMode();
  QGraphicsEllipseItem* marker = mode->getTargetItem();
  EXPECT_EQ(marker->scene(), &plugin.scene);
  EXPECT_TRUE(marker->isVisible());
  // One millisecond short of the limit and then exactly on it, which the fixture's clock allows
  // without waiting.
  clock.advance(3499);
  EXPECT_TRUE(marker->isVisible());
  clock.advance(1);
  EXPECT_FALSE(marker->isVisible());
  // Placed on the centre's projection (100, 50) by its middle.
  mode->setTargetCOI(V3(1, 2, 3), true);
  EXPECT_TRUE(marker->isVisible());
  // 3 px less than the projection on both axes, which is half the marker's size.
  EXPECT_EQ(marker->pos(), QPointF(97, 47));
  // Leaving the mode hides the marker at once, although its time has not run out.
  nav().setNavigationMode(kal::KalNavigationManager::None, false);
  EXPECT_FALSE(marker->isVisible());
  EXPECT_FALSE(nav().getArcballDevice()->isEnabled());
  EXPECT_TRUE(pending().empty()) << "a disabled device holds nothing";
}

TEST_F(ArcballTest, PanMovesCameraAndCentreTogether) {
  press(QPoint(500, 250), Qt::MiddleButton);
  move(QPoint(600, 250), Qt::MiddleButton);
  frame(16);
  // The scene follows the cursor: the camera moves left, by the view width
  // fraction at the centre's distance.
  const float width = (camera().GetRMax() - camera().GetRMin()) * 0.1f * 10.0f / camera().GetDMin();
  // The near plane's width is scaled by distance / near distance to get the width seen at the
  // centre, and a tenth of that is the motion. The centre moves by the same amount, so the
  // distance stays 10.
  EXPECT_NEAR(position().X(), -width, 1e-4f);
  EXPECT_NEAR(nav().getTargetCoi().X(), -width, 1e-4f);
  EXPECT_NEAR(distance(), 10.0f, 1e-4f);
  // Like every delta it is applied at the next frame too, but it does not
  // glide after that.
  frame(16);
  EXPECT_NEAR(position().X(), -2.0f * width, 1e-4f);
  frame(16);
  EXPECT_NEAR(position().X(), -2.0f * width, 1e-4f);
}

} // namespace

namespace {

TEST_F(ArcballTest, DollyAndHeldKeysCarryTheCentreAlong) {
  // Ctrl + right drag down by a tenth of the height: back by 2 x 0.1 x the
  // distance, twice (the repeat of the last delta), the centre along.
  press(QPoint(500, 250), Qt::RightButton, Qt::ControlModifier);
  // 50 px of the 500 px height are 0.1, so one frame moves the camera back by 2 x 0.1 x 10 = 2.
  move(QPoint(500, 300), Qt::RightButton, Qt::ControlModifier);
  frame(16);
  EXPECT_NEAR(position().Y(), -10.0f - 2.0f, 1e-4f);
  EXPECT_NEAR(nav().getTargetCoi().Y(), -2.0f, 1e-4f);
  EXPECT_NEAR(distance(), 10.0f, 1e-4f);
  // Drops the repeat that is still due, so that only the held key moves the camera below.
  nav().getArcballDevice()->clearDeltas();

  // Forward held for one key tick, then a 500 ms frame: 300 x 0.5 along D.
  const V3 before = position();
  QKeyEvent key(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  send(key);
  // The held key takes effect on a timer tick, so the clock has to move on before the frame is
  // run.
  clock.advance(16);
  frame(500);
  EXPECT_NEAR(position().Y() - before.Y(), 150.0f, 1e-3f);
  EXPECT_NEAR(distance(), 10.0f, 1e-3f);
}

} // namespace
