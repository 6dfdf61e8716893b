/*
 * Keeps a bounding box aligned to the axes as centre, half extents and the radius of the sphere
 * around it, and builds, merges, transforms, tests and streams it. Extents are set through
 * setBoxExtent, which derives the radius; a negative or NaN value marks the volume invalid. Point
 * data goes through computeFromDataBox to the SSE fold in boxOfPoints. Queries answer false or 0
 * for an invalid volume, and merging skips one. Streams from version 6.28 on hold all three
 * values, older ones either a sphere or a box record.
 */
#include <qzSceneGraph/qzBoundingVolume.h>

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzLegacyBoundingVolume.h>
#include <qzSceneGraph/qzLegacyBoxBV.h>
#include <qzSceneGraph/qzLegacySphereBV.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Math.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

namespace qz {

namespace {

using tVector = qzBoundingVolume::tVector;

constexpr qzStreamVersion kValueRecordVersion(6, 28);
// Radius 4, extents 12 and centre 12 bytes.
constexpr int kValueRecordBytes = 28;
// Flag 1, centre 12, three axes 36 and extents 12 bytes.
constexpr int kLegacyBoxBytes = 61;
// Flag 1, centre 12 and radius 4 bytes.
constexpr int kLegacySphereBytes = 17;
// Also the marker for an open end in the line and ray test below.
constexpr float kMax = std::numeric_limits<float>::max();

/// The cross-product half of the separating-axis tests of a line, a ray or
/// a segment against an axis-aligned box: the three axes D x e_i.
bool crossAxesOverlap(const tVector& extent, const tVector& direction, const tVector& diff) {
  const float absDir[3] = {std::fabs(direction[0]), std::fabs(direction[1]), std::fabs(direction[2])};
  const tVector cross = direction.Cross(diff);
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    const int k = (i + 2) % 3;
    // The right side is the reach of the box along this axis. With D = (1, 0, 0), extents of 1 and
    // diff = (0, 2, 0), the cross product is (0, 0, 2); for i = 2 the reach is 1, and 2 > 1 proves
    // a gap. Neither side needs D to have unit length, as both scale with it.
    if (std::fabs(cross[i]) > extent[j] * absDir[k] + extent[k] * absDir[j]) return false;
  }
  return true;
}

// One point's position in the first three lanes (the fourth is 0), read
// without touching a byte past it.
__m128 loadPoint(const unsigned char* point) {
  double xy;
  float z;
  std::memcpy(&xy, point, sizeof(xy));
  std::memcpy(&z, point + sizeof(xy), sizeof(z));
  return _mm_movelh_ps(_mm_castpd_ps(_mm_set_sd(xy)), _mm_set_ss(z));
}

/// The low and high corners of `count` (> 0) positions `stride` bytes apart,
/// as the serial fold low = std::min(low, p), high = std::max(high, p) from
/// (MAX, -MAX) gives them: a NaN coordinate never replaces a corner and,
/// between +0 and -0, the first met stays. _mm_min_ps(p, low) is
/// p < low ? p : low and _mm_max_ps(p, high) is p > high ? p : high: that
/// same fold.
/// Four contiguous runs are folded side by side (four independent chains),
/// then merged in their order by the same fold, which keeps the first met.
void boxOfPoints(const unsigned char* bytes, std::size_t count, std::size_t stride, tVector& low, tVector& high) {
  constexpr int kRuns = 4;
  // Ten points give runs of 2 starting at points 0, 2, 4 and 6, with points 8 and 9 left over.
  // Below four points the runs are empty and the tail loop takes them all; untouched runs keep
  // their start values and change nothing in the merge.
  const std::size_t run = count / kRuns;
  __m128 lows[kRuns];
  __m128 highs[kRuns];
  for (int r = 0; r < kRuns; ++r) {
    lows[r] = _mm_set1_ps(kMax);
    highs[r] = _mm_set1_ps(-kMax);
  }
  const unsigned char* starts[kRuns];
  for (int r = 0; r < kRuns; ++r) starts[r] = bytes + std::size_t(r) * run * stride;
  for (std::size_t n = 0; n < run; ++n) {
    const std::size_t offset = n * stride;
    for (int r = 0; r < kRuns; ++r) {
      const __m128 p = loadPoint(starts[r] + offset);
      lows[r] = _mm_min_ps(p, lows[r]);
      highs[r] = _mm_max_ps(p, highs[r]);
    }
  }
  // What the even split leaves belongs at the end of the last run.
  for (std::size_t n = std::size_t(kRuns) * run; n < count; ++n) {
    const __m128 p = loadPoint(bytes + n * stride);
    lows[kRuns - 1] = _mm_min_ps(p, lows[kRuns - 1]);
    highs[kRuns - 1] = _mm_max_ps(p, highs[kRuns - 1]);
  }
  for (int r = 1; r < kRuns; ++r) {
    // The earlier run must stay the second operand: on a tie the instruction returns that one,
    // which keeps the first value met.
    lows[0] = _mm_min_ps(lows[r], lows[0]);
    highs[0] = _mm_max_ps(highs[r], highs[0]);
  }
  float l[4], h[4];
  _mm_storeu_ps(l, lows[0]);
  _mm_storeu_ps(h, highs[0]);
  low = tVector(l[0], l[1], l[2]);
  high = tVector(h[0], h[1], h[2]);
}

} // namespace

bool qzBoundingVolume::isValid() const {
  // Written as >= so that a NaN fails.
  return mRadius >= 0.0f && mExtent[0] >= 0.0f && mExtent[1] >= 0.0f && mExtent[2] >= 0.0f;
}

// Half the box diagonal: extents (1, 2, 2) give 3. Infinite or negative extents, or a sum of
// squares that overflows, give -1; a NaN extent passes through to a NaN radius, and isValid()
// refuses both.
float qzBoundingVolume::computeRadiusFromExtent(const tVector& extent) {
  for (int i = 0; i < 3; ++i)
    if (std::isinf(extent[i]) || extent[i] < 0.0f) return -1.0f;
  const float radius = std::sqrt(extent[0] * extent[0] + extent[1] * extent[1] + extent[2] * extent[2]);
  return std::isinf(radius) ? -1.0f : radius;
}

// Returns true even for unusable extents; whether the volume can be used shows in isValid().
// Extents and radius are set together here so that they stay in step.
bool qzBoundingVolume::setBoxExtent(const tVector& extent) {
  mExtent = extent;
  mRadius = computeRadiusFromExtent(extent);
  return true;
}

bool qzBoundingVolume::getBBox(Wm4::Box3<float>& box) const {
  box = Wm4::Box3<float>(mCenter, tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z, mExtent[0], mExtent[1],
                         mExtent[2]);
  return true;
}

void qzBoundingVolume::computeFromDataBox(const tVector* points, int count, int stride) {
  if (count <= 0) {
    // No points: the extents come out negative, the centre at the origin.
    mCenter = tVector(0.0f, 0.0f, 0.0f);
    setBoxExtent(tVector(-1.0f, -1.0f, -1.0f));
    return;
  }
  tVector low, high;
  boxOfPoints(reinterpret_cast<const unsigned char*>(points), std::size_t(count), std::size_t(stride), low, high);
  // If an axis has nothing but NaN coordinates, low stays at MAX and high at -MAX, so its extent
  // comes out negative and the volume is invalid.
  mCenter = (high + low) * 0.5f;
  setBoxExtent((high - low) * 0.5f);
}

// The box may be rotated, so its eight corners are built and bounded afresh. The bits of the
// corner number choose the signs: corner 5 (binary 101) is +, -, + along axes 0, 1 and 2.
void qzBoundingVolume::setFromBox(const Wm4::Box3<float>& box) {
  tVector corners[8];
  for (int corner = 0; corner < 8; ++corner) {
    tVector point = box.Center;
    for (int axis = 0; axis < 3; ++axis)
      point += box.Axis[axis] * ((corner >> axis & 1) ? box.Extent[axis] : -box.Extent[axis]);
    corners[corner] = point;
  }
  computeFromDataBox(corners, 8);
}

void qzBoundingVolume::computeFromData(const qzVertexBuffer* buffer) {
  // A null buffer leaves the volume as it was, whereas a buffer without usable positions makes it
  // invalid.
  if (!buffer) return;
  const qzAttributes& layout = buffer->GetAttributes();
  const std::byte* data = buffer->getDataByte();
  if (!data || layout.GetPositionChannels() < 3 || buffer->GetVertexSizeByte() <= 0) {
    computeFromDataBox(nullptr, 0);
    return;
  }
  // Positions are read in place: the start is moved to the position attribute and the stride is
  // the whole vertex size.
  computeFromDataBox(reinterpret_cast<const tVector*>(data + layout.GetPositionOffsetByte()),
                     buffer->GetVertexQuantity(), buffer->GetVertexSizeByte());
}

void qzBoundingVolume::computeFromData(const qzVector3fArray* points) {
  if (!points) return;
  computeFromDataBox(points->GetData(), points->GetData() ? points->GetQuantity() : 0);
}

bool qzBoundingVolume::contains(const tVector& point) const {
  if (!isValid()) return false;
  // Points on the surface count as inside.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(point[i] - mCenter[i]) > mExtent[i]) return false;
  return true;
}

// An invalid volume acts as the empty one: adding it changes nothing, and growing from it takes
// over the other volume. Centre 0 with extent 1 joined with centre 4 and extent 1 spans -1 to 5,
// hence centre 2 and extent 3.
void qzBoundingVolume::growToContain(const qzBoundingVolume& other) {
  if (!other.isValid()) return;
  if (!isValid()) {
    *this = other;
    return;
  }
  tVector low, high;
  for (int i = 0; i < 3; ++i) {
    low[i] = std::min(mCenter[i] - mExtent[i], other.mCenter[i] - other.mExtent[i]);
    high[i] = std::max(mCenter[i] + mExtent[i], other.mCenter[i] + other.mExtent[i]);
  }
  mCenter = (high + low) * 0.5f;
  setBoxExtent((high - low) * 0.5f);
}

void qzBoundingVolume::copyFrom(const qzBoundingVolume& other) {
  if (other.isValid()) *this = other;
}

bool qzBoundingVolume::testIntersection(const qzBoundingVolume& other) const {
  if (!isValid() || !other.isValid()) return false;
  // Boxes that merely touch count as intersecting.
  for (int i = 0; i < 3; ++i)
    if (std::fabs(mCenter[i] - other.mCenter[i]) > mExtent[i] + other.mExtent[i]) return false;
  return true;
}

bool qzBoundingVolume::testIntersection(const tVector& origin, const tVector& direction, float tmin,
                                        float tmax) const {
  if (!isValid()) return false;
  // An open lower end means a full line, for which the three cross axes are enough.
  if (tmin == -kMax) return crossAxesOverlap(mExtent, direction, origin - mCenter);
  if (tmax == kMax) {
    const tVector diff = origin - mCenter;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(diff[i]) > mExtent[i] && diff[i] * direction[i] >= 0.0f) return false;
    return crossAxesOverlap(mExtent, direction, diff);
  }
  // What remains is a segment from the origin to tmax, handled by its midpoint and half length.
  // With direction (1, 0, 0) and tmax 4 the midpoint lies 2 along x and the reach on x is 2.
  const float halfLength = tmax * 0.5f;
  const tVector diff = origin + direction * halfLength - mCenter;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(diff[i]) > mExtent[i] + halfLength * std::fabs(direction[i])) return false;
  return crossAxesOverlap(mExtent, direction, diff);
}

// Bounds the eight transformed corners, so a rotated box gets a larger aligned one. An invalid
// volume leaves out untouched.
void qzBoundingVolume::transformBy(const qzGenericTransformation<float>& transformation,
                                   qzBoundingVolume& out) const {
  if (!isValid()) return;
  const tVector center = transformation.ApplyForward(mCenter, true);
  tVector low(kMax, kMax, kMax);
  tVector high(-kMax, -kMax, -kMax);
  for (int corner = 0; corner < 8; ++corner) {
    tVector p = mCenter;
    for (int i = 0; i < 3; ++i) p[i] += (corner >> i & 1) ? mExtent[i] : -mExtent[i];
    const tVector q = transformation.ApplyForward(p, true);
    for (int i = 0; i < 3; ++i) {
      low[i] = std::min(low[i], q[i]);
      high[i] = std::max(high[i], q[i]);
    }
  }
  // Written only after the last read of this volume's members, so out may be the same object.
  out.mCenter = center;
  out.setBoxExtent((high - low) * 0.5f);
}

int qzBoundingVolume::whichSide(const Wm4::Plane3<float>& plane) const {
  if (!isValid()) return 0;
  const tVector& n = plane.Normal;
  const float s = n.Dot(mCenter) - plane.Constant;
  // Half the width of the box along the normal. For normal (0, 1, 0), constant 2, centre y 5 and
  // extent y 1, s is 3 and r is 1, so the result is 1. A box that touches the plane from one side
  // counts as on that side.
  const float r = std::fabs(n[0]) * mExtent[0] + std::fabs(n[1]) * mExtent[1] + std::fabs(n[2]) * mExtent[2];
  if (s >= r) return 1;
  if (s <= -r) return -1;
  return 0;
}

void qzBoundingVolume::assign(const qzLegacyBoundingVolume& legacy) {
  // Type 0 is taken as a sphere and any other code as a box; the casts below rely on that.
  if (legacy.GetBVType() != 0) {
    const Wm4::Box3<float>& box = static_cast<const qzLegacyBoxBV&>(legacy).GetBox();
    mCenter = box.Center;
    setBoxExtent(tVector(box.Extent[0], box.Extent[1], box.Extent[2]));
    return;
  }
  const auto& sphere = static_cast<const qzLegacySphereBV&>(legacy);
  const float rho = sphere.GetRadius();
  mCenter = sphere.GetCenter();
  setBoxExtent(tVector(rho, rho, rho));
}

qzLegacyBoundingVolume* qzBoundingVolume::createLegacyVolume() const {
  if (!isValid()) return nullptr;
  // A new object for the caller. The radius is half the diagonal, so the sphere encloses the whole
  // box.
  return new qzLegacySphereBV(mCenter, mRadius);
}

// Returns false only for the older sphere record, so the caller can tell which form was stored.
bool qzBoundingVolume::readFromStream(qzBaseStream& stream) {
  if (stream.GetVersion() >= kValueRecordVersion) {
    stream.Read(mRadius);
    stream.Read(mExtent);
    stream.Read(mCenter);
    return true;
  }
  bool sphere = false;
  stream.Read(sphere);
  stream.Read(mCenter);
  if (sphere) {
    float rho = 0.0f;
    stream.Read(rho);
    // The sphere becomes the cube around it, and the radius is derived again from that cube: rho 1
    // gives extents of 1 and a radius of about 1.73.
    setBoxExtent(tVector(rho, rho, rho));
    return false;
  }
  tVector axes[3];
  // Read only to move past them; the volume has no axes of its own.
  stream.Read(3, axes);
  float extent[3] = {0.0f, 0.0f, 0.0f};
  stream.Read(3, extent);
  setBoxExtent(tVector(extent[0], extent[1], extent[2]));
  return true;
}

// The box argument picks the older record form and has no effect from version 6.28 on. The flag
// written is true for a sphere, matching the reader.
void qzBoundingVolume::writeToStream(qzBaseStream& stream, bool box) const {
  if (stream.GetVersion() < kValueRecordVersion) {
    stream.Write(!box);
    stream.Write(mCenter);
    if (!box) {
      stream.Write(mRadius);
      return;
    }
    const tVector axes[3] = {tVector::UNIT_X, tVector::UNIT_Y, tVector::UNIT_Z};
    stream.Write(3, axes);
    stream.Write(mExtent);
    return;
  }
  stream.Write(mRadius);
  stream.Write(mExtent);
  stream.Write(mCenter);
}

int qzBoundingVolume::getDiskUsed(const qzBaseStream& stream, bool box) const {
  if (stream.GetVersion() >= kValueRecordVersion) return kValueRecordBytes;
  return box ? kLegacyBoxBytes : kLegacySphereBytes;
}

} // namespace qz
