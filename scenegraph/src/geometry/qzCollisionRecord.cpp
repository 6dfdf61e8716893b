// Dual-tree collision walk: both trees are descended side by side, pruned
// wherever the nodes' world bounds are apart, and leaf pairs are compared
// triangle by triangle with Wild Magic's separating-axis query.

#include <qzSceneGraph/qzCollisionRecord.h>

#include <qzSceneGraph/qzBoundingVolumeTree.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/IntrTriangle3Triangle3.h>
#include <Wm4/Triangle3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz {

using tVector = Wm4::Vector3<float>;

namespace {

/// The sphere around a bound: a box's reaches its corners.
void enclosingSphere(const qzLegacyBoundingVolume& bound, tVector& center, float& radius) {
  center = bound.GetCenter();
  if (bound.GetBVType() == 1) {
    const float* e = static_cast<const qzLegacyBoxBV&>(bound).GetBox().Extent;
    // Half the box's diagonal: extents 1, 2, 2 give a radius of 3.
    radius = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  } else {
    radius = bound.GetRadius();
  }
}

/// Whether two bounds, moving apart by `relative` per unit of time, come
/// within reach of each other at some time of [0, tmax]: the closest
/// approach of their enclosing spheres. Conservative: it never misses a
/// contact of the bounds themselves.
bool boundsMeetMoving(const qzLegacyBoundingVolume& a, const qzLegacyBoundingVolume& b, const tVector& relative,
                      float tmax) {
  tVector ca, cb;
  float ra = 0.0f, rb = 0.0f;
  enclosingSphere(a, ca, ra);
  enclosingSphere(b, cb, rb);
  const tVector offset = cb - ca;
  const float speed2 = relative.SquaredLength();
  float t = 0.0f;
  // Picks the time at which the centres are closest, kept within the query's interval. With an
  // offset of 10 and a relative velocity of -4 along one axis, the closest time is 2.5; a tmax of
  // 1 cuts that to 1 and leaves the centres 6 apart. Ordering the limits around zero keeps the
  // clamp valid for a negative tmax, and bounds at relative rest skip the division and stay at
  // time 0.
  if (speed2 > 0.0f) t = std::clamp(-offset.Dot(relative) / speed2, std::min(0.0f, tmax), std::max(0.0f, tmax));
  const tVector closest = offset + relative * t;
  const float reach = ra + rb;
  // A NaN anywhere keeps the pair: the triangle query then decides.
  return !(closest.SquaredLength() > reach * reach);
}

} // namespace

// The settings and state of one query, passed down the recursion. The velocities and tmax matter
// only when `moving` is set; `find` selects the query that also computes the intersection.
struct qzCollisionRecord::Walk {
  qzCollisionRecord& first;
  qzCollisionRecord& second;
  bool find;
  bool moving;
  float tmax;
  tVector velocity0;
  tVector velocity1;

  bool boundsMeet(const qzBoundingVolumeTree& a, const qzBoundingVolumeTree& b) const {
    const qzLegacyBoundingVolume* boundA = a.GetWorldBound();
    const qzLegacyBoundingVolume* boundB = b.GetWorldBound();
    // A node without a world bound prunes its whole subtree from the walk.
    if (!boundA || !boundB) return false;
    if (boundA->TestIntersection(boundB)) return true;
    // Bounds that are apart now may still meet later, so a moving query gets this second chance
    // before the pair is dropped. The velocity is that of b as seen from a, matching the offset
    // taken from a to b.
    return moving && boundsMeetMoving(*boundA, *boundB, velocity1 - velocity0, tmax);
  }

  void run(qzBoundingVolumeTree& a, qzBoundingVolumeTree& b) {
    // World bounds are refreshed at each visit, before they are compared; pruning on an outdated
    // bound could lose contacts.
    a.UpdateWorldBound();
    b.UpdateWorldBound();
    if (!boundsMeet(a, b)) return;
    // The first tree is opened down to a leaf before the second is opened at all, so compareLeaves
    // receives two leaves.
    if (a.IsInteriorNode()) {
      if (a.GetLChild()) run(*a.GetLChild(), b);
      if (a.GetRChild()) run(*a.GetRChild(), b);
      return;
    }
    if (b.IsInteriorNode()) {
      if (b.GetLChild()) run(a, *b.GetLChild());
      if (b.GetRChild()) run(a, *b.GetRChild());
      return;
    }
    compareLeaves(a, b);
  }

  void compareLeaves(const qzBoundingVolumeTree& a, const qzBoundingVolumeTree& b) {
    if (!first.mMesh || !second.mMesh) return;
    // The second leaf's triangles are placed in world space once, up front. Leaves of 4 and 3
    // triangles thus need 7 reads for their 12 pairs. Triangles that cannot be read are skipped.
    std::vector<Wm4::Triangle3<float>> others(std::size_t(b.GetTriangleQuantity()));
    std::vector<char> usable(others.size());
    for (int k = 0; k < b.GetTriangleQuantity(); ++k)
      usable[std::size_t(k)] = second.mMesh->GetWorldTriangle(b.GetTriangle(k), others[std::size_t(k)]);
    for (int i = 0; i < a.GetTriangleQuantity(); ++i) {
      const int t0 = a.GetTriangle(i);
      Wm4::Triangle3<float> own;
      if (!first.mMesh->GetWorldTriangle(t0, own)) continue;
      for (int k = 0; k < b.GetTriangleQuantity(); ++k) {
        if (!usable[std::size_t(k)]) continue;
        const int t1 = b.GetTriangle(k);
        Wm4::IntrTriangle3Triangle3<float> query(own, others[std::size_t(k)]);
        if (!touches(query)) continue;
        // Each callback sees its own record and triangle first, so the roles are swapped for the
        // second one. The query object is not swapped: its first triangle belongs to `first`. It
        // lives only for this pair, so callbacks must not keep the pointer. The walk goes on after
        // a hit and reports every touching pair it reaches.
        if (first.mCallback) first.mCallback(first, t0, second, t1, &query);
        if (second.mCallback) second.mCallback(second, t1, first, t0, &query);
      }
    }
  }

  bool touches(Wm4::IntrTriangle3Triangle3<float>& query) const {
    if (moving) return find ? query.Find(tmax, velocity0, velocity1) : query.Test(tmax, velocity0, velocity1);
    return find ? query.Find() : query.Test();
  }
};

qzCollisionRecord::qzCollisionRecord(qzTriMesh* mesh, qzBoundingVolumeTree* tree, tVector* velocity,
                                     tCallback callback, void* callbackData)
    : mMesh(mesh), mTree(tree), mVelocity(velocity), mCallback(callback), mCallbackData(callbackData) {}

// The record owns its tree, so a tree must not be given to two records.
qzCollisionRecord::~qzCollisionRecord() { delete mTree; }

namespace {
// A record without a velocity counts as standing still.
tVector velocityOf(const tVector* velocity) { return velocity ? *velocity : tVector::ZERO; }
} // namespace

// Results come only through the two records' callbacks. If either record has no tree, nothing is
// called.
void qzCollisionRecord::TestIntersection(qzCollisionRecord& other) {
  if (!mTree || !other.mTree) return;
  Walk walk{*this, other, false, false, 0.0f, tVector::ZERO, tVector::ZERO};
  walk.run(*mTree, *other.mTree);
}

void qzCollisionRecord::FindIntersection(qzCollisionRecord& other) {
  if (!mTree || !other.mTree) return;
  Walk walk{*this, other, true, false, 0.0f, tVector::ZERO, tVector::ZERO};
  walk.run(*mTree, *other.mTree);
}

void qzCollisionRecord::TestIntersection(float tmax, qzCollisionRecord& other) {
  if (!mTree || !other.mTree) return;
  // Velocities are read through their pointers once, when the query starts, so a change made by a
  // callback takes effect only in the next query.
  Walk walk{*this, other, false, true, tmax, velocityOf(mVelocity), velocityOf(other.mVelocity)};
  walk.run(*mTree, *other.mTree);
}

void qzCollisionRecord::FindIntersection(float tmax, qzCollisionRecord& other) {
  if (!mTree || !other.mTree) return;
  Walk walk{*this, other, true, true, tmax, velocityOf(mVelocity), velocityOf(other.mVelocity)};
  walk.run(*mTree, *other.mTree);
}

} // namespace qz
