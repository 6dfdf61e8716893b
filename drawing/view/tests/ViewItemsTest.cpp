/*
 * Checks the geometry, painted pixels, signals and mouse handling of the shape items and the
 * corner handle, mostly on a real QGraphicsScene. The pixel tests draw a scene into an image and
 * then compare single pixels, whole images or the extent of what was painted. A scene deletes the
 * items it still holds, so a test that adds an item it owns itself must remove it again before the
 * end. The handle test instead leaves its heap items to the scene.
 */
#include <Drawing/CornerGrabber.h>
#include <Drawing/DrawingVersion.h>
#include <Drawing/Ellipse.h>
#include <Drawing/FreeForm.h>
#include <Drawing/Line.h>
#include <Drawing/Rectangle.h>

#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsSceneWheelEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace kv::drawing::view;

namespace {

/// The scene drawn into an image of `size` under a zoom, the scene's origin
/// at `origin` pixels, on white.
QImage render(QGraphicsScene& scene, QSize size, qreal zoom, QPointF origin = {}) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  // The visible part of the scene in scene units. With origin (10, 20) at zoom 1 it starts at
  // (-10, -20), so scene point (0, 0) lands on pixel (10, 20); at zoom 2 an image of 120 x 40
  // would show 60 x 20 units.
  const QRectF source(-origin / zoom, QSizeF(size) / zoom);
  scene.render(&painter, QRectF(QPointF(), QSizeF(size)), source, Qt::IgnoreAspectRatio);
  return image;
}

/// The smallest rectangle holding every pixel that is not white.
QRect ink(const QImage& image) {
  // Starts null, and uniting a null rectangle with another gives the other, so the first painted
  // pixel sets the box. An all-white image returns an empty rectangle.
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
  return box;
}

std::unique_ptr<Line> horizontalLine(int endType, int endSize) {
  auto line = std::make_unique<Line>();
  line->setLine(QLineF(0, 0, 100, 0));
  line->setBorder(QPen(QColor(200, 0, 0), 2));
  line->setArrowHeadEnd(endType);
  line->setArrowHeadEndSize(endSize);
  return line;
}

} // namespace

TEST(ViewItems, ClosedArrowHeadGeometry) {
  auto line = horizontalLine(2, 20);
  EXPECT_EQ(line->line(), QLineF(0, 0, 100, 0));
  // The item sits at the middle of its line, so its local x runs from -50 to 50. The bounds below
  // are therefore mapped to the parent before they are compared.
  EXPECT_EQ(line->pos(), QPointF(50, 0));
  // The triangle (80, -10), (100, 0), (80, 10) with the segment.
  EXPECT_EQ(line->mapRectToParent(line->boundingRect()), QRectF(0, -10, 100, 20));

  QGraphicsScene scene;
  scene.addItem(line.get());
  const QImage image = render(scene, QSize(120, 40), 1.0, QPointF(10, 20));
  // At x = 94 the triangle reaches 3 above and below the axis, while the stroke of width 2 ends at
  // y = 1. The pixel row from 1 to 2 can thus only be coloured by the head's fill.
  EXPECT_EQ(image.pixel(10 + 94, 20 + 1), qRgb(200, 0, 0)) << "inside the triangle, filled";
  // At x = 85 the triangle reaches 7.5 from the axis, so y = 9 is outside it though still within
  // the item's bounds.
  EXPECT_EQ(image.pixel(10 + 85, 20 + 9), qRgb(255, 255, 255)) << "outside the triangle";
  scene.removeItem(line.get());
}

TEST(ViewItems, EmptyHeadsDrawNothing) {
  QGraphicsScene scene;
  auto plain = horizontalLine(0, 0);
  scene.addItem(plain.get());
  // The line without a head is the yardstick. The images must be equal pixel for pixel, so even a
  // dot left by a head of size 0 fails.
  const QImage without = render(scene, QSize(120, 40), 1.0, QPointF(10, 20));
  scene.removeItem(plain.get());
  for (int type : {4, 5}) {
    auto line = horizontalLine(type, 0);
    scene.addItem(line.get());
    EXPECT_EQ(render(scene, QSize(120, 40), 1.0, QPointF(10, 20)), without) << type;
    scene.removeItem(line.get());
  }
  // A square of some size does show, and turns with the line.
  auto square = horizontalLine(4, 10);
  // The head reaches its size, 10, in every direction from the end point (100, 0), so the bounds
  // grow to x = 110 and to 10 on either side of the axis.
  EXPECT_EQ(square->mapRectToParent(square->boundingRect()), QRectF(0, -10, 110, 20));
}

TEST(ViewItems, SettersRefuseAndSignalOnlyChanges) {
  Rectangle rectangle;
  QSignalSpy border(&rectangle, &Shape::borderChanged);
  QSignalSpy size(&rectangle, &Shape::sizeChanged);
  QSignalSpy rect(&rectangle, &Shape::rectChanged);
  // Qt draws a solid pen of width 0 as a hairline one pixel wide at any zoom. The shape stores it
  // as no pen instead, and that counts as one change.
  rectangle.setBorder(QPen(Qt::red, 0));
  EXPECT_EQ(rectangle.border().style(), Qt::NoPen);
  EXPECT_EQ(border.count(), 1);
  // The caller's cap and join styles don't survive: a border comes back with flat caps and mitred
  // joins.
  rectangle.setBorder(QPen(Qt::red, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  EXPECT_EQ(rectangle.border().capStyle(), Qt::FlatCap);
  EXPECT_EQ(rectangle.border().joinStyle(), Qt::MiterJoin);
  EXPECT_FALSE(rectangle.border().isCosmetic());

  // Takes the rectangle in the parent's coordinates, but `rect()` returns it around the item's
  // centre. The centre is (10 + 20 / 2, 10 + 40 / 2) = (20, 30), which leaves (-10, -20, 20, 40).
  rectangle.setRect(QRectF(10, 10, 20, 40));
  EXPECT_EQ(rectangle.center(), QPointF(20, 30));
  EXPECT_EQ(rectangle.rect(), QRectF(-10, -20, 20, 40));
  const int sizes = size.count();
  const int rects = rect.count();
  // The width differs from 20 by about 2e-13, a rounding error rather than a new size, so neither
  // signal may fire. The counts taken just before leave out the signals of `setRect`.
  rectangle.setSize(QSizeF(20 * (1 + 1e-14), 40));
  EXPECT_EQ(size.count(), sizes);
  EXPECT_EQ(rect.count(), rects);

  Line line;
  QSignalSpy start(&line, &Line::arrowHeadStartChanged);
  QSignalSpy endSize(&line, &Line::arrowHeadEndSizeChanged);
  // Both values are out of range and must be dropped without a signal, leaving the old value in
  // place.
  line.setArrowHeadStart(6);
  line.setArrowHeadEndSize(-1);
  EXPECT_EQ(start.count() + endSize.count(), 0);
  EXPECT_EQ(line.arrowHeadStart(), 0);
}

TEST(ViewItems, FreeFormBoundsFollowItsPolygon) {
  QGraphicsScene scene;
  FreeForm freeForm;
  scene.addItem(&freeForm);
  freeForm.setFill(QBrush(Qt::blue));
  freeForm.setPolygon(QPolygonF() << QPointF(0, 0) << QPointF(10, 0) << QPointF(10, 10));
  EXPECT_EQ(scene.items(QPointF(9, 2)).size(), 1);
  // The item is already in the scene, which finds items by their bounds. If the scene weren't told
  // of the new bounds, the lookups below could still hit the old place or miss the new one.
  freeForm.setPolygon(QPolygonF() << QPointF(50, 50) << QPointF(60, 50) << QPointF(60, 60));
  EXPECT_TRUE(scene.items(QPointF(9, 2)).isEmpty());
  EXPECT_EQ(scene.items(QPointF(59, 52)).size(), 1);
  scene.removeItem(&freeForm);
}

TEST(ViewItems, HandleKeepsItsPixelSizeAtEveryZoom) {
  QGraphicsScene scene;
  auto* parent = new Rectangle;
  scene.addItem(parent);
  auto* handle = new CornerGrabber(parent, 2);
  handle->setPos(20, 20);
  // The box runs from -5 to 3 around the handle's position, so it isn't centred on it.
  EXPECT_EQ(handle->boundingRect(), QRectF(-5, -5, 8, 8));

  QGraphicsView view(&scene);
  view.setSceneRect(0, 0, 50, 50);
  QSize inks[2];
  for (int zoom : {1, 2}) {
    view.setTransform(QTransform::fromScale(zoom, zoom));
    // An item that scaled with the view would measure 16 x 16 at zoom 2.
    EXPECT_EQ(handle->deviceTransform(view.viewportTransform()).mapRect(handle->boundingRect()).size(), QSizeF(8, 8));
    QImage image(200, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The same 50 x 50 units fill 50 pixels at zoom 1 and 100 at zoom 2. `ink` measures the whole
    // image, so the check relies on the parent, which is given no size, painting nothing.
    scene.render(&painter, QRectF(0, 0, 50.0 * zoom, 50.0 * zoom), QRectF(0, 0, 50, 50));
    painter.end();
    inks[zoom - 1] = ink(image).size();
  }
  EXPECT_GE(inks[0].width(), 8);
  EXPECT_EQ(inks[0], inks[1]);
  EXPECT_LE(inks[0].width(), 9); // 8 pixels and the outline's last column
}

TEST(ViewItems, DragOfASelectedShapeAndWheelPassThrough) {
  QGraphicsScene scene;
  Ellipse ellipse;
  ellipse.setRect(QRectF(0, 0, 20, 20));
  // Without ItemSendsGeometryChanges Qt doesn't report position changes to the item.
  ellipse.setFlags(QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsMovable |
                   QGraphicsItem::ItemSendsGeometryChanges);
  scene.addItem(&ellipse);
  QStringList log;
  QObject::connect(&ellipse, &Shape::moveStart, [&] { log << "start"; });
  QObject::connect(&ellipse, &Shape::moved, [&] { log << "moved"; });
  QObject::connect(&ellipse, &Shape::moveEnd, [&] { log << "end"; });

  ellipse.setCenter(QPointF(11, 11)); // not dragged: no moved()
  QGraphicsSceneMouseEvent press(QEvent::GraphicsSceneMousePress);
  press.setButton(Qt::LeftButton);
  press.setButtons(Qt::LeftButton);
  press.setScenePos(QPointF(11, 11));
  press.setButtonDownScenePos(Qt::LeftButton, QPointF(11, 11));
  scene.sendEvent(&ellipse, &press);
  // Stands in for the mouse move. Of the three `setCenter` calls only this one falls between press
  // and release, so "moved" is logged once.
  ellipse.setCenter(QPointF(15, 15));
  QGraphicsSceneMouseEvent release(QEvent::GraphicsSceneMouseRelease);
  release.setButton(Qt::LeftButton);
  release.setScenePos(QPointF(15, 15));
  scene.sendEvent(&ellipse, &release);
  ellipse.setCenter(QPointF(16, 16));
  EXPECT_EQ(log, (QStringList{"start", "moved", "end"}));

  // A drag whose item loses its selection before the release still ends.
  log.clear();
  scene.sendEvent(&ellipse, &press);
  ellipse.setSelected(false);
  scene.sendEvent(&ellipse, &release);
  // A drag still held open after the release would log "moved" here.
  ellipse.setCenter(QPointF(20, 20));
  EXPECT_EQ(log, (QStringList{"start", "end"}));

  QGraphicsSceneWheelEvent wheel(QEvent::GraphicsSceneWheel);
  wheel.setDelta(120);
  // Accepted beforehand, so the check passes only if the event gets ignored on the way. An ignored
  // wheel event goes on to whatever lies beneath the shape.
  wheel.accept();
  scene.sendEvent(&ellipse, &wheel);
  EXPECT_FALSE(wheel.isAccepted());
  scene.removeItem(&ellipse);
}

TEST(ViewItems, VersionRecord) {
  // The four expectations spell out parts of one version number and have to change together.
  EXPECT_STREQ(Drawing::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
  EXPECT_STREQ(Drawing::Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(Drawing::Version::GetDescStringMajorMinorRelease(), "3.2.18");
  EXPECT_EQ(Drawing::Version::GetRevision(), 237u);
}
