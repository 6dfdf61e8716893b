/*
 * Inline helpers that turn engine data into the plain positions and shapes Wm4 works on. Missing
 * input comes back as an empty vector or null, which callers test before fitting.
 */
#pragma once

// What the sphere and the box volumes share: reading positions, converting
// one kind into the other, the line queries and the vector records.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Line3.h>
#include <Wm4/Math.h>
#include <Wm4/Ray3.h>
#include <Wm4/Segment3.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qz::legacyvolume {

using tVector = Wm4::Vector3<float>;

/// The positions of a buffer that has them (three channels or more), else
/// none.
inline std::vector<tVector> positionsOf(const qzVertexBuffer* vertices) {
  std::vector<tVector> positions;
  if (!vertices || !vertices->getDataByte() || vertices->GetAttributes().GetPositionChannels() < 3)
    return positions;
  // A negative count is clamped before the cast, as it would otherwise become a huge unsigned size
  // and make reserve throw.
  positions.reserve(std::size_t(std::max(vertices->GetVertexQuantity(), 0)));
  for (int i = 0; i < vertices->GetVertexQuantity(); ++i)
    positions.push_back(vertices->Position3(i));
  return positions;
}

// Lends the array's own storage without a copy, so the pointer is good only while the array keeps
// it.
inline const tVector* pointsOf(const qzVector3fArray* points, int& quantity) {
  quantity = points && points->GetData() ? points->GetQuantity() : 0;
  return quantity > 0 ? points->GetData() : nullptr;
}

inline Wm4::Box3<float> sphereAsBox(const Wm4::Sphere3<float>& sphere) {
  const float r = sphere.Radius;
  return Wm4::Box3<float>(sphere.Center, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, r, r,
                          r);
}

// The radius is the half diagonal, so the corners lie on the sphere: extents 1, 2, 2 give sqrt(9)
// = 3.
inline Wm4::Sphere3<float> boxAsSphere(const Wm4::Box3<float>& box) {
  const float* e = box.Extent;
  return Wm4::Sphere3<float>(box.Center, std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]));
}

// The cast is unchecked: call this only after GetBVType has returned 1, and sphereOf only after 0.
inline const Wm4::Box3<float>& boxOf(const qzLegacyBoundingVolume* volume) {
  return static_cast<const qzLegacyBoxBV*>(volume)->GetBox();
}

inline const Wm4::Sphere3<float>& sphereOf(const qzLegacyBoundingVolume* volume) {
  return static_cast<const qzLegacySphereBV*>(volume)->GetSphere();
}

/// The line, ray or segment query of the volume V that the bounds select.
template <template <typename> class LineQuery, template <typename> class RayQuery, class Volume,
          class SegmentTest>
inline bool testLinear(const Volume& volume, const tVector& origin, const tVector& direction,
                       float tmin, float tmax, SegmentTest segmentTest) {
  constexpr float kMax = Wm4::Math<float>::MAX_REAL;
  // The bounds must be exactly -MAX_REAL or MAX_REAL to select a line or a ray; an infinity does
  // not match.
  if (tmin == -kMax) {
    const Wm4::Line3<float> line(origin, direction);
    return LineQuery<float>(line, volume).Test();
  }
  if (tmax == kMax) {
    const Wm4::Ray3<float> ray(origin, direction);
    return RayQuery<float>(ray, volume).Test();
  }
  const float half = tmax * 0.5f;
  // Wm4 describes a segment by midpoint, direction and half length: tmax 10 gives the midpoint
  // origin + 5 * direction and half length 5.
  const Wm4::Segment3<float> segment(origin + direction * half, direction, half);
  // Supplied by the caller because the box's segment query takes an additional constructor
  // argument.
  return segmentTest(segment);
}

inline void writeVector(qzBaseStream& stream, const tVector& v) {
  stream.Write(3, static_cast<const float*>(v));
}
inline void readVector(qzBaseStream& stream, tVector& v) { stream.Read(3, static_cast<float*>(v)); }

} // namespace qz::legacyvolume
