#pragma once

#include <Wm4/Box3.h>
#include <Wm4/Vector2.h>
#include <Wm4/Vector3.h>
#include <Wm4/Vector4.h>

#include <cmath>
#include <cstdint>
#include <limits>

/// What the 3D and the 2D box share: N float minima followed by N float
/// maxima, and the operations that read every axis alike. Box is the
/// concrete class (the operations return it), Point its corner type.
///
/// The empty box holds minima +infinity and maxima -infinity, so that a union
/// with it or an expansion of it needs no special case. A bound is replaced
/// only when the other value lies strictly beyond it: a NaN coordinate of the
/// other operand leaves the bound as it is (written as selects, which
/// compile to the processor's min and max). Nothing is validated or reported;
/// every operation is a handful of float comparisons, meant to be inlined
/// into builders and traversals that call it per primitive and per node.
/// Plain values: any thread may use its own boxes.
template <typename Box, typename Point, int N> class qzBBoxBase {
public:
  const Point& getMinPoint() const { return minPoint; }
  const Point& getMaxPoint() const { return maxPoint; }

  /// Minimum above maximum on at least one axis.
  bool isEmpty() const {
    for (int i = 0; i < N; ++i)
      if (minPoint[i] > maxPoint[i]) return true;
    return false;
  }
  /// Maximum above minimum on every axis (a point or a flat box has none).
  bool hasExtent() const {
    for (int i = 0; i < N; ++i)
      if (!(maxPoint[i] > minPoint[i])) return false;
    return true;
  }
  bool contains(const Point& p) const {
    for (int i = 0; i < N; ++i)
      if (!(minPoint[i] <= p[i] && p[i] <= maxPoint[i])) return false;
    return true;
  }
  bool strictlyContains(const Point& p) const {
    for (int i = 0; i < N; ++i)
      if (!(minPoint[i] < p[i] && p[i] < maxPoint[i])) return false;
    return true;
  }
  /// Touching boxes overlap.
  bool overlaps(const Box& b) const {
    for (int i = 0; i < N; ++i)
      if (!(b.maxPoint[i] >= minPoint[i] && maxPoint[i] >= b.minPoint[i])) return false;
    return true;
  }
  bool strictlyOverlaps(const Box& b) const {
    for (int i = 0; i < N; ++i)
      if (!(b.maxPoint[i] > minPoint[i] && maxPoint[i] > b.minPoint[i])) return false;
    return true;
  }

  Box& selfUnion(const Box& b) {
    for (int i = 0; i < N; ++i) {
      minPoint[i] = b.minPoint[i] < minPoint[i] ? b.minPoint[i] : minPoint[i];
      maxPoint[i] = b.maxPoint[i] > maxPoint[i] ? b.maxPoint[i] : maxPoint[i];
    }
    return self();
  }
  Box bboxUnion(const Box& b) const { return Box(self()).selfUnion(b); }
  /// Disjoint boxes give an inverted, hence empty, box.
  Box& selfIntersection(const Box& b) {
    for (int i = 0; i < N; ++i) {
      minPoint[i] = b.minPoint[i] > minPoint[i] ? b.minPoint[i] : minPoint[i];
      maxPoint[i] = b.maxPoint[i] < maxPoint[i] ? b.maxPoint[i] : maxPoint[i];
    }
    return self();
  }
  Box bboxIntersection(const Box& b) const { return Box(self()).selfIntersection(b); }
  Box& selfExpand(const Point& p) {
    for (int i = 0; i < N; ++i) {
      minPoint[i] = p[i] < minPoint[i] ? p[i] : minPoint[i];
      maxPoint[i] = p[i] > maxPoint[i] ? p[i] : maxPoint[i];
    }
    return self();
  }
  Box expand(const Point& p) const { return Box(self()).selfExpand(p); }
  /// A negative delta shrinks; nothing is clamped.
  Box& selfGrow(float delta) {
    for (int i = 0; i < N; ++i) {
      minPoint[i] -= delta;
      maxPoint[i] += delta;
    }
    return self();
  }
  Box grow(float delta) const { return Box(self()).selfGrow(delta); }
  /// p clamped into the box per axis.
  Point projectOntoBBox(const Point& p) const {
    Point q;
    for (int i = 0; i < N; ++i) q[i] = clampToAxis(i, p[i]);
    return q;
  }

protected:
  qzBBoxBase() {
    for (int i = 0; i < N; ++i) {
      minPoint[i] = std::numeric_limits<float>::infinity();
      maxPoint[i] = -std::numeric_limits<float>::infinity();
    }
  }
  qzBBoxBase(const Point& minimum, const Point& maximum) : minPoint(minimum), maxPoint(maximum) {}
  /// Opposite corners in any order.
  static Box robust(const Point& a, const Point& b) {
    Box box;
    for (int i = 0; i < N; ++i) {
      box.minPoint[i] = a[i] < b[i] ? a[i] : b[i];
      box.maxPoint[i] = a[i] < b[i] ? b[i] : a[i];
    }
    return box;
  }
  float clampToAxis(int i, float v) const {
    const float atLeastMin = minPoint[i] > v ? minPoint[i] : v;
    return maxPoint[i] < atLeastMin ? maxPoint[i] : atLeastMin;
  }

  Point minPoint;
  Point maxPoint;

private:
  Box& self() { return static_cast<Box&>(*this); }
  const Box& self() const { return static_cast<const Box&>(*this); }
};

/// Axis-aligned 3D float box: minimum x, y, z, then maximum x, y, z.
class qzBBox : public qzBBoxBase<qzBBox, Wm4::Vector3<float>, 3> {
public:
  using Point = Wm4::Vector3<float>;

  /// An axis pre-shifted into the two top bits of a word, as hierarchy nodes
  /// store it (0xC0000000 marks a leaf there). Operations that take an axis
  /// read Z for any code other than X and Y.
  enum tAxis : std::uint32_t { eAxisX = 0, eAxisY = 0x40000000u, eAxisZ = 0x80000000u };
  static int axisIndex(tAxis axis) { return axis == eAxisX ? 0 : (axis == eAxisY ? 1 : 2); }

  /// The empty box.
  qzBBox() = default;
  /// The point box: minimum = maximum = p.
  explicit qzBBox(const Point& p) : qzBBoxBase(p, p) {}

  /// Corners taken unchanged: inverted corners make an empty box.
  static qzBBox Make(const Point& minimum, const Point& maximum) { return qzBBox(minimum, maximum); }
  static qzBBox Make(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax) {
    return qzBBox(xmin, ymin, zmin, xmax, ymax, zmax);
  }
  /// The two points as opposite corners in any order.
  static qzBBox RobustMake(const Point& a, const Point& b) { return robust(a, b); }
  static qzBBox RobustMake(float x0, float y0, float z0, float x1, float y1, float z1) {
    return robust(Point(x0, y0, z0), Point(x1, y1, z1));
  }

  float xMin() const { return minPoint[0]; }
  float yMin() const { return minPoint[1]; }
  float zMin() const { return minPoint[2]; }
  float xMax() const { return maxPoint[0]; }
  float yMax() const { return maxPoint[1]; }
  float zMax() const { return maxPoint[2]; }
  float extentX() const { return maxPoint[0] - minPoint[0]; }
  float extentY() const { return maxPoint[1] - minPoint[1]; }
  float extentZ() const { return maxPoint[2] - minPoint[2]; }
  float getExtent(tAxis axis) const {
    const int i = axisIndex(axis);
    return maxPoint[i] - minPoint[i];
  }
  /// (maximum - minimum) x 0.5 + minimum per axis (not the mean of the two:
  /// builders and readers must agree on the last bit).
  Point getCenter() const {
    return Point((maxPoint[0] - minPoint[0]) * 0.5f + minPoint[0], (maxPoint[1] - minPoint[1]) * 0.5f + minPoint[1],
                 (maxPoint[2] - minPoint[2]) * 0.5f + minPoint[2]);
  }
  /// Half the surface area; +infinity for the empty box.
  float halfArea() const {
    const float ex = extentX(), ey = extentY(), ez = extentZ();
    return ex * (ey + ez) + ey * ez;
  }

  /// The largest extent and its axis. Ties: Z beats Y only when strictly
  /// larger, X beats that candidate only when strictly larger (a cube gives
  /// Y). The median split and callers elsewhere choose axes by these rules.
  float getMaxExtent(tAxis& axis) const { return pickExtent(axis, [](float a, float b) { return a > b; }); }
  /// The smallest extent and its axis, with the mirrored tie rules.
  float getMinExtent(tAxis& axis) const { return pickExtent(axis, [](float a, float b) { return a < b; }); }

  /// The plane n.x + d = 0 (n need not be unit) straddles or touches the box.
  bool overlapsPlane(const Point& n, float d) const {
    Point low, high;
    for (int i = 0; i < 3; ++i) {
      low[i] = n[i] > 0.0f ? minPoint[i] : maxPoint[i];
      high[i] = n[i] > 0.0f ? maxPoint[i] : minPoint[i];
    }
    return (n.Dot(high) + d) * (n.Dot(low) + d) <= 0.0f;
  }
  /// r2 is the squared radius. A centre inside the box overlaps whatever r2;
  /// otherwise the clamped point must lie strictly closer than the radius.
  bool overlapsSphere(const Point& c, float r2) const {
    if (contains(c)) return true;
    const Point d = c - projectOntoBBox(c);
    return r2 > d.Dot(d);
  }
  /// Separating-axis test of triangle against box (T. Akenine-Moeller, "Fast
  /// 3D Triangle-Box Overlap Testing", 2001): the nine edge x axis
  /// directions, the three box faces, then the triangle's plane. Touching
  /// counts as overlap.
  bool overlapsTriangle(const Point& a0, const Point& a1, const Point& a2) const;
  /// Slab test narrowing [tmin, tmax] in place; both are written even on a
  /// miss. A zero direction component gives infinities by IEEE division;
  /// where a comparison is unordered (0/0) the second operand is kept.
  bool intersectRay(const Point& origin, const Point& dir, float& tmin, float& tmax) const {
    for (int i = 0; i < 3; ++i) {
      const float t1 = (minPoint[i] - origin[i]) / dir[i];
      const float t2 = (maxPoint[i] - origin[i]) / dir[i];
      const float tNear = t1 < t2 ? t1 : t2;
      const float tFar = t1 > t2 ? t1 : t2;
      tmin = tNear > tmin ? tNear : tmin;
      tmax = tFar < tmax ? tFar : tmax;
    }
    return tmax >= tmin;
  }

  /// The receiver keeps the part below pos on the axis; the part above is
  /// returned (a copy taken before, its minimum raised to pos).
  qzBBox split(tAxis axis, float pos) {
    const qzBBox right = splitRight(axis, pos);
    const int i = axisIndex(axis);
    maxPoint[i] = pos < maxPoint[i] ? pos : maxPoint[i];
    return right;
  }
  qzBBox splitLeft(tAxis axis, float pos) const {
    qzBBox left(*this);
    const int i = axisIndex(axis);
    left.maxPoint[i] = pos < maxPoint[i] ? pos : maxPoint[i];
    return left;
  }
  qzBBox splitRight(tAxis axis, float pos) const {
    qzBBox right(*this);
    const int i = axisIndex(axis);
    right.minPoint[i] = pos > minPoint[i] ? pos : minPoint[i];
    return right;
  }

  using qzBBoxBase::projectOntoBBox;
  /// x, y, z clamped into the box, w copied.
  Wm4::Vector4<float> projectOntoBBox(const Wm4::Vector4<float>& p) const {
    return Wm4::Vector4<float>(clampToAxis(0, p[0]), clampToAxis(1, p[1]), clampToAxis(2, p[2]), p[3]);
  }
  /// Centre, the unit axes and the half extents.
  Wm4::Box3<float> convert() const {
    return Wm4::Box3<float>(getCenter(), Point::UNIT_X, Point::UNIT_Y, Point::UNIT_Z, extentX() * 0.5f,
                            extentY() * 0.5f, extentZ() * 0.5f);
  }

private:
  friend class qzBBoxBase<qzBBox, Point, 3>;
  /// Y, replaced by Z when Z is better, then by X when X is better still.
  template <typename Better> float pickExtent(tAxis& axis, Better better) const {
    const float ex = extentX(), ey = extentY(), ez = extentZ();
    float best = ey;
    axis = eAxisY;
    if (better(ez, ey)) {
      best = ez;
      axis = eAxisZ;
    }
    if (better(ex, best)) {
      best = ex;
      axis = eAxisX;
    }
    return best;
  }
  qzBBox(const Point& minimum, const Point& maximum) : qzBBoxBase(minimum, maximum) {}
  qzBBox(float xmin, float ymin, float zmin, float xmax, float ymax, float zmax)
      : qzBBoxBase(Point(xmin, ymin, zmin), Point(xmax, ymax, zmax)) {}
};

/// Axis-aligned 2D float box: minimum x, y, then maximum x, y.
class qzBBox2D : public qzBBoxBase<qzBBox2D, Wm4::Vector2<float>, 2> {
public:
  using Point = Wm4::Vector2<float>;

  qzBBox2D() = default;
  explicit qzBBox2D(const Point& p) : qzBBoxBase(p, p) {}

  static qzBBox2D Make(const Point& minimum, const Point& maximum) { return qzBBox2D(minimum, maximum); }
  static qzBBox2D Make(float xmin, float ymin, float xmax, float ymax) {
    return qzBBox2D(Point(xmin, ymin), Point(xmax, ymax));
  }
  static qzBBox2D RobustMake(const Point& a, const Point& b) { return robust(a, b); }
  static qzBBox2D RobustMake(float x0, float y0, float x1, float y1) { return robust(Point(x0, y0), Point(x1, y1)); }

  float xMin() const { return minPoint[0]; }
  float yMin() const { return minPoint[1]; }
  float xMax() const { return maxPoint[0]; }
  float yMax() const { return maxPoint[1]; }
  float extentX() const { return maxPoint[0] - minPoint[0]; }
  float extentY() const { return maxPoint[1] - minPoint[1]; }
  Point getCenter() const {
    return Point((maxPoint[0] - minPoint[0]) * 0.5f + minPoint[0], (maxPoint[1] - minPoint[1]) * 0.5f + minPoint[1]);
  }
  float area() const { return extentX() * extentY(); }

  /// The segment p0 -> p1, parameter s in [0, 1], meets the box. An axis
  /// the segment runs parallel to inside its slab does not restrict s.
  bool intersectSegment(const Point& p0, const Point& p1) const {
    float sNear = -std::numeric_limits<float>::infinity();
    float sFar = std::numeric_limits<float>::infinity();
    for (int i = 0; i < 2; ++i) {
      const float r = 1.0f / (p1[i] - p0[i]);
      const float t1 = (minPoint[i] - p0[i]) * r;
      const float t2 = (maxPoint[i] - p0[i]) * r;
      const float tNear = t1 < t2 ? t1 : t2;
      const float tFar = t1 > t2 ? t1 : t2;
      sNear = tNear > sNear ? tNear : sNear;
      sFar = tFar < sFar ? tFar : sFar;
    }
    return sFar >= sNear && sNear <= 1.0f && sFar >= 0.0f;
  }

private:
  friend class qzBBoxBase<qzBBox2D, Point, 2>;
  qzBBox2D(const Point& minimum, const Point& maximum) : qzBBoxBase(minimum, maximum) {}
};

static_assert(sizeof(qzBBox) == 24 && sizeof(qzBBox2D) == 16, "boxes are their bare floats");

// --- inline definitions ---

inline bool qzBBox::overlapsTriangle(const Point& a0, const Point& a1, const Point& a2) const {
  const Point c = getCenter();
  const Point h((maxPoint[0] - minPoint[0]) * 0.5f, (maxPoint[1] - minPoint[1]) * 0.5f,
                (maxPoint[2] - minPoint[2]) * 0.5f);
  const Point v[3] = {a0 - c, a1 - c, a2 - c};
  const Point e[3] = {v[1] - v[0], v[2] - v[1], v[0] - v[2]};

  // Direction edge x unit axis k; the projections of two distinct vertices
  // (the third projects onto one of them) against the box's radius there.
  // j and l are the two other axes, in the order the cross product takes.
  auto separated = [&](const Point& edge, int k, int p, int q) {
    const int j = (k + 1) % 3, l = (k + 2) % 3;
    const float pp = edge[l] * v[p][j] - edge[j] * v[p][l];
    const float pq = edge[l] * v[q][j] - edge[j] * v[q][l];
    const float radius = std::fabs(edge[l]) * h[j] + std::fabs(edge[j]) * h[l];
    const float lo = pp < pq ? pp : pq;
    const float hi = pp < pq ? pq : pp;
    return lo > radius || hi < -radius;
  };
  // Both ends of an edge project alike onto a direction across it, so one
  // end and the third vertex suffice; the pairs are those of the paper.
  if (separated(e[0], 0, 0, 2) || separated(e[0], 1, 0, 2) || separated(e[0], 2, 1, 2)) return false;
  if (separated(e[1], 0, 0, 2) || separated(e[1], 1, 0, 2) || separated(e[1], 2, 0, 1)) return false;
  if (separated(e[2], 0, 0, 1) || separated(e[2], 1, 0, 1) || separated(e[2], 2, 1, 2)) return false;

  for (int i = 0; i < 3; ++i) {
    float lo = v[0][i], hi = v[0][i];
    for (int t = 1; t < 3; ++t) {
      lo = v[t][i] < lo ? v[t][i] : lo;
      hi = v[t][i] > hi ? v[t][i] : hi;
    }
    if (lo > h[i] || hi < -h[i]) return false;
  }

  const Point n = e[0].Cross(e[2]);
  return overlapsPlane(n, -n.Dot(a0));
}
