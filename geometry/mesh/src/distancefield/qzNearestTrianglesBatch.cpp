// The batch search of the distance field: the nearest triangles of a cell's
// samples, four samples per step on SSE registers. Branches of the
// single-point rule (tNearestPoint.h) become lane masks and selects, in the
// same order of operations, so a sample gets the same floats either way.
// The search keeps, per subtree, the set of groups of four samples that its
// box may still bring nearer (each group's box grown by the group's largest
// best distance); a subtree with none is passed over, and a triangle is
// tested only against the groups of that set whose own test it passes,
// sample by sample beyond each one's best distance. The batch is searched in
// chunks of 64 groups, each in the same order of subtrees (set by the whole
// batch's box), so a sample meets the same triangles in the same order
// whatever the chunk. Small batches, and batches spread far beyond their
// samples' distances, gain nothing from groups: each of their samples is
// searched on its own, in the groups' order of subtrees, so that it ends
// with the same triangle.

#include <qzMeshLib/qzSurfacicDistanceField.h>

#include "distancefield/tNearestPoint.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using tVector3f = Wm4::Vector3<float>;

inline __m128 select(__m128 mask, __m128 a, __m128 b) {
  return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}
inline __m128 dot3(__m128 ax, __m128 ay, __m128 az, __m128 bx, __m128 by, __m128 bz) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(ax, bx), _mm_mul_ps(ay, by)), _mm_mul_ps(az, bz));
}
inline __m128 weighted(__m128 alpha, __m128 a, __m128 beta, __m128 b, __m128 rest, __m128 c) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(alpha, a), _mm_mul_ps(beta, b)), _mm_mul_ps(rest, c));
}

} // namespace

/// The groups as arrays of four-group blocks: box corners per axis and the
/// largest squared distance, the padding groups empty (never nearer).
struct qzSurfacicDistanceField::tSampleGroups {
  std::uint32_t noGroups;
  std::uint32_t noBlocks;
  std::vector<float> storage;
  float* low[3];
  float* high[3];
  float* largest;

  tSampleGroups(const tSamplesDataSOA& batch, std::uint32_t count)
      : noGroups((count + 3) / 4), noBlocks((noGroups + 3) / 4),
        storage(7 * std::size_t(noBlocks) * 4) {
    const std::size_t padded = std::size_t(noBlocks) * 4;
    for (int axis = 0; axis < 3; ++axis) {
      low[axis] = storage.data() + std::size_t(axis) * padded;
      high[axis] = storage.data() + std::size_t(3 + axis) * padded;
      std::fill(low[axis], low[axis] + padded, std::numeric_limits<float>::infinity());
      std::fill(high[axis], high[axis] + padded, -std::numeric_limits<float>::infinity());
    }
    largest = storage.data() + 6 * padded;
    for (std::uint32_t k = 0; k < count; ++k) {
      const tVector3f p = batch.positions->get(k);
      const std::uint32_t g = k / 4;
      for (int axis = 0; axis < 3; ++axis) {
        low[axis][g] = std::min(low[axis][g], p[axis]);
        high[axis][g] = std::max(high[axis][g], p[axis]);
      }
      largest[g] = std::max(largest[g], batch.distancesSquared[k]);
    }
  }

  /// Bit i set: group 4 block + i may come nearer to what lies in box.
  int mayImproveBlock(std::uint32_t block, const qzBBox& box) const {
    const std::size_t at = std::size_t(block) * 4;
    __m128 gap = _mm_setzero_ps();
    for (int axis = 0; axis < 3; ++axis) {
      const __m128 below =
          _mm_sub_ps(_mm_loadu_ps(low[axis] + at), _mm_set1_ps(box.getMaxPoint()[axis]));
      const __m128 above =
          _mm_sub_ps(_mm_set1_ps(box.getMinPoint()[axis]), _mm_loadu_ps(high[axis] + at));
      const __m128 d = _mm_max_ps(_mm_max_ps(below, above), _mm_setzero_ps());
      gap = _mm_add_ps(gap, _mm_mul_ps(d, d));
    }
    return _mm_movemask_ps(_mm_cmpngt_ps(gap, _mm_loadu_ps(largest + at)));
  }
  /// The groups of candidates (group first + i at bit i, first a multiple
  /// of 4) that may come nearer to what lies in box.
  std::uint64_t mayImprove(std::uint64_t candidates, std::uint32_t first, const qzBBox& box) const {
    std::uint64_t kept = 0;
    for (std::uint64_t left = candidates; left;) {
      const unsigned shift = unsigned(__builtin_ctzll(left)) & ~3u;
      kept |= std::uint64_t(mayImproveBlock((first + shift) / 4, box)) << shift;
      left &= ~(std::uint64_t(0xF) << shift);
    }
    return kept & candidates;
  }
};

void qzSurfacicDistanceField::computeTriangleDistanceToSamples(std::uint32_t t,
                                                               tSamplesDataSOA& batch,
                                                               std::uint32_t count,
                                                               float& bound) const {
  tVector3f a, b, c;
  if (mUVMatrices[t].isDegenerate() || !readCorners(t, a, b, c)) return;
  updateSamplesWithTriangle(mUVMatrices[t], t, a, b, c, batch, count, bound, nullptr, 0, 0);
}

void qzSurfacicDistanceField::updateSamplesWithTriangle(const tUVMatrix& m, std::uint32_t t,
                                                        const tVector3f& a, const tVector3f& b,
                                                        const tVector3f& c, tSamplesDataSOA& batch,
                                                        std::uint32_t count, float& bound,
                                                        tSampleGroups* groups, std::uint64_t mask,
                                                        std::uint32_t first) const {
  const qzBBox triangleBox = qzBBox(a).selfExpand(b).selfExpand(c);
  const __m128 ax = _mm_set1_ps(a[0]), ay = _mm_set1_ps(a[1]), az = _mm_set1_ps(a[2]);
  const __m128 bx = _mm_set1_ps(b[0]), by = _mm_set1_ps(b[1]), bz = _mm_set1_ps(b[2]);
  const __m128 cx = _mm_set1_ps(c[0]), cy = _mm_set1_ps(c[1]), cz = _mm_set1_ps(c[2]);
  const __m128 ux = _mm_set1_ps(b[0] - a[0]), uy = _mm_set1_ps(b[1] - a[1]),
               uz = _mm_set1_ps(b[2] - a[2]);
  const __m128 vx = _mm_set1_ps(c[0] - a[0]), vy = _mm_set1_ps(c[1] - a[1]),
               vz = _mm_set1_ps(c[2] - a[2]);
  const __m128 r3 = _mm_set1_ps(m.r[3]), r4 = _mm_set1_ps(m.r[4]), r5 = _mm_set1_ps(m.r[5]);
  const __m128 r6 = _mm_set1_ps(m.r[6]), r7 = _mm_set1_ps(m.r[7]), r8 = _mm_set1_ps(m.r[8]);
  const __m128 r9 = _mm_set1_ps(m.r[9]), r10 = _mm_set1_ps(m.r[10]), r11 = _mm_set1_ps(m.r[11]);
  const bool obtuse = m.isObtuse();
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
  const __m128i triangle = _mm_set1_epi32(std::int32_t(t));
  const __m128 boxLowX = _mm_set1_ps(triangleBox.getMinPoint()[0]),
               boxLowY = _mm_set1_ps(triangleBox.getMinPoint()[1]),
               boxLowZ = _mm_set1_ps(triangleBox.getMinPoint()[2]);
  const __m128 boxHighX = _mm_set1_ps(triangleBox.getMaxPoint()[0]),
               boxHighY = _mm_set1_ps(triangleBox.getMaxPoint()[1]),
               boxHighZ = _mm_set1_ps(triangleBox.getMaxPoint()[2]);

  const float* qxs = batch.positions->x();
  const float* qys = batch.positions->y();
  const float* qzs = batch.positions->z();
  float* dxs = batch.differences->x();
  float* dys = batch.differences->y();
  float* dzs = batch.differences->z();
  float* best = batch.distancesSquared;
  std::uint32_t* nearest = batch.nearestTriangles;
  __m128 largest = zero;

  // The group of samples k to k + 3.
  const auto update = [&](std::uint32_t k) {
    const __m128 qx = _mm_loadu_ps(qxs + k), qy = _mm_loadu_ps(qys + k), qz = _mm_loadu_ps(qzs + k);
    // Lanes past the count carry no sample: they do not count in the bound.
    const std::uint32_t live = count - k;
    const __m128 inBatch =
        live >= 4 ? _mm_castsi128_ps(_mm_set1_epi32(-1))
                  : _mm_castsi128_ps(_mm_cmplt_epi32(_mm_setr_epi32(0, 1, 2, 3),
                                                     _mm_set1_epi32(std::int32_t(live))));
    if (groups) {
      // The same per sample: its gap to the triangle's box, beyond its own
      // best distance, leaves it as it is.
      const __m128 gx = _mm_max_ps(_mm_max_ps(_mm_sub_ps(boxLowX, qx), _mm_sub_ps(qx, boxHighX)), zero);
      const __m128 gy = _mm_max_ps(_mm_max_ps(_mm_sub_ps(boxLowY, qy), _mm_sub_ps(qy, boxHighY)), zero);
      const __m128 gz = _mm_max_ps(_mm_max_ps(_mm_sub_ps(boxLowZ, qz), _mm_sub_ps(qz, boxHighZ)), zero);
      const __m128 gap = dot3(gx, gy, gz, gx, gy, gz);
      if (!_mm_movemask_ps(_mm_and_ps(inBatch, _mm_cmpngt_ps(gap, _mm_loadu_ps(best + k))))) return;
    }
    const __m128 wx = _mm_sub_ps(qx, ax), wy = _mm_sub_ps(qy, ay), wz = _mm_sub_ps(qz, az);
    const __m128 s1 = dot3(ux, uy, uz, wx, wy, wz);
    const __m128 s2 = dot3(vx, vy, vz, wx, wy, wz);
    __m128 beta = _mm_sub_ps(_mm_mul_ps(r5, s1), _mm_mul_ps(r4, s2));
    __m128 gamma = _mm_sub_ps(_mm_mul_ps(r3, s2), _mm_mul_ps(r4, s1));

    const __m128 behindAC = _mm_cmplt_ps(beta, zero);
    __m128 onAB = zero, gammaAB = zero, betaAB = zero;
    if (obtuse) {
      gammaAB = _mm_add_ps(_mm_mul_ps(beta, r9), _mm_mul_ps(gamma, r10));
      betaAB = _mm_mul_ps(gammaAB, r11);
      onAB = _mm_and_ps(behindAC, _mm_cmplt_ps(betaAB, zero));
    }
    const __m128 ontoAC = _mm_andnot_ps(onAB, behindAC);
    gamma = select(ontoAC, _mm_add_ps(gamma, _mm_mul_ps(beta, r6)), gamma);
    beta = select(ontoAC, zero, beta);
    beta = select(onAB, betaAB, beta);
    gamma = select(onAB, gammaAB, gamma);

    beta = select(_mm_cmplt_ps(gamma, zero), _mm_add_ps(beta, _mm_mul_ps(gamma, r7)), beta);
    beta = _mm_max_ps(beta, zero);
    __m128 alpha = _mm_sub_ps(_mm_sub_ps(one, _mm_max_ps(gamma, zero)), beta);
    const __m128 pastBC = _mm_cmplt_ps(alpha, zero);
    beta = select(pastBC,
                  _mm_min_ps(_mm_max_ps(_mm_add_ps(_mm_mul_ps(alpha, r8), beta), zero), one), beta);
    alpha = _mm_max_ps(alpha, zero);
    const __m128 rest = _mm_sub_ps(_mm_sub_ps(one, alpha), beta);

    const __m128 dx = _mm_sub_ps(weighted(alpha, ax, beta, bx, rest, cx), qx);
    const __m128 dy = _mm_sub_ps(weighted(alpha, ay, beta, by, rest, cy), qy);
    const __m128 dz = _mm_sub_ps(weighted(alpha, az, beta, bz, rest, cz), qz);
    const __m128 s = dot3(dx, dy, dz, dx, dy, dz);
    const __m128 old = _mm_loadu_ps(best + k);
    const __m128 closer = _mm_cmplt_ps(s, old);
    _mm_storeu_ps(dxs + k, select(closer, dx, _mm_loadu_ps(dxs + k)));
    _mm_storeu_ps(dys + k, select(closer, dy, _mm_loadu_ps(dys + k)));
    _mm_storeu_ps(dzs + k, select(closer, dz, _mm_loadu_ps(dzs + k)));
    if (nearest) {
      __m128i* at = reinterpret_cast<__m128i*>(nearest + k);
      const __m128i taken = _mm_castps_si128(closer);
      const __m128i previous = _mm_loadu_si128(at);
      _mm_storeu_si128(
          at, _mm_or_si128(_mm_and_si128(taken, triangle), _mm_andnot_si128(taken, previous)));
    }
    const __m128 updated = _mm_min_ps(s, old);
    _mm_storeu_ps(best + k, updated);
    const __m128 live4 = _mm_and_ps(inBatch, updated);
    if (groups) {
      __m128 g = _mm_max_ps(live4, _mm_movehl_ps(live4, live4));
      g = _mm_max_ss(g, _mm_shuffle_ps(g, g, 1));
      groups->largest[k / 4] = _mm_cvtss_f32(g);
    } else {
      largest = _mm_max_ps(live4, largest);
    }
  };
  if (groups) {
    // The search keeps the bound of each group itself.
    for (std::uint64_t left = mask; left; left &= left - 1)
      update(4 * (first + std::uint32_t(__builtin_ctzll(left))));
    return;
  }
  for (std::uint32_t k = 0; k < count; k += 4) update(k);
  __m128 widest = _mm_max_ps(largest, _mm_movehl_ps(largest, largest));
  widest = _mm_max_ss(widest, _mm_shuffle_ps(widest, widest, 1));
  const float m4 = _mm_cvtss_f32(widest);
  if (m4 < bound) bound = m4;
}

float qzSurfacicDistanceField::seedSamples(const std::uint32_t* candidates,
                                           tSamplesDataSOA& batch, std::uint32_t count) const {
  float largest = 0.0f;
  for (std::uint32_t k = 0; k < count; ++k) {
    const std::uint32_t t = candidates[k];
    tVector3f a, b, c;
    if (t < getNoTriangles() && !mUVMatrices[t].isDegenerate() && readCorners(t, a, b, c)) {
      // The single-lane rule: the floats the four-wide update would give.
      const tVector3f d =
          qz::meshlib::nearestTrianglePoint(mUVMatrices[t], a, b, c, batch.positions->get(k)) -
          batch.positions->get(k);
      const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
      if (s < batch.distancesSquared[k]) {
        batch.distancesSquared[k] = s;
        batch.differences->set(k, d);
        if (batch.nearestTriangles) batch.nearestTriangles[k] = t;
      }
    }
    largest = std::max(largest, batch.distancesSquared[k]);
  }
  return largest;
}

bool qzSurfacicDistanceField::searchesSampleBySample(const qzBBox& samplesBox, std::uint32_t count,
                                                     float bound) {
  // A few samples share too few triangles to pay for the update's set-up
  // per triangle; samples spread far beyond their distances (crossings on
  // the offset surface across several cells) reach triangles of their own.
  if (count < kSampleBySampleBelow) return true;
  if (samplesBox.isEmpty()) return false;
  qzBBox::tAxis axis;
  const float extent = samplesBox.getMaxExtent(axis);
  return extent * extent > kSpreadFactor * bound;
}

void qzSurfacicDistanceField::findNearestTrianglesToSamples(std::uint32_t node,
                                                            const qzBBox& samplesBox,
                                                            tSamplesDataSOA& batch,
                                                            std::uint32_t count,
                                                            float& bound) const {
  if (searchesSampleBySample(samplesBox, count, bound)) {
    const tVector3f centre = samplesBox.getCenter();
    for (std::uint32_t k = 0; k < count; ++k) searchOneSample(node, centre, batch, k);
  } else {
    tSampleGroups groups(batch, count);
    for (std::uint32_t first = 0; first < groups.noGroups; first += 64) {
      const std::uint32_t n = std::min(groups.noGroups - first, 64u);
      const std::uint64_t all = n == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
      searchSampleGroups(node, samplesBox, batch, count, groups, all, first);
    }
  }
  float largest = 0.0f;
  for (std::uint32_t k = 0; k < count; ++k) largest = std::max(largest, batch.distancesSquared[k]);
  if (largest < bound) bound = largest;
}

void qzSurfacicDistanceField::searchSampleGroups(std::uint32_t node, const qzBBox& samplesBox,
                                                 tSamplesDataSOA& batch, std::uint32_t count,
                                                 tSampleGroups& groups, std::uint64_t mask,
                                                 std::uint32_t first) const {
  for (;;) {
    const qzGNode& n = mBVH.getNode(node);
    // Only the groups that the subtree's box may bring nearer go on.
    mask = groups.mayImprove(mask, first, n.getBBox());
    if (!mask) return;
    if (n.isLeaf()) {
      const std::uint32_t start = n.getPrimStartIdx();
      for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
        const tLeafTriangle& e = mLeafTriangles[start + i];
        if (!e.usable) continue;
        // Every sample of a group is at least its gap away from the
        // triangle: beyond the group's largest distance it changes none.
        const std::uint64_t near =
            groups.mayImprove(mask, first, qzBBox(e.a).selfExpand(e.b).selfExpand(e.c));
        float unused = 0.0f;
        if (near)
          updateSamplesWithTriangle(e.record, e.triangle, e.a, e.b, e.c, batch, count, unused,
                                    &groups, near, first);
      }
      return;
    }
    const std::uint32_t left = n.getLeftChildIdx(), right = n.getRightChildIdx();
    const bool leftFirst = searchesLeftFirst(n, samplesBox.getCenter());
    searchSampleGroups(leftFirst ? left : right, samplesBox, batch, count, groups, mask, first);
    node = leftFirst ? right : left;
  }
}

bool qzSurfacicDistanceField::searchesLeftFirst(const qzGNode& n, const tVector3f& centre) const {
  // The hierarchy keeps no split coordinate of its own: the plane between
  // the two children's boxes on the split axis stands for it.
  const int k = qzBBox::axisIndex(static_cast<qzBBox::tAxis>(n.getAxis()));
  const float split = 0.5f * (mBVH.getNode(n.getLeftChildIdx()).getBBox().getMaxPoint()[k] +
                              mBVH.getNode(n.getRightChildIdx()).getBBox().getMinPoint()[k]);
  return centre[k] <= split;
}

void qzSurfacicDistanceField::searchOneSample(std::uint32_t node, const tVector3f& centre,
                                              tSamplesDataSOA& batch, std::uint32_t k) const {
  // A triangle replaces the sample's best only when strictly nearer, so
  // among equally near triangles the first met stays: the groups' order of
  // subtrees keeps the same one.
  const tVector3f q = batch.positions->get(k);
  float& best = batch.distancesSquared[k];
  for (;;) {
    const qzGNode& n = mBVH.getNode(node);
    const tVector3f gap = n.getBBox().projectOntoBBox(q) - q;
    if (gap.Dot(gap) > best) return;
    if (n.isLeaf()) {
      const std::uint32_t start = n.getPrimStartIdx();
      for (std::uint32_t i = 0; i < n.getNoPrimitives(); ++i) {
        const tLeafTriangle& e = mLeafTriangles[start + i];
        if (!e.usable) continue;
        // Nearest point - sample, as the four-wide update computes it.
        const tVector3f d = qz::meshlib::nearestTrianglePoint(e.record, e.a, e.b, e.c, q) - q;
        const float s = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        if (s < best) {
          best = s;
          batch.differences->set(k, d);
          if (batch.nearestTriangles) batch.nearestTriangles[k] = e.triangle;
        }
      }
      return;
    }
    const std::uint32_t left = n.getLeftChildIdx(), right = n.getRightChildIdx();
    const bool leftFirst = searchesLeftFirst(n, centre);
    searchOneSample(leftFirst ? left : right, centre, batch, k);
    node = leftFirst ? right : left;
  }
}
