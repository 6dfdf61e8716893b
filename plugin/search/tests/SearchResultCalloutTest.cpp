/*
 * Exercises a call-out that sits in a graphics scene and shows itself as a disc. setTarget gives
 * it an index, position, colour and stacking order and makes it visible; hideCallout hides it and
 * resets the index to -1. A suitable mouse event on the disc becomes a userAction signal carrying
 * an action and the current index, so one call-out can serve one target after another.
 */
#include <LumerisPlugin/SearchResultCallout.h>

#include <gtest/gtest.h>

#include <QGraphicsEllipseItem>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

namespace {

using kv::client::SearchResultCallout;

TEST(SearchResultCallout, PlacedColouredAndHidden) {
  QGraphicsScene scene(0, 0, 800, 600);
  SearchResultCallout callout(&scene);
  EXPECT_EQ(callout.scene(), &scene);
  EXPECT_FALSE(callout.isVisible());
  EXPECT_EQ(callout.getIndex(), -1);
  // The rectangle is centred on the origin, which makes the call-out's position the middle of the
  // disc and not a corner.
  EXPECT_EQ(callout.getDisc()->rect(), QRectF(-8, -8, 16, 16));
  EXPECT_EQ(callout.boundingRect(), QRectF());

  callout.setTarget(3, 120.5f, 40.0f, false, 61.0f / 64.0f);
  EXPECT_TRUE(callout.isVisible());
  EXPECT_EQ(callout.getIndex(), 3);
  EXPECT_EQ(callout.pos(), QPointF(120.5, 40.0));
  EXPECT_FLOAT_EQ(float(callout.zValue()), 61.0f / 64.0f);
  // The fourth argument picks the fill: false gives the strong red here, true the paler one below.
  EXPECT_EQ(callout.getDisc()->brush().color(), QColor(200, 32, 32, 255));
  EXPECT_EQ(callout.getDisc()->pen(), QPen(QBrush(Qt::white), 2));

  // A visible call-out is only moved and recoloured.
  callout.setTarget(5, 0.0f, 600.0f, true, 1.0f);
  EXPECT_TRUE(callout.isVisible());
  EXPECT_EQ(callout.pos(), QPointF(0, 600));
  EXPECT_EQ(callout.getDisc()->brush().color(), QColor(200, 120, 120, 255));

  callout.hideCallout();
  EXPECT_FALSE(callout.isVisible());
  EXPECT_EQ(callout.getIndex(), -1);
}

TEST(SearchResultCallout, ClicksAreReportedWithTheTargetIndex) {
  QGraphicsScene scene(0, 0, 800, 600);
  SearchResultCallout callout(&scene);
  callout.setTarget(7, 100, 100, false, 1);
  QSignalSpy spy(&callout, &SearchResultCallout::userAction);
  // getDisc returns a pointer to const, while QGraphicsScene::sendEvent needs a modifiable item.
  auto* disc = const_cast<QGraphicsEllipseItem*>(callout.getDisc());

  struct Case {
    const char* what;
    QEvent::Type type;
    Qt::MouseButton button;
    Qt::KeyboardModifiers modifiers;
    int action; // -1: passed on
  };
  const Case cases[] = {
      {"left", QEvent::GraphicsSceneMousePress, Qt::LeftButton, Qt::NoModifier,
       SearchResultCallout::Select},
      {"left with Ctrl", QEvent::GraphicsSceneMousePress, Qt::LeftButton, Qt::ControlModifier,
       SearchResultCallout::Select},
      {"left double", QEvent::GraphicsSceneMouseDoubleClick, Qt::LeftButton, Qt::NoModifier,
       SearchResultCallout::Center},
      {"middle", QEvent::GraphicsSceneMousePress, Qt::MiddleButton, Qt::NoModifier,
       SearchResultCallout::Reorient},
      {"right with Alt", QEvent::GraphicsSceneMousePress, Qt::RightButton, Qt::AltModifier,
       SearchResultCallout::Reorient},
      {"right", QEvent::GraphicsSceneMousePress, Qt::RightButton, Qt::NoModifier, -1},
      {"right with Alt and Shift", QEvent::GraphicsSceneMousePress, Qt::RightButton,
       Qt::AltModifier | Qt::ShiftModifier, -1},
      {"right double", QEvent::GraphicsSceneMouseDoubleClick, Qt::RightButton, Qt::NoModifier, -1},
      {"release", QEvent::GraphicsSceneMouseRelease, Qt::LeftButton, Qt::NoModifier, -1},
  };
  for (const Case& c : cases) {
    // The spy is emptied for each case, so a count of 1 belongs to this event alone.
    spy.clear();
    QGraphicsSceneMouseEvent event(c.type);
    event.setButton(c.button);
    event.setButtons(c.button);
    event.setModifiers(c.modifiers);
    event.setScenePos(QPointF(100, 100));
    // Sending straight to the disc skips the scene's hit testing, so no view is needed and even a
    // hidden disc can be sent a click, as further down.
    scene.sendEvent(disc, &event);
    if (c.action < 0) {
      EXPECT_EQ(spy.count(), 0) << c.what;
      continue;
    }
    ASSERT_EQ(spy.count(), 1) << c.what;
    EXPECT_EQ(spy[0][0].value<SearchResultCallout::CallOutAction>(), c.action) << c.what;
    EXPECT_EQ(spy[0][1].toInt(), 7) << c.what;
  }

  // A hidden call-out that still gets a click reports -1.
  callout.hideCallout();
  spy.clear();
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  scene.sendEvent(disc, &press);
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy[0][1].toInt(), -1);
}

TEST(SearchResultCallout, LeavesTheSceneWhenDeleted) {
  QGraphicsScene scene;
  auto* callout = new SearchResultCallout(&scene);
  // The call-out and its disc count as two items; deleting the call-out must remove both.
  EXPECT_EQ(scene.items().size(), 2);
  delete callout;
  EXPECT_TRUE(scene.items().isEmpty());

  // The other order: a scene deleted first takes its call-outs with it.
  auto first = std::make_unique<QGraphicsScene>();
  QPointer<SearchResultCallout> owned = new SearchResultCallout(first.get());
  owned->setTarget(3, 10, 10, false, 1);
  // A scene deletes the items it still holds, and the QPointer turns null when that happens, so
  // the call-out must not be deleted by hand here.
  first.reset();
  EXPECT_TRUE(owned.isNull());
}

} // namespace
