/*
 * Feeds hand-built Qt events into a scene and checks which receiver gets them: an item, an
 * embedded widget, or the background handler passed to the scene's constructor. The fixture puts
 * an event filter on that handler, so what the scene forwards there is logged and answered before
 * the handler itself would see it. The filter's accept flag scripts the background's reply. Tests
 * then compare the logs with the expected split, and look at the state left on the event they
 * sent.
 */
#include <qzGlView/qz3DViewPrivateScene.h>

#include <QGestureEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsRectItem>
#include <QGraphicsSceneDragDropEvent>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTouchEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

/// What a target received: the event type and, for touch, the point ids.
struct Received {
  QEvent::Type type;
  std::vector<int> ids;
  // Ids compare in order, so a log matches only if the points were delivered in the expected
  // sequence too.
  bool operator==(const Received& other) const { return type == other.type && ids == other.ids; }
};

// Copies the type and ids out because the event is gone once delivery ends. An event that is not a
// touch leaves the id list empty.
Received record(QEvent* event) {
  Received received{event->type(), {}};
  if (auto* touch = dynamic_cast<QTouchEvent*>(event))
    for (const auto& point : touch->touchPoints()) received.ids.push_back(point.id());
  return received;
}

/// Stands where applications install their filters on the handler.
struct BackgroundFilter : QObject {
  // Returning true ends the delivery here, so the handler's own event() is not reached.
  bool eventFilter(QObject*, QEvent* event) override {
    log.push_back(record(event));
    // Only these openings are answered from the flag; later touch updates and ends keep whatever
    // accepted state they arrive with.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::TouchBegin) event->setAccepted(acceptAll);
    if (event->type() == QEvent::DragEnter) event->setAccepted(acceptAll);
    return true;
  }
  std::vector<Received> log;
  bool acceptAll = true;
};

struct TouchItem : QGraphicsRectItem {
  // Graphics items get no touch events unless they opt in.
  explicit TouchItem(const QRectF& rect) : QGraphicsRectItem(rect) { setAcceptTouchEvents(true); }
  bool sceneEvent(QEvent* event) override {
    // The cast covers begin, update and end alike; anything else keeps the normal rectangle item
    // behaviour.
    if (dynamic_cast<QTouchEvent*>(event)) {
      log.push_back(record(event));
      event->accept();
      return true;
    }
    return QGraphicsRectItem::sceneEvent(event);
  }
  std::vector<Received> log;
};

struct RoutingFixture : ::testing::Test {
  RoutingFixture() : scene(nullptr, &handler) {
    scene.setSceneRect(0, 0, 200, 200);
    handler.installEventFilter(&filter);
    device.setType(QTouchDevice::TouchScreen);
  }

  // Fills in just the id, the state and the scene position, so a test places a finger in scene
  // coordinates alone.
  static QTouchEvent::TouchPoint point(int id, Qt::TouchPointState state, QPointF at) {
    QTouchEvent::TouchPoint p(id);
    p.setState(state);
    p.setScenePos(at);
    return p;
  }
  void touch(QEvent::Type type, const QList<QTouchEvent::TouchPoint>& points) {
    // The event carries the union of its points' states: one moved and one pressed finger give
    // moved | pressed.
    Qt::TouchPointStates states;
    for (const auto& p : points) states |= p.state();
    QTouchEvent event(type, &device, Qt::NoModifier, states, points);
    // The scene must report touch events as handled even when the background refuses them, since
    // the refusal test uses this helper too.
    EXPECT_TRUE(scene.event(&event));
  }

  // Declared before the scene, which stores its address at construction, so the handler and its
  // filter outlive the scene on teardown.
  QObject handler;
  BackgroundFilter filter;
  qz::qz3DViewPrivateScene scene;
  QTouchDevice device;
};

// Both fingers land in one event, yet the background sees a begin with finger 1 alone, then an
// update with 1 and 2. The joint release likewise becomes an update with both ids, followed by an
// end that carries no points.
TEST_F(RoutingFixture, TwoBackgroundFingersMakeOneBeginUpdatesAndAnEmptyEnd) {
  const QPointF a(10, 10), b(20, 20);
  touch(QEvent::TouchBegin, {point(1, Qt::TouchPointPressed, a), point(2, Qt::TouchPointPressed, b)});
  touch(QEvent::TouchEnd, {point(1, Qt::TouchPointReleased, a), point(2, Qt::TouchPointReleased, b)});
  const std::vector<Received> expected{{QEvent::TouchBegin, {1}},
                                       {QEvent::TouchUpdate, {1, 2}},
                                       {QEvent::TouchUpdate, {1, 2}},
                                       {QEvent::TouchEnd, {}}};
  EXPECT_EQ(filter.log, expected);
}

TEST_F(RoutingFixture, ItemAndBackgroundFingersSplitAndHugeIdsStaySmall) {
  auto* item = new TouchItem(QRectF(100, 100, 50, 50));
  scene.addItem(item);
  // This is 16777217. Two fingers must still give two routes, so the route count may not depend on
  // the size of an id.
  const int bigId = (1 << 24) + 1;
  touch(QEvent::TouchBegin,
        {point(bigId, Qt::TouchPointPressed, QPointF(120, 120)), point(7, Qt::TouchPointPressed, QPointF(5, 5))});
  EXPECT_EQ(scene.getTouchRouteCount(), 2u);
  // Each target gets its own begin and update, holding just the finger that landed on it.
  EXPECT_EQ(item->log, (std::vector<Received>{{QEvent::TouchBegin, {bigId}}, {QEvent::TouchUpdate, {bigId}}}));
  EXPECT_EQ(filter.log, (std::vector<Received>{{QEvent::TouchBegin, {7}}, {QEvent::TouchUpdate, {7}}}));
}

// A refused begin leaves the finger without a target: the release produces neither an update nor
// an end, and the log stops at one entry.
TEST_F(RoutingFixture, UnacceptedPointsAreDropped) {
  filter.acceptAll = false;
  touch(QEvent::TouchBegin, {point(1, Qt::TouchPointPressed, QPointF(5, 5))});
  touch(QEvent::TouchEnd, {point(1, Qt::TouchPointReleased, QPointF(5, 5))});
  EXPECT_EQ(filter.log, (std::vector<Received>{{QEvent::TouchBegin, {1}}}));
}

TEST_F(RoutingFixture, KeyAcceptanceFlowsBack) {
  for (bool accept : {true, false}) {
    filter.acceptAll = accept;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    scene.event(&key);
    EXPECT_EQ(key.isAccepted(), accept);
  }
  // The log runs on across both rounds, one key press for each.
  EXPECT_EQ(filter.log.size(), 2u);
}

TEST_F(RoutingFixture, RefusedDragEnterIgnoresTheDrop) {
  filter.acceptAll = false;
  QMimeData mime;
  QGraphicsSceneDragDropEvent drag(QEvent::GraphicsSceneDragEnter);
  drag.setScenePos(QPointF(10, 10));
  drag.setMimeData(&mime);
  drag.setPossibleActions(Qt::CopyAction);
  // Starts as a copy so that the ignore action read afterwards must have been written by the
  // scene.
  drag.setDropAction(Qt::CopyAction);
  scene.event(&drag);
  EXPECT_EQ(drag.dropAction(), Qt::IgnoreAction);
  ASSERT_EQ(filter.log.size(), 1u);
  EXPECT_EQ(filter.log[0].type, QEvent::DragEnter);
}

TEST_F(RoutingFixture, GesturesAreForwardedAndAnsweredFalse) {
  QGestureEvent gesture(QList<QGesture*>{});
  // The filter answers true, but the scene still reports false to its caller.
  EXPECT_FALSE(scene.event(&gesture));
  ASSERT_EQ(filter.log.size(), 1u);
  EXPECT_EQ(filter.log[0].type, QEvent::Gesture);
}

TEST_F(RoutingFixture, ClicksOnEmbeddedWidgetsStayThereBackgroundInputGoesOn) {
  QGraphicsProxyWidget* proxy = scene.addWidget(new QWidget());
  proxy->setGeometry(QRectF(100, 100, 50, 50));
  auto send = [&](QEvent::Type type, QPointF at) {
    QGraphicsSceneMouseEvent event(type);
    event.setScenePos(at);
    event.setButton(Qt::LeftButton);
    // Buttons still held after the event: the left one on a press, none once it is released.
    event.setButtons(type == QEvent::GraphicsSceneMousePress ? Qt::LeftButton : Qt::NoButton);
    // As the view sends them.
    event.setAccepted(false);
    scene.event(&event);
  };
  // The point lies inside the proxy's square, which spans 100 to 150 both ways.
  send(QEvent::GraphicsSceneMousePress, QPointF(120, 120));
  send(QEvent::GraphicsSceneMouseRelease, QPointF(120, 120));
  EXPECT_TRUE(filter.log.empty());
  // Qt's hover handling takes moves over a proxy widget; a move elsewhere goes on.
  send(QEvent::GraphicsSceneMouseMove, QPointF(50, 50));
  send(QEvent::GraphicsSceneMousePress, QPointF(10, 10));
  ASSERT_EQ(filter.log.size(), 2u);
  EXPECT_EQ(filter.log[0].type, QEvent::MouseMove);
  EXPECT_EQ(filter.log[1].type, QEvent::MouseButtonPress);
}

} // namespace

TEST_F(RoutingFixture, AnItemDeletedMidTouchIsNoLongerATarget) {
  auto* item = new TouchItem(QRectF(100, 100, 50, 50));
  scene.addItem(item);
  const QPointF on(120, 120), off(5, 5);
  touch(QEvent::TouchBegin, {point(1, Qt::TouchPointPressed, on)});
  // The item's destructor takes it out of the scene while finger 1 is still down on it.
  delete item;
  // Qt reads a target's scene before sending to it, so a send to the freed
  // item shows as its warning (the read itself is in uninstrumented Qt).
  static int staleSends = 0;
  // Static because a lambda without captures, as the message handler requires, can still reach it;
  // reset here so a repeated run starts from zero.
  staleSends = 0;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (text.contains(QLatin1String("QGraphicsScene::sendEvent"))) ++staleSends;
  });
  // The finger still down on the deleted item moves, a second one lands.
  touch(QEvent::TouchUpdate, {point(1, Qt::TouchPointMoved, on), point(2, Qt::TouchPointPressed, off)});
  touch(QEvent::TouchEnd, {point(1, Qt::TouchPointReleased, on), point(2, Qt::TouchPointReleased, off)});
  qInstallMessageHandler(previous);
  EXPECT_EQ(staleSends, 0);
  // Finger 1 has lost its target and appears nowhere. Finger 2 goes through the full background
  // sequence on its own.
  EXPECT_EQ(filter.log, (std::vector<Received>{{QEvent::TouchBegin, {2}},
                                               {QEvent::TouchUpdate, {2}},
                                               {QEvent::TouchUpdate, {2}},
                                               {QEvent::TouchEnd, {}}}));
}
