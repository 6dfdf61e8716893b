// Creation gestures: what each prototype makes of a gesture's points, and
// the rubber surface turning real mouse events on a view into those points.
#include <Drawing/RubberSurface.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QSignalSpy>

#include <memory>

namespace kv::drawing::controller {
namespace {

QVariantMap definitionOf(const QString& type, const QList<QPointF>& points) {
  // Callers pass a type that create() knows, since the result is used without a null test.
  const auto prototype = RubberSurface::Prototype::create(type);
  return prototype->definition(points).toMap();
}

// Builds a list of doubles, the form in which a definition holds its coordinates.
QVariantList numbers(std::initializer_list<double> values) {
  QVariantList list;
  for (double value : values) list.append(value);
  return list;
}

// The type name has to match exactly, case included: "Rectangle" has a prototype, "rectangle" has
// none.
TEST(CreationPrototypes, OnlyDrawableTypesHaveOne) {
  for (const char* type : {"Rectangle", "Ellipse", "Line", "Text", "FreeForm"})
    EXPECT_NE(RubberSurface::Prototype::create(QString::fromLatin1(type)), nullptr) << type;
  for (const char* type : {"Image", "rectangle", "", "Circle"})
    EXPECT_EQ(RubberSurface::Prototype::create(QString::fromLatin1(type)), nullptr) << type;
}

TEST(CreationPrototypes, CoincidingPointsMakeNothingButAText) {
  // The points are 1e-13 apart on each axis, within the 1e-12 limit of samePoint(), so they count
  // as one although their coordinates are not equal.
  const QList<QPointF> same{{5, 5}, {5 + 1e-13, 5 - 1e-13}};
  for (const char* type : {"Rectangle", "Ellipse", "Line"}) {
    const auto prototype = RubberSurface::Prototype::create(QString::fromLatin1(type));
    // Completion for these types counts points and ignores where they lie, so a gesture can be
    // complete and still have no definition.
    EXPECT_TRUE(prototype->isComplete(same)) << type;
    EXPECT_FALSE(prototype->definition(same).isValid()) << type;
    // Just beyond the fuzzy limit the points differ.
    EXPECT_TRUE(prototype->definition({{5, 5}, {5 + 1e-9, 5}}).isValid()) << type;
  }
  // A text accepts coinciding points because a plain click places one; with no drag to measure, it
  // takes kClickWidth.
  const QVariantMap text = definitionOf("Text", same);
  EXPECT_EQ(text.value("type").toString(), "Text");
  EXPECT_FLOAT_EQ(text.value("width").toFloat(), 256.0f);
}

TEST(CreationPrototypes, DefinitionsKeepTheDragAsGiven) {
  struct Case {
    const char* type;
    QList<QPointF> points;
    const char* key;
    QVariant expected;
  };
  // A "rect" holds x, y, width and height, so (10, 10) to (0, 0) stores 0 - 10 = -10 for both
  // extents, while a "line" holds its two end points. The text's width is the absolute difference
  // |40 - 100| = 60, and its vertical drag is not used.
  const Case cases[] = {
      // Dragged up and left: not normalised.
      {"Rectangle", {{10, 10}, {0, 0}}, "rect", numbers({10, 10, -10, -10})},
      {"Ellipse", {{1, 2}, {4, 8}}, "rect", numbers({1, 2, 3, 6})},
      {"Line", {{4, 8}, {1, 2}}, "line", numbers({4, 8, 1, 2})},
      // Placed at the first point even when dragged to the left.
      {"Text", {{100, 7}, {40, 90}}, "pos", numbers({100, 7})},
      {"Text", {{100, 7}, {40, 90}}, "width", QVariant::fromValue(60.0f)},
      // The closing point is dropped.
      {"FreeForm", {{0, 0}, {100, 0}, {100, 100}, {5, 5}}, "polygon", numbers({0, 0, 100, 0, 100, 100})},
  };
  for (const Case& c : cases) {
    const QVariantMap map = definitionOf(c.type, c.points);
    EXPECT_EQ(map.value("type").toString(), c.type);
    // Coordinate lists are compared number by number so that a failure names the index; the text's
    // width is a single float and takes the other branch.
    if (c.expected.type() == QVariant::List) {
      const QVariantList got = map.value(c.key).toList();
      const QVariantList want = c.expected.toList();
      ASSERT_EQ(got.size(), want.size()) << c.type << " " << c.key;
      for (int i = 0; i < got.size(); ++i)
        EXPECT_DOUBLE_EQ(got[i].toDouble(), want[i].toDouble()) << c.type << " " << c.key << " " << i;
    } else {
      EXPECT_FLOAT_EQ(map.value(c.key).toFloat(), c.expected.toFloat()) << c.type << " " << c.key;
    }
  }
}

// Closing takes at least three points, with the last less than 20 from the first in Manhattan
// distance.
TEST(CreationPrototypes, FreeFormClosesOnlyNearItsStart) {
  const auto freeForm = RubberSurface::Prototype::create("FreeForm");
  struct Case {
    QList<QPointF> points;
    bool complete;
  };
  // The point (-19, 0.5) is 19 + 0.5 = 19.5 away, which shows that the distance uses absolute
  // values. In the last case (30, 0) is 30 from the start, so the polygon stays open.
  const Case cases[] = {
      {{{0, 0}, {0, 0}}, false},                       // two points never
      {{{0, 0}, {50, 50}, {10, 9.999}}, true},         // Manhattan 19.999
      {{{0, 0}, {50, 50}, {10, 10}}, false},           // exactly 20
      {{{0, 0}, {50, 50}, {-19, 0.5}}, true},
      {{{0, 0}, {50, 50}, {60, 0}, {30, 0}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(freeForm->isComplete(c.points), c.complete) << c.points.size();
  // The other types need exactly two points: one is too few, and a third makes the gesture
  // incomplete again.
  for (const char* type : {"Rectangle", "Ellipse", "Line", "Text"}) {
    const auto prototype = RubberSurface::Prototype::create(QString::fromLatin1(type));
    EXPECT_FALSE(prototype->isComplete({{0, 0}})) << type;
    EXPECT_FALSE(prototype->isComplete({{0, 0}, {1, 1}, {2, 2}})) << type;
  }
}

// A surface over a view of exactly its size, driven by mouse events on the
// viewport as a user would.
class RubberSurfaceOnView : public ::testing::Test {
protected:
  void SetUp() override {
    // Scene, surface and view share one size, so the view needs no scaling or scrolling and one
    // pixel is one scene unit.
    scene.setSceneRect(0, 0, 400, 300);
    surface = new RubberSurface();
    scene.addItem(surface);
    // Until this call the bounding rectangle is empty, and mouse events on the view would find no
    // item to go to.
    surface->setRect(QRectF(0, 0, 400, 300));
    // A frame or scroll bars would take pixels from the viewport, which would then be smaller than
    // the surface.
    view.setFrameShape(QFrame::NoFrame);
    view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view.resize(400, 300);
    view.show();
  }

  // `button` is the one whose state changed, `held` the set that is down after the event; a move
  // therefore passes NoButton as `button`. The event is sent synchronously, so the surface has
  // handled it on return.
  void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
  }
  void press(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    mouse(QEvent::MouseButtonPress, at, button, button);
  }
  void release(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    // The released button is no longer among the held ones.
    mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
  }
  QPointF inScene(QPoint at) const { return view.mapToScene(at); }

  QGraphicsScene scene;
  // Declared after the scene so that it is destroyed before it.
  QGraphicsView view{&scene};
  RubberSurface* surface = nullptr;  // the scene owns it
};

TEST_F(RubberSurfaceOnView, ClickMakesAOneUnitShape) {
  const auto rectangle = RubberSurface::Prototype::create("Rectangle");
  surface->setPrototype(rectangle.get());
  ASSERT_TRUE(surface->isVisible());
  QSignalSpy created(surface, &RubberSurface::newPrimitive);
  // The press records p - (1, 1) and p, and the release writes p over the second point again,
  // which leaves an extent of 1 by 1.
  press({50, 60});
  release({50, 60});
  const QPointF p = inScene({50, 60});
  EXPECT_EQ(surface->points(), (QList<QPointF>{p - QPointF(1, 1), p}));
  ASSERT_EQ(created.size(), 1);
  const QVariantList rect = created[0][0].toMap().value("rect").toList();
  ASSERT_EQ(rect.size(), 4);
  EXPECT_DOUBLE_EQ(rect[2].toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(rect[3].toDouble(), 1.0);
}

TEST_F(RubberSurfaceOnView, DragFollowsTheLeftButtonOnly) {
  const auto line = RubberSurface::Prototype::create("Line");
  surface->setPrototype(line.get());
  QSignalSpy created(surface, &RubberSurface::newPrimitive);
  press({10, 10});
  mouse(QEvent::MouseMove, {100, 100}, Qt::NoButton, Qt::LeftButton);
  // This move and the next leave the last point at (100, 100): the first lacks the left button,
  // the second has another one held besides it.
  mouse(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::RightButton);
  mouse(QEvent::MouseMove, {250, 250}, Qt::NoButton, Qt::LeftButton | Qt::RightButton);
  EXPECT_EQ(surface->points().last(), inScene({100, 100}));
  press({30, 30}, Qt::RightButton);  // not taken: no point added
  EXPECT_EQ(surface->points().size(), 2);
  // The release sets the last point itself, so the line ends here although the moves just before
  // it were ignored.
  release({120, 80});
  ASSERT_EQ(created.size(), 1);
  const QVariantList got = created[0][0].toMap().value("line").toList();
  const QPointF start = inScene({10, 10}) - QPointF(1, 1), end = inScene({120, 80});
  EXPECT_EQ(got, numbers({start.x(), start.y(), end.x(), end.y()}));
}

TEST_F(RubberSurfaceOnView, FreeFormTakesOnePointPerPress) {
  const auto freeForm = RubberSurface::Prototype::create("FreeForm");
  surface->setPrototype(freeForm.get());
  QSignalSpy created(surface, &RubberSurface::newPrimitive);
  // The gesture starts at (99, 99), one unit off the first press. The second corner is 101 + 1 =
  // 102 away from it and the third 101 + 101 = 202, so these releases do not close the polygon.
  for (QPoint at : {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)}) {
    press(at);
    release(at);
  }
  EXPECT_EQ(created.size(), 0);
  // Now the distance to the start is 6 + 5 = 11, below 20, so this release completes the polygon.
  press({105, 104});
  release({105, 104});
  // Five points were recorded; the four that are kept give two numbers each, 8 in all.
  ASSERT_EQ(created.size(), 1);
  // The start point one unit off, the three corners; the closing point dropped.
  EXPECT_EQ(created[0][0].toMap().value("polygon").toList().size(), 8);
}

// Reaches the handlers straight: a hidden item gets no events from a view.
struct SurfaceProbe : RubberSurface {
  using RubberSurface::mouseMoveEvent;
  using RubberSurface::mousePressEvent;
  using RubberSurface::mouseReleaseEvent;
};

TEST(RubberSurfaceWithoutPrototype, TakesAndRecordsNothing) {
  SurfaceProbe surface;
  EXPECT_FALSE(surface.isVisible());
  QSignalSpy created(&surface, &RubberSurface::newPrimitive);
  const auto rectangle = RubberSurface::Prototype::create("Rectangle");
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons held) {
    // A new event counts as accepted, so a false result shows that the handler called ignore().
    QGraphicsSceneMouseEvent event(type);
    event.setButton(Qt::LeftButton);
    event.setButtons(held);
    event.setPos(at);
    if (type == QEvent::GraphicsSceneMousePress) surface.mousePressEvent(&event);
    else if (type == QEvent::GraphicsSceneMouseMove) surface.mouseMoveEvent(&event);
    else surface.mouseReleaseEvent(&event);
    return event.isAccepted();
  };
  // With a prototype set the same press is accepted, so the refusals further down come from the
  // missing prototype and not from the way the events are built.
  surface.setPrototype(rectangle.get());
  EXPECT_TRUE(surface.isVisible());
  EXPECT_TRUE(send(QEvent::GraphicsSceneMousePress, {20, 20}, Qt::LeftButton));
  // Abandoned mid-gesture: the points stay, nothing more is taken.
  surface.setPrototype(nullptr);
  EXPECT_FALSE(surface.isVisible());
  // Taken after the prototype is gone, so the later comparison shows that the three refused events
  // changed no point.
  const QList<QPointF> before = surface.points();
  EXPECT_FALSE(send(QEvent::GraphicsSceneMousePress, {70, 70}, Qt::LeftButton));
  EXPECT_FALSE(send(QEvent::GraphicsSceneMouseMove, {80, 80}, Qt::LeftButton));
  EXPECT_FALSE(send(QEvent::GraphicsSceneMouseRelease, {80, 80}, Qt::NoButton));
  EXPECT_EQ(surface.points(), before);
  EXPECT_EQ(created.size(), 0);
}

TEST_F(RubberSurfaceOnView, CoincidingGestureEndsWithoutPrimitive) {
  const auto ellipse = RubberSurface::Prototype::create("Ellipse");
  surface->setPrototype(ellipse.get());
  QSignalSpy created(surface, &RubberSurface::newPrimitive);
  // The start is recorded as (49, 49), where the release then puts the second point. Two points
  // make the ellipse complete, but samePoint() leaves it without a definition.
  press({50, 50});
  mouse(QEvent::MouseMove, {49, 49}, Qt::NoButton, Qt::LeftButton);
  release({49, 49});  // back onto the start point, p - (1, 1)
  EXPECT_EQ(created.size(), 0);
  // The gesture ended: the next press starts a new one.
  press({80, 80});
  // A gesture still open would have appended a third point; two show that the list was cleared and
  // started afresh.
  EXPECT_EQ(surface->points().size(), 2);
  release({90, 90});
  EXPECT_EQ(created.size(), 1);
}

} // namespace
} // namespace kv::drawing::controller
