// Neighbour lists through the Morton order of a built point hierarchy.
//
// For point c the 2n + 1 points around it in the sorted array fill a
// bounded max-heap of n - 1 candidates and give a first search radius r.
// The box of half-side r around c, as two Morton codes lo and hi, bounds
// where closer points can lie in the sorted array: exponential probes from
// c find an index range outside the window, which a range search halves,
// dropping every part whose smallest common grid cell lies farther than the
// current worst candidate. The in-use mark of a point tells that it is in
// the heap, so no set of visited indices is kept. The candidates, nearest
// first and without the point itself, are then thinned by half-spaces: a
// later candidate F stays only when it lies on c's side of the plane
// through a kept E perpendicular to c - E.

#include "qzMiniBVHImpl.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzTriMesh.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using qz::meshlib::tMiniBVHImpl;

namespace {

constexpr unsigned kEmpty = 0xFFFFFFFFu;
constexpr unsigned kMaxHeap = 256;

/// n: the largest power of two not above min(count, K), within 2 .. 256,
/// halved when it exceeds the count. Below 2 (one point) the search has no
/// heap at all.
unsigned heapSize(unsigned count, unsigned K) {
  const unsigned m = std::min(count, K);
  unsigned n = m == 0 ? 1u : std::bit_floor(m);
  n = std::clamp(n, 2u, kMaxHeap);
  if (n > count) n /= 2;
  return n;
}

template <class Code> class Search {
public:
  Search(const tMiniBVHImpl& bvh, float* points, unsigned count, unsigned stride, unsigned n)
      : mBVH(bvh), mPoints(points), mCount(count), mStride(stride), mN(n) {}

  /// The survivors for point c, nearest first; returns their count.
  unsigned run(unsigned c, unsigned* out) {
    const float* q = record(c);
    mQ[0] = q[0];
    mQ[1] = q[1];
    mQ[2] = q[2];
    mCodeQ = qz::meshlib::sortedCode<Code>(mBVH, c);
    for (unsigned e = 1; e < mN; ++e) mHeap[e] = {std::numeric_limits<float>::infinity(), kEmpty};
    mBoxWorst = std::numeric_limits<float>::quiet_NaN();

    const std::int64_t count = mCount, n = mN, cc = c;
    std::int64_t first = 0, last = count - 1;
    if (2 * n + 1 < count) {
      first = cc - n;
      last = cc + n;
      if (cc < n) {
        first = 0;
        last = 2 * n;
      } else if (cc + n > count - 1) {
        first = count - 2 * n - 1;
        last = count - 1;
      }
    }
    for (std::int64_t i = first; i <= last; ++i) offer(unsigned(i));
    updateBox();

    std::int64_t upper = first, lower = last;
    if (mHi >= code(last)) {
      std::int64_t probe = cc + 2;
      for (int k = 2; probe < count && code(probe) < mHi; ++k) probe = k < 63 ? cc + (std::int64_t(1) << k) : count;
      upper = std::min(probe, count - 1);
    }
    if (code(first) >= mLo) {
      std::int64_t probe = cc - 2;
      for (int k = 2; probe > 0 && code(probe) > mLo; ++k) probe = k < 63 ? cc - (std::int64_t(1) << k) : 0;
      lower = std::max<std::int64_t>(probe, 0);
    }
    if (upper > lower) rangeSearch(lower, upper);
    return collect(out);
  }

private:
  struct Entry {
    float d2;
    unsigned index;
  };

  float* record(std::size_t i) const { return mPoints + i * mStride; }
  /// The code of sorted point i as its record reads now: a point in the
  /// heap carries its mark in x, which may move it into the next cell, so
  /// its code is worked out again; every other point has its build code.
  Code code(std::int64_t i) const {
    const float* p = record(std::size_t(i));
    if (qz::meshlib::isMarked(p)) return qz::meshlib::mortonCode<Code>(mBVH, p[0], p[1], p[2]);
    return qz::meshlib::sortedCode<Code>(mBVH, std::size_t(i));
  }
  float worst() const { return mHeap[1].d2; }

  void offer(unsigned j) {
    float* p = record(j);
    const float dx = p[0] - mQ[0], dy = p[1] - mQ[1], dz = p[2] - mQ[2];
    const float d2 = dx * dx + dy * dy + dz * dz;
    if (d2 > worst() || qz::meshlib::isMarked(p)) return;
    qz::meshlib::setMark(p, true);
    if (mHeap[1].index != kEmpty) qz::meshlib::setMark(record(mHeap[1].index), false);
    unsigned e = 1;
    while (e < mN / 2) {
      const unsigned child = mHeap[2 * e + 1].d2 > mHeap[2 * e].d2 ? 2 * e + 1 : 2 * e;
      if (d2 > mHeap[child].d2) break;
      mHeap[e] = mHeap[child];
      e = child;
    }
    mHeap[e] = {d2, j};
  }

  /// lo and hi: the codes of the corners of the box of half-side
  /// sqrt(worst) around the point, within the points' bounds.
  void updateBox() {
    // The box only changes with the worst candidate.
    if (mBoxWorst == worst()) return;
    mBoxWorst = worst();
    const float r = std::sqrt(worst());
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::max(mQ[a] - r, mBVH.mBoundsMin[a]);
      hi[a] = std::min(mQ[a] + r, mBVH.mBoundsMax[a]);
    }
    mLo = qz::meshlib::mortonCode<Code>(mBVH, lo[0], lo[1], lo[2]);
    mHi = qz::meshlib::mortonCode<Code>(mBVH, hi[0], hi[1], hi[2]);
  }

  /// Squared distance from the point to the smallest grid cell holding
  /// sorted points s and e (0 inside it).
  float commonCellDistance2(std::int64_t s, std::int64_t e) const {
    const Code a = code(s), differ = a ^ code(e);
    const unsigned highest = differ == 0 ? 0u : unsigned(std::bit_width(differ)) - 1;
    const unsigned g = highest / 3 + 1;
    const float edge = mBVH.mCubeEdge / float((mBVH.mMaxCell64 >> g) + 1);
    const Code cell = a >> (3 * g);
    const Code coordinates[3] = {qz::meshlib::compactBitsBy3(cell), qz::meshlib::compactBitsBy3(Code(cell >> 1)),
                                 qz::meshlib::compactBitsBy3(Code(cell >> 2))};
    float d2 = 0.0f;
    for (int k = 0; k < 3; ++k) {
      const float low = mBVH.mCubeOrigin[k] + float(coordinates[k]) * edge;
      const float high = low + edge;
      const float d = mQ[k] < low ? low - mQ[k] : (mQ[k] > high ? mQ[k] - high : 0.0f);
      d2 += d * d;
    }
    return d2;
  }

  void rangeSearch(std::int64_t s, std::int64_t e) {
    while (e - s + 1 > 4) {
      if (commonCellDistance2(s, e) > worst()) return;
      const std::int64_t mid = (s + e) / 2;
      offer(unsigned(mid));
      updateBox();
      const Code codeMid = code(mid);
      if (mCodeQ < codeMid) {
        rangeSearch(s, mid - 1);
        if (codeMid >= mHi) return;
        s = mid + 1;
      } else {
        rangeSearch(mid + 1, e);
        if (mLo >= codeMid) return;
        e = mid - 1;
      }
    }
    for (std::int64_t i = s; i <= e; ++i) offer(unsigned(i));
  }

  /// Empties the heap nearest last, drops the nearest entry and thins the
  /// others by half-spaces.
  unsigned collect(unsigned* out) {
    for (unsigned e = 1; e < mN; ++e)
      if (mHeap[e].index != kEmpty) qz::meshlib::setMark(record(mHeap[e].index), false);
    Entry sorted[kMaxHeap];
    for (unsigned k = mN - 1; k-- > 0;) {
      sorted[k] = mHeap[1];
      unsigned e = 1;
      while (e < mN / 2) {
        const unsigned child = mHeap[2 * e + 1].d2 > mHeap[2 * e].d2 ? 2 * e + 1 : 2 * e;
        mHeap[e] = mHeap[child];
        e = child;
      }
      mHeap[e] = {-std::numeric_limits<float>::max(), kEmpty};
    }
    double candidate[kMaxHeap][3];
    unsigned index[kMaxHeap];
    unsigned candidates = 0;
    for (unsigned k = 1; k + 1 < mN; ++k) {
      if (sorted[k].index == kEmpty) continue;
      const float* p = record(sorted[k].index);
      candidate[candidates][0] = p[0];
      candidate[candidates][1] = p[1];
      candidate[candidates][2] = p[2];
      index[candidates++] = sorted[k].index;
    }
    bool alive[kMaxHeap];
    std::fill(alive, alive + candidates, true);
    unsigned survivors = 0;
    for (unsigned i = 0; i < candidates; ++i) {
      if (!alive[i]) continue;
      out[survivors++] = index[i];
      const double* E = candidate[i];
      const double toQ[3] = {mQ[0] - E[0], mQ[1] - E[1], mQ[2] - E[2]};
      for (unsigned j = i + 1; j < candidates; ++j) {
        if (!alive[j]) continue;
        const double* F = candidate[j];
        const double side = toQ[0] * (F[0] - E[0]) + toQ[1] * (F[1] - E[1]) + toQ[2] * (F[2] - E[2]);
        if (!(side > 0.0)) alive[j] = false;
      }
    }
    return survivors;
  }

  const tMiniBVHImpl& mBVH;
  float* mPoints;
  unsigned mCount, mStride, mN;
  float mQ[3] = {0.0f, 0.0f, 0.0f};
  Code mCodeQ = 0, mLo = 0, mHi = 0;
  float mBoxWorst = 0.0f;
  Entry mHeap[kMaxHeap];
};

/// One search per point, its survivors kept in order; then the table is
/// allocated once for the total. The notifier sees a first half while the
/// searches run and a second half while the table is written.
template <class Code>
void computeKNN(const tMiniBVHImpl& bvh, float* points, unsigned count, unsigned stride, unsigned n,
                qzPointSetProcessing::KNN& knn, qz::qzProgressNotifierInterface* notifier) {
  Search<Code> search(bvh, points, count, stride, n);
  std::vector<unsigned> lists;
  lists.reserve(std::size_t(count) * 8);
  unsigned found[kMaxHeap];
  for (unsigned c = 0; c < count; ++c) {
    if (notifier) notifier->setCurrentStepProgress(float(c) * 0.5f / float(count));
    const unsigned survivors = search.run(c, found);
    knn.mRanges[2 * std::size_t(c)] = survivors;
    lists.insert(lists.end(), found, found + survivors);
  }
  // 32-bit offsets: a table beyond them (billions of entries) is left empty.
  if (lists.size() > std::numeric_limits<unsigned>::max()) return;
  knn.mNeighbours = std::make_unique<unsigned[]>(lists.size());
  knn.mNoNeighbours = unsigned(lists.size());
  unsigned offset = 0;
  for (unsigned c = 0; c < count; ++c) {
    if (notifier) notifier->setCurrentStepProgress(0.5f + float(c) * 0.5f / float(count));
    const unsigned survivors = knn.mRanges[2 * std::size_t(c)];
    knn.mRanges[2 * std::size_t(c) + 1] = offset;
    std::copy(lists.begin() + offset, lists.begin() + offset + survivors, knn.mNeighbours.get() + offset);
    offset += survivors;
  }
}

} // namespace

void qzPointSetProcessing::ComputeKNN(float* points, unsigned count, unsigned stride, const qzMiniBVH& bvh,
                                      unsigned K, KNN& knn, qz::qzProgressNotifierInterface* notifier) {
  knn.mNeighbours.reset();
  knn.mRanges = std::make_unique<unsigned[]>(2 * std::size_t(count));
  knn.mNoNeighbours = 0;
  const unsigned n = heapSize(count, K);
  // A heap of one entry keeps only the nearest, which is dropped: no lists.
  if (n <= 2) {
    knn.mNeighbours = std::make_unique<unsigned[]>(0);
    return;
  }
  const tMiniBVHImpl& b = bvh.impl();
  if (b.mBits <= 10)
    computeKNN<std::uint32_t>(b, points, count, stride, n, knn, notifier);
  else
    computeKNN<std::uint64_t>(b, points, count, stride, n, knn, notifier);
  if (!knn.mNeighbours) {
    std::fill(knn.mRanges.get(), knn.mRanges.get() + 2 * std::size_t(count), 0u);
    knn.mNeighbours = std::make_unique<unsigned[]>(0);
  }
}

qz::qzPointer<qz::qzTriMesh> qzPointSetProcessing::KNNToMesh(const KNN& knn, const qz::qzVertexBuffer* vertices) {
  const int count = vertices->GetVertexQuantity();
  std::uint64_t edges = 0;
  for (int k = 0; k < count; ++k) edges += knn.mRanges[2 * std::size_t(k)];
  const bool fits = 2 * std::uint64_t(count) <= INT_MAX && 3 * edges <= INT_MAX;
  auto* copies = new qz::qzVertexBuffer(vertices->GetAttributes(), fits ? 2 * count : 0);
  auto* indices = new qz::qzIndexBuffer(fits ? int(3 * edges) : 0, qz::qzIndexBuffer::IBT_32);
  if (fits) {
    for (int i = 0; i < count; ++i) {
      qz::qzMeshUtils::CopyVertexData(vertices, copies, i, i);
      qz::qzMeshUtils::CopyVertexData(vertices, copies, i, count + i);
      copies->Position3(count + i) += Wm4::Vector3<float>(1e-4f, 1e-4f, 1e-4f);
    }
    int at = 0;
    for (int k = 0; k < count; ++k) {
      const unsigned* list = knn.mNeighbours.get() + knn.mRanges[2 * std::size_t(k) + 1];
      for (unsigned j = 0; j < knn.mRanges[2 * std::size_t(k)]; ++j) {
        (*indices)[at++] = std::int32_t(list[j]);
        (*indices)[at++] = k;
        (*indices)[at++] = count + k;
      }
    }
  }
  qz::qzPointer<qz::qzTriMesh> mesh(new qz::qzTriMesh(copies, indices));
  mesh->UpdateMS(true, false, -2);
  return mesh;
}
