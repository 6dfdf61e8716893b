/*
 * Builds the region of a view that call-outs must keep out of and finds the nearest point on its
 * edge. rebuild() unites a band along the view's border with a margin around each widget, keeps
 * the polygon and stores its outline as segments clipped to the view. contains() reads the polygon
 * and nearestEdgePoint() the segments, so both answer for the last rebuild().
 */
#include <LumerisPlugin/CalloutArea.h>

#include <Wm4/IntrSegment2Box2.h>
#include <Wm4/Math.h>

#include <cmath>
#include <limits>

namespace kv::client {

namespace {

constexpr double kInside = 16.0;
constexpr double kOutside = 20.0;
constexpr double kClosing = 1e-12;

bool SamePoint(const QPointF& a, const QPointF& b) {
  return std::fabs(a.x() - b.x()) <= kClosing && std::fabs(a.y() - b.y()) <= kClosing;
}

} // namespace

void CalloutArea::rebuild(double width, double height, const std::vector<QRectF>& widgets) {
  const double band = kInside + kOutside;
  QPolygonF area = QPolygonF(QRectF(-kOutside, 0, band, height))
                       .united(QPolygonF(QRectF(width - kInside, 0, band, height)))
                       .united(QPolygonF(QRectF(0, -kOutside, width, band)))
                       .united(QPolygonF(QRectF(0, height - kInside, width, band)));
  // Widget margins are cut to this part, which the bands leave free. In a view 800 wide it spans x
  // from 16 to 784: a widget from 20 to 120 grows to 4 to 136, is cut to 16 to 136, then joined to
  // the left band.
  const QRectF inner(kInside, kInside, width - 2 * kInside, height - 2 * kInside);
  for (const QRectF& widget : widgets) {
    // The negated tests skip NaN sizes too.
    if (!(widget.width() > 0) || !(widget.height() > 0)) continue;
    QRectF grown = widget.adjusted(-kInside, -kInside, kInside, kInside).intersected(inner);
    if (grown.isEmpty()) continue;
    // Joined to the outer band where it reaches the inner border, so that
    // no call-out is squeezed in between.
    if (grown.left() == inner.left()) grown.setLeft(-kOutside);
    if (grown.right() == inner.right()) grown.setRight(width + kOutside);
    if (grown.top() == inner.top()) grown.setTop(-kOutside);
    if (grown.bottom() == inner.bottom()) grown.setBottom(height + kOutside);
    area = area.united(QPolygonF(grown));
  }
  mPolygon = area;

  mSegments.clear();
  const Wm4::Box2<double> view(Wm4::Vector2<double>(width / 2, height / 2),
                               Wm4::Vector2<double>::UNIT_X, Wm4::Vector2<double>::UNIT_Y,
                               width / 2, height / 2);
  int first = 0;
  for (int i = 0; i + 1 < area.size(); ++i) {
    // A sub-polygon ends at its first point again; the step to the next
    // sub-polygon's start is no edge.
    if (i > first && SamePoint(area[i], area[first])) {
      first = i + 1;
      continue;
    }
    const Wm4::Vector2<double> from(area[i].x(), area[i].y());
    const Wm4::Vector2<double> to(area[i + 1].x(), area[i + 1].y());
    Wm4::Vector2<double> direction = to - from;
    const double length = direction.Length();
    if (length <= Wm4::Math<double>::ZERO_TOLERANCE) continue;
    direction = direction / length;
    const Wm4::Segment2<double> edge((from + to) * 0.5, direction, length / 2);
    Wm4::IntrSegment2Box2<double> clip(edge, view, true);
    // Drops edges outside the view and those touching it in a single point, so the segments hold
    // only points of the view.
    if (!clip.Find() || clip.GetQuantity() != 2) continue;
    const Wm4::Vector2<double>& p0 = clip.GetPoint(0);
    const Wm4::Vector2<double> d = clip.GetPoint(1) - p0;
    mSegments.push_back(
        {float(p0[0]), float(p0[1]), float(d[0]), float(d[1]), float(d.SquaredLength())});
  }
}

bool CalloutArea::contains(const QPointF& point) const {
  // The free middle lies within both the outer and the inner outline; the odd-even rule counts two
  // crossings and leaves it out.
  return mPolygon.containsPoint(point, Qt::OddEvenFill);
}

QPointF CalloutArea::nearestEdgePoint(const QPointF& point) const {
  // Without segments the point comes back unchanged.
  QPointF nearest = point;
  float best = std::numeric_limits<float>::infinity();
  const float px = float(point.x());
  const float py = float(point.y());
  for (const Segment& s : mSegments) {
    // The fraction of the segment nearest to the point, held to 0 to 1 below so that the foot
    // stays between the ends.
    float t =
        s.squaredLength > 0 ? (s.dx * (px - s.x0) + s.dy * (py - s.y0)) / s.squaredLength : 0.0f;
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float cx = s.x0 + s.dx * t;
    const float cy = s.y0 + s.dy * t;
    const float distance = (cx - px) * (cx - px) + (cy - py) * (cy - py);
    if (distance < best) {
      best = distance;
      nearest = QPointF(cx, cy);
    }
  }
  return nearest;
}

} // namespace kv::client
