// Construction, the per-triangle records and the single-point searches of
// the distance field. The nearest point of a triangle follows the
// barycentric clamping of the record: the weights of B and C from the two
// dot products, then one correction per violated side, each a multiply-add
// by a precomputed ratio (no division, no square root per query).

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include <qzMeshLib/SafeNormalize.h>

#include <qzCommonAddOns/qzGenericBVHBuilder.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include "core/qzFloatFlagBit.h"
#include "distancefield/tNearestPoint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace {

using tVector3f = Wm4::Vector3<float>;
// Stands for "no nearest point yet" in the searches: every finite squared distance compares below
// it, and a degenerate triangle placed there can never win a strict comparison.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// The triangles' boxes as the hierarchy builder reads them.
struct tTriangleBoxes {
  // Held by reference, so the vector must outlive the builder that reads through this adapter.
  const std::vector<qzBBox>& boxes;
  unsigned getQuantity() const { return unsigned(boxes.size()); }
  const qzBBox& getBBox(unsigned i) const { return boxes[i]; }
};

} // namespace

std::uint32_t qzSurfacicDistanceField::tUVMatrix::bits(int i) const {
  std::uint32_t value;
  // Copying the bytes gives the exact bit pattern, flag included; a cast of the pointer would
  // break the aliasing rules.
  std::memcpy(&value, &r[i], sizeof value);
  return value;
}

// Keeps the triangle if it is strictly nearer than the best so far, so of two equally distant ones
// the first visited stays. Writing through radiusSquared shrinks the sphere the traversal is
// testing, which is how a hit prunes the boxes still to come.
void qzSurfacicDistanceField::tNearestTriangleQuery::update(std::uint32_t t) {
  const tVector3f p = field->computeNearestTrianglePoint(t, point);
  const tVector3f d = p - point;
  const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  if (distanceSquared > s) {
    distanceSquared = s;
    nearest = p;
    triangle = t;
    *radiusSquared = s;
  }
}

// The order matters: the records must exist, the triangles be rotated and mNoVertices be set
// before the hierarchy step, which reads corners and copies the records into its leaf slots.
qzSurfacicDistanceField::qzSurfacicDistanceField(const qz::qzTriMesh* mesh) : mMesh(mesh) {
  computeUVMatrices();
  computeAccelerationStructure();
}

qzSurfacicDistanceField::qzSurfacicDistanceField(const qzSurfacicDistanceField& other) = default;

qzSurfacicDistanceField::qzSurfacicDistanceField(qzSurfacicDistanceField&& other) noexcept
    : qz::qzProgressMonitorable(other), mMesh(other.mMesh),
      mUVMatrices(std::move(other.mUVMatrices)), mBVH(std::move(other.mBVH)),
      mLeafTriangles(std::move(other.mLeafTriangles)), mSurfaceOffset(other.mSurfaceOffset),
      mNoVertices(other.mNoVertices) {}

qzSurfacicDistanceField&
qzSurfacicDistanceField::operator=(const qzSurfacicDistanceField& other) = default;

qzSurfacicDistanceField&
qzSurfacicDistanceField::operator=(qzSurfacicDistanceField&& other) noexcept {
  // Without this test a self-assignment would move the vectors onto themselves and could lose
  // their contents.
  if (this != &other) {
    qz::qzProgressMonitorable::operator=(other);
    mMesh = other.mMesh;
    mUVMatrices = std::move(other.mUVMatrices);
    mBVH = std::move(other.mBVH);
    mLeafTriangles = std::move(other.mLeafTriangles);
    mSurfaceOffset = other.mSurfaceOffset;
    mNoVertices = other.mNoVertices;
  }
  return *this;
}

qzSurfacicDistanceField::~qzSurfacicDistanceField() = default;

// Widens 16-bit indices so that callers work with one type. A negative 32-bit index becomes a huge
// unsigned value, which the range test in readCorners then rejects.
std::uint32_t qzSurfacicDistanceField::readIndex(std::uint32_t i) const {
  const qz::qzIndexBuffer& indices = *mMesh->getIndexBuffer();
  if (indices.GetIndexType() == qz::qzIndexBuffer::IBT_16) return indices.GetShortData()[i];
  return std::uint32_t(indices.getData()[i]);
}

// Checks all three indices before reading a position. On false, a, b and c are left as they were,
// so callers must test the result unless the triangle is already known to be valid.
bool qzSurfacicDistanceField::readCorners(std::uint32_t t, tVector3f& a, tVector3f& b,
                                          tVector3f& c) const {
  const std::uint32_t i0 = readIndex(3 * t), i1 = readIndex(3 * t + 1), i2 = readIndex(3 * t + 2);
  if (i0 >= mNoVertices || i1 >= mNoVertices || i2 >= mNoVertices) return false;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  a = vertices.Position3(int(i0));
  b = vertices.Position3(int(i1));
  c = vertices.Position3(int(i2));
  return true;
}

// Builds one record per triangle and, on the way, rotates triangles inside the mesh's own index
// buffer, so anyone sharing that buffer sees the new corner order. Triangle numbers do not change.
// With no usable buffers the records stay empty and mNoVertices stays 0.
void qzSurfacicDistanceField::computeUVMatrices() {
  mUVMatrices.clear();
  mNoVertices = 0;
  if (!mMesh) return;
  const qz::qzVertexBuffer* vertices = mMesh->getVertexBuffer().get();
  qz::qzIndexBuffer* indices = mMesh->getIndexBuffer().get();
  // A mesh whose buffers are missing or not in memory has no triangle.
  if (!vertices || !indices || !vertices->getDataByte() || indices->GetIndexQuantity() <= 0 ||
      !indices->getData())
    return;
  mNoVertices = std::uint32_t(std::max(vertices->GetVertexQuantity(), 0));
  // Left-over indices are dropped: 8 indices give 2 triangles.
  const std::uint32_t noTriangles = std::uint32_t(indices->GetIndexQuantity()) / 3;
  mUVMatrices.assign(noTriangles, tUVMatrix{});
  const bool shortIndices = indices->GetIndexType() == qz::qzIndexBuffer::IBT_16;
  // The narrowing to 16 bits loses nothing, because the values written were read from the same
  // buffer.
  const auto write = [&](std::uint32_t i, std::uint32_t value) {
    if (shortIndices)
      indices->GetShortData()[i] = std::uint16_t(value);
    else
      (*indices)[int(i)] = std::int32_t(value);
  };

  for (std::uint32_t t = 0; t < noTriangles; ++t) {
    tVector3f p0, p1, p2;
    tUVMatrix& m = mUVMatrices[t];
    if (!readCorners(t, p0, p1, p2)) {
      // An index names no vertex: degenerate, its positions never read.
      m.r[10] = qz::meshlib::withFlagBit(0.0f, true);
      continue;
    }
    // The obtuse corner, if any, goes first; a rotation keeps the orientation.
    const std::uint32_t i0 = readIndex(3 * t), i1 = readIndex(3 * t + 1), i2 = readIndex(3 * t + 2);
    // A negative dot product means an angle above 90 degrees at p1, or at p2 in the second test. A
    // triangle has at most one such corner, and if it is p0 already nothing moves. The three
    // indices were saved first because these writes overwrite them.
    if ((p2 - p1).Dot(p0 - p1) < 0.0f) {
      write(3 * t, i1), write(3 * t + 1, i2), write(3 * t + 2, i0);
    } else if ((p1 - p2).Dot(p0 - p2) < 0.0f) {
      write(3 * t, i2), write(3 * t + 1, i0), write(3 * t + 2, i1);
    }

    tVector3f a, b, c;
    // Read again through the buffer, so a is the obtuse corner if there is one. The result needs
    // no test, as the same three indices passed above.
    readCorners(t, a, b, c);
    const tVector3f u = b - a, v = c - a;
    const float uu = u.Dot(u), vv = v.Dot(v), d = u.Dot(v);
    // Equals the squared length of u x v, so it goes to zero as the triangle flattens. The
    // quotients below may then be infinite or NaN; the degenerate flag keeps the searches here
    // from using them.
    const float det = uu * vv - d * d;
    tVector3f n = u.Cross(v);
    SafeNormalize(n);
    const tVector3f cb = b - c, ca = a - c;
    m.r[0] = n[0];
    m.r[1] = n[1];
    m.r[2] = n[2];
    // With s1 = u.w and s2 = v.w for w = q - a, the weight of B is r[5] * s1 - r[4] * s2 and that
    // of C is r[3] * s2 - r[4] * s1. For A (0,0,0), B (2,0,0), C (0,1,0): uu = 4, vv = 1, d = 0,
    // det = 4. The query (0.5, 0.25, 3) has s1 = 1 and s2 = 0.25, so both weights are 0.25 and A
    // keeps 0.5.
    m.r[3] = uu / det;
    m.r[4] = d / det;
    m.r[5] = vv / det;
    // The next three ratios slide a point with one negative weight along that weight's direction
    // to its foot on the opposite side. For side AC the foot has s2 / vv as the weight of C, which
    // is gamma + beta * d / vv; r[7] does the same for AB and r[8] for BC.
    m.r[6] = d / vv;
    m.r[7] = d / uu;
    m.r[8] = ca.Dot(cb) / cb.Dot(cb);
    m.r[9] = qz::meshlib::withFlagBit(d * uu / det, d < 0.0f);
    // Area against the longest side; written as "not above" so that three
    // coincident corners (0 / 0) count as degenerate too.
    const tVector3f ab = b - a, bc = c - b, ac = a - c;
    const float longest = std::max({ab.Dot(ab), bc.Dot(bc), ac.Dot(ac)});
    // The cross product is longest side times height and the divisor is that side squared, so the
    // ratio is height over longest side. With a longest side of 10, a height of 0.0005 gives
    // 0.00005 and the triangle is degenerate.
    const float ratio = ab.Cross(bc).Length() / longest;
    m.r[10] = qz::meshlib::withFlagBit(uu * vv / det, !(ratio > 0.0001f));
    m.r[11] = -d / uu;
  }
}

// Builds the hierarchy over the triangle boxes, then lays out a copy of the record and corners of
// each triangle in the hierarchy's primitive order. A leaf's range thus indexes mLeafTriangles
// directly. The copies do not follow later changes to the mesh.
void qzSurfacicDistanceField::computeAccelerationStructure() {
  const std::uint32_t noTriangles = getNoTriangles();
  std::vector<qzBBox> boxes(noTriangles);
  for (std::uint32_t t = 0; t < noTriangles; ++t) {
    tVector3f a, b, c;
    // A triangle naming no vertex keeps the empty box: no search reaches it.
    if (readCorners(t, a, b, c)) boxes[t] = qzBBox(a).selfExpand(b).selfExpand(c);
  }
  const tTriangleBoxes source{boxes};
  qzGenericBVHBuilder builder(source);
  builder.setPrimitives(source);
  builder.build(mBVH);
  const std::vector<std::uint32_t>& order = mBVH.getPrimitives();
  mLeafTriangles.resize(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    tLeafTriangle& slot = mLeafTriangles[i];
    slot.triangle = order[i];
    slot.record = mUVMatrices[slot.triangle];
    // readCorners has to come first, since it also fills the slot's corners.
    slot.usable = readCorners(slot.triangle, slot.a, slot.b, slot.c) && !slot.record.isDegenerate();
  }
}

// Covers all finite vertices, including those no triangle uses. It stays empty if there are none.
qzBBox qzSurfacicDistanceField::getFiniteVertexBox() const {
  qzBBox box;
  if (!mMesh || !mMesh->getVertexBuffer()) return box;
  const qz::qzVertexBuffer& vertices = *mMesh->getVertexBuffer();
  for (int i = 0; i < vertices.GetVertexQuantity(); ++i) {
    const tVector3f p = vertices.Position3(i);
    // One infinite coordinate (a file's) would make the extent, and with it
    // the offset and the remeshing cube, infinite.
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) box.selfExpand(p);
  }
  return box;
}

void qzSurfacicDistanceField::setSurfaceOffsetWRTObjectScale(float factor) {
  const qzBBox box = getFiniteVertexBox();
  // A mesh without vertices has no extent (the empty box's would be -inf).
  qzBBox::tAxis axis;
  // A factor of 0.01 on a mesh whose longest box side is 200 gives an offset of 2. The axis is an
  // output the call requires and is not used.
  mSurfaceOffset = box.isEmpty() ? 0.0f : factor * box.getMaxExtent(axis);
}

tVector3f qzSurfacicDistanceField::computeNearestTrianglePoint(std::uint32_t t,
                                                               const tVector3f& p) const {
  const tUVMatrix& m = mUVMatrices[t];
  // The infinite point makes the squared distance in update infinite, which its strict test
  // refuses. This also covers triangles with bad indices, so the result of readCorners below needs
  // no test.
  if (m.isDegenerate()) return tVector3f(kInfinity, kInfinity, kInfinity);
  tVector3f a, b, c;
  readCorners(t, a, b, c);
  return qz::meshlib::nearestTrianglePoint(m, a, b, c, p);
}

// Recurses into the left child and loops on to the right one, which saves a stack frame. The
// sphere is tested again at every node because hits on the left may have shrunk sphere[0], the
// squared radius.
void qzSurfacicDistanceField::findNearestTriangleInSphere(std::uint32_t node,
                                                          tNearestTriangleQuery& query,
                                                          float* sphere) const {
  for (;;) {
    const qzGNode& n = mBVH.getNode(node);
    if (!n.getBBox().overlapsSphere(tVector3f(sphere[1], sphere[2], sphere[3]), sphere[0])) return;
    if (n.isLeaf()) {
      const std::uint32_t start = n.getPrimStartIdx();
      for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i)
        query.update(mBVH.getPrimitive(start + i));
      return;
    }
    findNearestTriangleInSphere(n.getLeftChildIdx(), query, sphere);
    node = n.getRightChildIdx();
  }
}

// bestSquared is both the caller's limit and the result. If nothing is strictly nearer than the
// limit, then bestSquared, difference and triangle keep their values. On a hit, difference runs
// from the nearest point to q. triangle may be null.
void qzSurfacicDistanceField::findNearestTriangle(std::uint32_t node, const tVector3f& q,
                                                  float& bestSquared, tVector3f& difference,
                                                  std::uint32_t* triangle) const {
  const auto boxDistance = [&](const qzGNode& n) {
    const tVector3f d = q - n.getBBox().projectOntoBBox(q);
    return d.Dot(d);
  };
  const qzGNode* n = &mBVH.getNode(node);
  if (boxDistance(*n) > bestSquared) return;
  for (;;) {
    if (n->isLeaf()) {
      const std::uint32_t start = n->getPrimStartIdx();
      for (std::uint32_t i = 0; i < n->getNoPrimitives(); ++i) {
        // A degenerate triangle is at +infinity: never nearer.
        const tLeafTriangle& e = mLeafTriangles[start + i];
        if (!e.usable) continue;
        const tVector3f d = q - qz::meshlib::nearestTrianglePoint(e.record, e.a, e.b, e.c, q);
        const float s = d.Dot(d);
        if (s < bestSquared) {
          bestSquared = s;
          difference = d;
          if (triangle) *triangle = e.triangle;
        }
      }
      return;
    }
    const int k = qzBBox::axisIndex(static_cast<qzBBox::tAxis>(n->getAxis()));
    const qzBBox& box = n->getBBox();
    // Visits first the child on q's side of the box's middle: in a box from 0 to 10, q at 4 goes
    // left. This only sets the order; a near hit found early lets more of the far side be skipped.
    const bool leftNear =
        q[k] - box.getMinPoint()[k] <= (box.getMaxPoint()[k] - box.getMinPoint()[k]) / 2.0f;
    const std::uint32_t nearChild = leftNear ? n->getLeftChildIdx() : n->getRightChildIdx();
    const std::uint32_t farChild = leftNear ? n->getRightChildIdx() : n->getLeftChildIdx();
    findNearestTriangle(nearChild, q, bestSquared, difference, triangle);
    n = &mBVH.getNode(farChild);
    // Tested after the near child was searched, so the limit is already as tight as that side can
    // make it.
    if (boxDistance(*n) > bestSquared) return;
  }
}

// The radius prunes boxes, not triangles. With radius 2, a leaf box touching the sphere may yield
// a triangle at distance 3, which is accepted because distanceSquared starts at infinity. If no
// triangle is accepted, nearest is p itself and the result is +infinity.
float qzSurfacicDistanceField::searchInSphere(const tVector3f& p, float radius, tVector3f& nearest,
                                              std::uint32_t& triangle) const {
  float sphere[4] = {radius * radius, p[0], p[1], p[2]};
  tNearestTriangleQuery query;
  query.nearest = p;
  query.distanceSquared = kInfinity;
  // Points at sphere[0], the squared radius, which ties the query's hits to the box tests of the
  // traversal.
  query.radiusSquared = sphere;
  query.field = this;
  query.point = p;
  findNearestTriangleInSphere(0, query, sphere);
  nearest = query.nearest;
  triangle = query.triangle;
  return query.distanceSquared;
}

// Gives back p unchanged when the search finds nothing, so a caller cannot tell that case from a
// point lying on the mesh.
tVector3f qzSurfacicDistanceField::nearestPointWithinReach(const tVector3f& p) const {
  tVector3f nearest;
  std::uint32_t triangle;
  searchInSphere(p, 2.0f * mSurfaceOffset, nearest, triangle);
  return nearest;
}

// The potential is the distance to the mesh minus the offset: negative nearer than the offset,
// zero on it. With an offset of 0.5, a point 0.8 away gets 0.3; with no triangle found it is
// +infinity. direction is a unit vector towards the mesh, along which the potential falls.
float qzSurfacicDistanceField::computePotentialAndGradient(const tVector3f& p,
                                                           tVector3f& direction) const {
  tVector3f nearest;
  std::uint32_t triangle;
  const float e = std::sqrt(searchInSphere(p, 2.0f * mSurfaceOffset, nearest, triangle));
  // On the mesh itself (e = 0) the direction is undefined, and without a
  // nearest point (e = +inf) nearest - p is NaN for a query that is not
  // finite: zero is given for both.
  direction = e > 0.0f && e < kInfinity ? (nearest - p) * (1.0f / e) : tVector3f(0.0f, 0.0f, 0.0f);
  return e - mSurfaceOffset;
}

float qzSurfacicDistanceField::computePotential(const tVector3f& p) const {
  tVector3f direction;
  return computePotentialAndGradient(p, direction);
}

void qzSurfacicDistanceField::computeGradient(const tVector3f& p, tVector3f& direction) const {
  computePotentialAndGradient(p, direction);
}

// found must be false on entry, as a true value ends the search at once. It is shared by the whole
// recursion, so a hit on the left also stops the loop before the right child.
void qzSurfacicDistanceField::anyTriangleInBox(std::uint32_t node, const qzBBox& box,
                                               bool& found) const {
  for (;;) {
    if (found) return;
    const qzGNode& n = mBVH.getNode(node);
    if (!box.strictlyOverlaps(n.getBBox())) return;
    if (n.isLeaf()) {
      const std::uint32_t start = n.getPrimStartIdx();
      for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
        tVector3f a, b, c;
        // Tests the mesh's current corners without looking at the degenerate flag, so thin
        // triangles that the distance searches skip can still count here.
        if (readCorners(mBVH.getPrimitive(start + i), a, b, c) && box.overlapsTriangle(a, b, c)) {
          found = true;
          return;
        }
      }
      return;
    }
    anyTriangleInBox(n.getLeftChildIdx(), box, found);
    node = n.getRightChildIdx();
  }
}
