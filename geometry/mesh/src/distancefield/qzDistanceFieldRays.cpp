// Lines against the distance field's triangles: the nearest ray hit through
// the hierarchy (both child boxes clipped, the nearer searched first), the
// interval in which a line crosses a triangle thickened by the offset (two
// face planes, three edge cylinders, three corner spheres, the quadratics in
// their cancellation-free form), and the inner-triangle marks.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <cmath>
#include <limits>
#include <utility>

namespace {

using tVector3f = Wm4::Vector3<float>;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void widen(float t, float& tEnter, float& tExit) {
  tEnter = t < tEnter ? t : tEnter;
  tExit = t > tExit ? t : tExit;
}

/// The roots of a x^2 + b x + c = 0 without cancellation, smaller first;
/// false when they are not real.
bool roots(float a, float b, float c, float& x0, float& x1) {
  const float discriminant = b * b - 4.0f * a * c;
  if (discriminant < 0.0f) return false;
  const float s = b > 0.0f ? 1.0f : -1.0f;
  const float q = -0.5f * (b + s * std::sqrt(discriminant));
  x0 = q / a;
  x1 = c / q;
  if (x1 < x0) std::swap(x0, x1);
  return true;
}

/// The cylinder of squared radius r2 around the edge p0 p1, limited to the
/// edge.
void intersectEdgeCylinder(const tVector3f& p0, const tVector3f& p1, const tVector3f& o,
                           const tVector3f& d, float r2, float& tEnter, float& tExit) {
  const tVector3f e = p1 - p0;
  const float length = e.Length();
  const tVector3f u = e / length;
  const tVector3f w = o - p0;
  const float l = w.Dot(u), k = u.Dot(d);
  float x[2];
  if (!roots(1.0f - k * k, 2.0f * (w.Dot(d) - l * k), w.Dot(w) - l * l - r2, x[0], x[1])) return;
  for (const float root : x) {
    const float axial = root * k + l;
    if (axial > 0.0f && axial < length) widen(root, tEnter, tExit);
  }
}

/// The sphere of squared radius r2 around v.
void intersectVertexSphere(const tVector3f& v, const tVector3f& o, const tVector3f& d, float r2,
                           float& tEnter, float& tExit) {
  const tVector3f w = o - v;
  float x0, x1;
  if (!roots(1.0f, 2.0f * w.Dot(d), w.Dot(w) - r2, x0, x1)) return;
  tEnter = x0 < tEnter ? x0 : tEnter;
  tExit = x1 > tExit ? x1 : tExit;
}

} // namespace

bool qzSurfacicDistanceField::intersectTriangle(std::uint32_t triangle, const tVector3f& origin,
                                                const tVector3f& direction, float& t,
                                                bool backOnly) const {
  const tUVMatrix& m = mUVMatrices[triangle];
  // Never hit, and its corners may name no vertex.
  if (m.isDegenerate()) return false;
  const tVector3f n = m.normal();
  const float e = n.Dot(direction);
  if (backOnly && e < 0.0f) return false;
  tVector3f a, b, c;
  readCorners(triangle, a, b, c);
  t = (a - origin).Dot(n) / e;
  const tVector3f p = origin + direction * t;
  return (computeNearestTrianglePoint(triangle, p) - p).Length() < 0.01f * mSurfaceOffset;
}

bool qzSurfacicDistanceField::nodeIntersectRay(std::uint32_t node, const tVector3f& origin,
                                               const tVector3f& direction, float& tMin, float& tMax,
                                               std::uint32_t& triangle, bool backOnly) const {
  const qzGNode& n = mBVH.getNode(node);
  if (n.isLeaf()) {
    bool hit = false;
    const std::uint32_t start = n.getPrimStartIdx();
    for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
      const std::uint32_t t = mBVH.getPrimitive(start + i);
      float parameter = kInfinity;
      if (intersectTriangle(t, origin, direction, parameter, backOnly) && tMin <= parameter &&
          parameter <= tMax) {
        tMax = parameter;
        triangle = t;
        hit = true;
      }
    }
    return hit;
  }
  const std::uint32_t left = n.getLeftChildIdx(), right = n.getRightChildIdx();
  float leftEnter = tMin, leftExit = tMax, rightEnter = tMin, rightExit = tMax;
  const bool leftMet =
      mBVH.getNode(left).getBBox().intersectRay(origin, direction, leftEnter, leftExit);
  const bool rightMet =
      mBVH.getNode(right).getBBox().intersectRay(origin, direction, rightEnter, rightExit);
  bool hit = false;
  if (leftMet && rightMet && leftEnter > rightEnter) {
    hit = nodeIntersectRay(right, origin, direction, tMin, tMax, triangle, backOnly);
    hit = nodeIntersectRay(left, origin, direction, tMin, tMax, triangle, backOnly) || hit;
  } else {
    if (leftMet) hit = nodeIntersectRay(left, origin, direction, tMin, tMax, triangle, backOnly);
    if (rightMet)
      hit = nodeIntersectRay(right, origin, direction, tMin, tMax, triangle, backOnly) || hit;
  }
  return hit;
}

bool qzSurfacicDistanceField::intersectRay(const tVector3f& origin, const tVector3f& direction,
                                           float& tMin, float& tMax, std::uint32_t& triangle,
                                           bool backOnly) const {
  return nodeIntersectRay(0, origin, direction, tMin, tMax, triangle, backOnly);
}

void qzSurfacicDistanceField::intersectPaddedTriangle(std::uint32_t triangle,
                                                      const tVector3f& origin,
                                                      const tVector3f& direction, float& tEnter,
                                                      float& tExit) const {
  tVector3f a, b, c;
  // A triangle naming no vertex has no shape to pad.
  if (!readCorners(triangle, a, b, c)) return;
  const tUVMatrix& rec = mUVMatrices[triangle];
  const float r = mSurfaceOffset;
  const tVector3f n = rec.normal();

  // Strictly inside the prism over the triangle.
  const tVector3f u = b - a, v = c - a;
  const auto insideFace = [&](const tVector3f& p) {
    const tVector3f w = p - a;
    const float s1 = u.Dot(w), s2 = v.Dot(w);
    const float beta = rec.r[5] * s1 - rec.r[4] * s2;
    const float gamma = rec.r[3] * s2 - rec.r[4] * s1;
    return beta > 0.0f && gamma > 0.0f && 1.0f - beta - gamma > 0.0f;
  };
  const float height = n.Dot(origin) - n.Dot(a);
  const float along = n.Dot(direction);
  for (const float t : {(r - height) / along, (-r - height) / along})
    if (insideFace(origin + direction * t)) widen(t, tEnter, tExit);

  const float r2 = r * r;
  intersectEdgeCylinder(a, b, origin, direction, r2, tEnter, tExit);
  intersectEdgeCylinder(b, c, origin, direction, r2, tEnter, tExit);
  intersectEdgeCylinder(c, a, origin, direction, r2, tEnter, tExit);
  intersectVertexSphere(a, origin, direction, r2, tEnter, tExit);
  intersectVertexSphere(b, origin, direction, r2, tEnter, tExit);
  intersectVertexSphere(c, origin, direction, r2, tEnter, tExit);
}

void qzSurfacicDistanceField::detectInnerTriangles(const qz::qzTriMesh& mesh, float /*unused*/,
                                                   std::vector<bool>& inner) const {
  const qzSurfacicDistanceField other(&mesh);
  inner.assign(other.getNoTriangles(), false);
  if (!mMesh || !mMesh->getVertexBuffer()) return;
  // The other field's records hold the unit normal of each triangle (zero
  // for a degenerate one, which is never nearest); its plane passes through
  // the first corner.
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    const tVector3f p = vertices.Position3(i);
    tVector3f nearest;
    std::uint32_t triangle;
    other.searchInSphere(p, 2.0f * mSurfaceOffset, nearest, triangle);
    if (triangle == 0xFFFFFFFFu) continue;
    tVector3f a, b, c;
    other.readCorners(triangle, a, b, c);
    const tVector3f normal = other.mUVMatrices[triangle].normal();
    if (normal.Dot(p) - normal.Dot(a) > 0.0f) inner[triangle] = true;
  }
}
