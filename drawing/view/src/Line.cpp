/*
 * Keeps a segment and its two heads, paints them and reports bounds that cover them. The points
 * are stored in item coordinates around the centre of their span, while callers read and set them
 * in parent coordinates. Painting and bounds both derive each head from headFrame(), so a change
 * to a head's form must be made in drawArrowHead() and arrowHeadRect() alike. Setters announce
 * geometry changes before they store anything.
 */
#include <Drawing/Line.h>

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

#include <cmath>

namespace kv::drawing::view {

namespace {
// The highest type the setters accept; both switches below need a case for each type up to it.
constexpr int kLastHeadType = 5;

// The frame of one head: its point P, the unit direction d from the other
// point to P and the unit normal n of that segment (Qt's normal of Q -> P,
// (dy, -dx)); d and n are null when both points coincide.
struct HeadFrame {
  QPointF p;
  QPointF d;
  QPointF n;
};

// For p (10, 0) and q (0, 0), d is (1, 0) and n is (0, -1).
HeadFrame headFrame(const QPointF& p, const QPointF& q) {
  const QPointF delta = p - q;
  const qreal length = std::hypot(delta.x(), delta.y());
  // Avoids dividing by zero; with null d and n, an arrow head shrinks to its point.
  if (length == 0.0) return {p, {}, {}};
  const QPointF d = delta / length;
  return {p, d, QPointF(d.y(), -d.x())};
}

// Two points in arbitrary order can give a negative width or height; normalized() swaps the edges.
QRectF spanned(const QPointF& a, const QPointF& b) { return QRectF(a, b).normalized(); }
} // namespace

struct Line::Private {
  QPointF start{0, 0};
  QPointF end{0, 0};
  int arrowHeadStart = 0;
  int arrowHeadEnd = 0;
  int arrowHeadStartSize = 0;
  int arrowHeadEndSize = 0;
};

Line::Line() : d(std::make_unique<Private>()) {}
Line::~Line() = default;

QLineF Line::line() const { return QLineF(mapToParent(d->start), mapToParent(d->end)); }
int Line::arrowHeadStart() const { return d->arrowHeadStart; }
int Line::arrowHeadEnd() const { return d->arrowHeadEnd; }
int Line::arrowHeadStartSize() const { return d->arrowHeadStartSize; }
int Line::arrowHeadEndSize() const { return d->arrowHeadEndSize; }

void Line::setLine(const QLineF& line) {
  if (line == this->line()) return;
  // The heads' rectangles move with the points even when the size stays.
  prepareGeometryChange();
  const QRectF span = spanned(line.p1(), line.p2());
  // The position must be set before the points are mapped below, as mapFromParent() uses it. A
  // line from (0, 0) to (10, 4) puts the item at (5, 2) with size 10 by 4, and the stored points
  // become (-5, -2) and (5, 2).
  setPos(span.center());
  setSize(span.size());
  d->start = mapFromParent(line.p1());
  d->end = mapFromParent(line.p2());
  emit lineChanged();
  update();
}

// The heads' rectangles are part of the bounds: the scene hears of the
// change before it happens.
bool Line::changeHead(int& stored, int value, bool valid) {
  // False tells the setter to emit and repaint nothing, be the value refused or unchanged.
  if (!valid || stored == value) return false;
  prepareGeometryChange();
  stored = value;
  return true;
}

void Line::setArrowHeadStart(int type) {
  if (!changeHead(d->arrowHeadStart, type, type >= 0 && type <= kLastHeadType)) return;
  emit arrowHeadStartChanged();
  update();
}

void Line::setArrowHeadEnd(int type) {
  if (!changeHead(d->arrowHeadEnd, type, type >= 0 && type <= kLastHeadType)) return;
  emit arrowHeadEndChanged();
  update();
}

void Line::setArrowHeadStartSize(int size) {
  if (!changeHead(d->arrowHeadStartSize, size, size >= 0)) return;
  emit arrowHeadStartSizeChanged();
  update();
}

void Line::setArrowHeadEndSize(int size) {
  if (!changeHead(d->arrowHeadEndSize, size, size >= 0)) return;
  emit arrowHeadEndSizeChanged();
  update();
}

void Line::paintShape(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  painter->drawLine(QLineF(d->start, d->end));
  drawArrowHead(painter, false);
  drawArrowHead(painter, true);
}

void Line::drawArrowHead(QPainter* painter, bool start) const {
  // The frame points outward from the segment at either end, so one drawing code serves both
  // heads.
  const HeadFrame f = start ? headFrame(d->start, d->end) : headFrame(d->end, d->start);
  const int type = start ? d->arrowHeadStart : d->arrowHeadEnd;
  const qreal s = start ? d->arrowHeadStartSize : d->arrowHeadEndSize;
  const QColor color = painter->pen().color();
  const QPointF back = f.p - f.d * s;
  switch (type) {
  case 1: {
    // With P at (10, 0), d (1, 0) and size 4, back is (6, 0) and the wings end at (6, -3) and (6,
    // 3); the closed arrow's end at (6, -2) and (6, 2).
    const QPointF points[] = {back + 0.75 * f.n * s, f.p, back - 0.75 * f.n * s};
    painter->drawPolyline(points, 3);
    return;
  }
  case 2: {
    const QBrush brush = painter->brush();
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    const QPointF points[] = {back + 0.5 * f.n * s, f.p, back - 0.5 * f.n * s};
    painter->drawPolygon(points, 3, Qt::OddEvenFill);
    painter->setBrush(brush);
    return;
  }
  case 3: {
    const QBrush brush = painter->brush();
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    painter->drawEllipse(QRectF(f.p.x() - s / 2, f.p.y() - s / 2, s, s));
    painter->setBrush(brush);
    return;
  }
  case 4:
  case 5: {
    if (s <= 0) return;
    const QBrush brush = painter->brush();
    const QTransform transform = painter->transform();
    // Moving the origin to the point first makes the rotation turn the square about that point.
    // The diamond is the same square turned by a further 45 degrees.
    painter->translate(f.p);
    painter->rotate(qRadiansToDegrees(std::atan2(f.d.y(), f.d.x()) + (type == 5 ? M_PI / 4 : 0.0)));
    painter->setBrush(QBrush(color, Qt::SolidPattern));
    painter->drawRect(QRectF(-s / 2, -s / 2, s, s));
    // The old transform comes back because the other head and the active frame are drawn with the
    // same painter.
    painter->setTransform(transform);
    painter->setBrush(brush);
    return;
  }
  default:
    return;
  }
}

QRectF Line::arrowHeadRect(bool start) const {
  const HeadFrame f = start ? headFrame(d->start, d->end) : headFrame(d->end, d->start);
  const int type = start ? d->arrowHeadStart : d->arrowHeadEnd;
  const qreal s = start ? d->arrowHeadStartSize : d->arrowHeadEndSize;
  const QPointF back = f.p - f.d * s;
  switch (type) {
  case 0:
    // An empty rectangle adds nothing when united with the others.
    return QRectF(f.p, QSizeF(0, 0));
  case 1:
  case 2: {
    const qreal wing = type == 1 ? 0.75 : 0.5;
    return spanned(f.p, back + wing * f.n * s) | spanned(f.p, back - wing * f.n * s);
  }
  case 3:
    return QRectF(f.p.x() - s / 2, f.p.y() - s / 2, s, s);
  case 4:
    // Reaches s from the point along d and n, where the drawn square reaches s / 2, so it covers
    // the square at any angle.
    return spanned(f.p - (f.d + f.n) * s, f.p + (f.d + f.n) * s) | spanned(f.p - (f.d - f.n) * s, f.p + (f.d - f.n) * s);
  case 5: {
    // Half the square's diagonal, about 2.83 for size 4; the diamond's corners lie that far from
    // the point along d and n.
    const qreal h = std::sqrt(2.0) * s / 2;
    return spanned(f.p - f.d * h, f.p + f.d * h) | spanned(f.p + f.n * h, f.p - f.n * h);
  }
  default:
    return QRectF(0, 0, 0, 0);
  }
}

QRectF Line::boundingRect() const { return rect() | arrowHeadRect(false) | arrowHeadRect(true); }

} // namespace kv::drawing::view
