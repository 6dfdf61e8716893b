/*
 * Casts a ray through a scene subtree and records the triangles it hits within a range of ray
 * parameters. Execute stores the ray and range in members; traverse uses them to prune subtrees by
 * bound, and pickTriangles to test triangles in model space. The closest-hit queries then scan the
 * records, which stay in traversal order and are not sorted by distance. Each record holds a
 * counted reference to the object it hit, so that object stays alive as long as the record does.
 */
#include <qzSceneGraph/IntrRay3CullTriangle3f.h>
#include <qzSceneGraph/qzPicker.h>

#include <qzSceneGraph/qzCoreGPUPickingListener.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSubtreeWalk.h>
#include <qzSceneGraph/qzTriangles.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Math.h>

#include <cmath>
#include <utility>

namespace qz {

// ------------------------------------------------------------------ records

qzPickRecord::qzPickRecord(qzSpatial* intersected, float t, std::int32_t triangle, float b0, float b1, float b2)
    : mIntersected(intersected), mT(t), mTriangle(triangle), mB0(b0), mB1(b1), mB2(b2) {
  if (mIntersected) mIntersected->IncrementReferences();
}

// Leaves mIntersected alone: each caller settles the reference count in its own way first.
void qzPickRecord::copyValues(const qzPickRecord& other) {
  mT = other.mT;
  mTriangle = other.mTriangle;
  mB0 = other.mB0;
  mB1 = other.mB1;
  mB2 = other.mB2;
}

qzPickRecord::qzPickRecord(const qzPickRecord& other) : mIntersected(other.mIntersected) {
  if (mIntersected) mIntersected->IncrementReferences();
  copyValues(other);
}

// Takes over the other record's reference, so the count does not change. The source is left with
// null and its destructor releases nothing.
qzPickRecord::qzPickRecord(qzPickRecord&& other) noexcept : mIntersected(std::exchange(other.mIntersected, nullptr)) {
  copyValues(other);
}

qzPickRecord& qzPickRecord::operator=(const qzPickRecord& other) {
  if (other.mIntersected != mIntersected) {
    // The new object is retained before the old one is released, since that release may destroy
    // the old object and whatever it keeps alive. Equal pointers, self-assignment included, skip
    // the counting.
    if (other.mIntersected) other.mIntersected->IncrementReferences();
    if (mIntersected) mIntersected->DecrementReferences();
    mIntersected = other.mIntersected;
  }
  copyValues(other);
  return *this;
}

qzPickRecord& qzPickRecord::operator=(qzPickRecord&& other) noexcept {
  if (this != &other) {
    // The inner exchange empties the source, the outer one installs its pointer and hands back the
    // old one, which is released only once this record is already consistent.
    qzSpatial* old = std::exchange(mIntersected, std::exchange(other.mIntersected, nullptr));
    if (old) old->DecrementReferences();
    copyValues(other);
  }
  return *this;
}

qzPickRecord::~qzPickRecord() {
  if (mIntersected) mIntersected->DecrementReferences();
}

// ------------------------------------------------------------------ picker

const qzPickRecord qzPicker::ms_kInvalid;

void qzPicker::Execute(qzSpatial* root, const Wm4::Vector3<float>& origin, const Wm4::Vector3<float>& direction,
                       float tMin, float tMax, bool skipRootChecks) {
  mOrigin = origin;
  mDirection = direction;
  mTMin = tMin;
  mTMax = tMax;
  // The previous records go after the traversal: one of them may hold the
  // last reference to the root.
  std::vector<qzPickRecord> previous = std::move(mRecords);
  // A moved-from vector has an unspecified content, so it is emptied explicitly.
  mRecords.clear();
  traverse(root, skipRootChecks);
}

void qzPicker::traverse(qzSpatial* root, bool skipRootChecks) {
  for (qzSubtreeWalk walk(root); qzSpatial* spatial = walk.next();) {
    // skipRootChecks exempts only the root, and only from the ignore and culling checks; its bound
    // is still tested below.
    const bool checked = spatial != root || !skipRootChecks;
    if (checked &&
        (spatial->isIgnored() || (mIgnoreCullAlways && spatial->getCullingMode() == qzSpatial::CULL_ALWAYS))) {
      walk.skipChildren();
      continue;
    }
    // A missed bound rules out the whole subtree, so a stale world bound would hide hits beneath
    // it.
    const bool boundHit = spatial->getWorldBound().testIntersection(mOrigin, mDirection, mTMin, mTMax);
    if (!boundHit) walk.skipChildren();
    else if (!spatial->IsDerived(qzNode::TYPE) && spatial->IsDerived(qzTriangles::TYPE))
      pickTriangles(static_cast<qzTriangles*>(spatial));
  }
}

void qzPicker::pickTriangles(qzTriangles* geometry) {
  // A triangle geometry without both buffers has nothing to hit.
  if (!geometry->getVertexBuffer() || !geometry->getIndexBuffer()) return;
  qzRendererInterface::LoadCPUData(geometry->getVertexBuffer().get());
  qzRendererInterface::LoadCPUData(geometry->getIndexBuffer().get());

  const qzGenericTransformation<float>& world = geometry->getWorldTransform();
  // Moving the ray into model space once saves transforming each triangle. The direction is not
  // normalized, so t means the same in both spaces and can be compared with the world-space range.
  const Wm4::Ray3<float> ray(world.ApplyInverse(mOrigin, true), world.InvertVector(mDirection));
  Wm4::Triangle3<float> triangle;
  // Built once, ahead of the loop: it has to refer to the triangle variable, which
  // GetModelTriangle refills on each pass.
  IntrRay3CullTriangle3f intersector(ray, triangle, mIgnoreBackfacing);
  const int triangles = geometry->GetTriangleQuantity();
  for (int i = 0; i < triangles; ++i) {
    if (!geometry->GetModelTriangle(i, triangle) || !intersector.Find()) continue;
    const float t = intersector.GetRayT();
    if (mTMin <= t && t <= mTMax)
      mRecords.emplace_back(geometry, t, i, intersector.GetTriB0(), intersector.GetTriB1(), intersector.GetTriB2());
  }
}

// With hits at t = -2, 0.5 and 3 this returns 0.5, GetClosestNonpositive returns -2 and
// GetClosestToZero returns 0.5. The reference points into mRecords, so it holds only until the
// next Execute; without a match it is ms_kInvalid.
const qzPickRecord& qzPicker::GetClosestNonnegative() const {
  const qzPickRecord* best = nullptr;
  for (const qzPickRecord& record : mRecords)
    if (record.mT >= 0.0f && (!best || record.mT < best->mT)) best = &record;
  return best ? *best : ms_kInvalid;
}

// Among values at or below zero the closest is the largest. A hit at exactly 0 qualifies here and
// in GetClosestNonnegative.
const qzPickRecord& qzPicker::GetClosestNonpositive() const {
  const qzPickRecord* best = nullptr;
  for (const qzPickRecord& record : mRecords)
    if (record.mT <= 0.0f && (!best || record.mT > best->mT)) best = &record;
  return best ? *best : ms_kInvalid;
}

const qzPickRecord& qzPicker::GetClosestToZero() const {
  if (mRecords.empty()) return ms_kInvalid;
  const qzPickRecord* best = &mRecords.front();
  // The strict comparison keeps the earliest record on a tie, such as t = -1 followed by t = 1.
  for (const qzPickRecord& record : mRecords)
    if (std::fabs(record.mT) < std::fabs(best->mT)) best = &record;
  return *best;
}

} // namespace qz
