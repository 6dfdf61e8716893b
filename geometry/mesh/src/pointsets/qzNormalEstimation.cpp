// Normal estimation of an unoriented cloud in four phases:
//  1. a local fit per point over its three-ring in the neighbour graph (a
//     sphere, whose gradient is the unoriented normal, or a plane), whose
//     support radius is the ring's reach;
//  2. a signed consistency weight per neighbour edge: the agreement of both
//     normals with a sphere fitted around the edge's midpoint, negative when
//     one of them must be reversed, its magnitude the confidence;
//  3. greedy agglomeration in passes: every live cluster merges along its
//     strongest edge, preferring one towards a cluster of larger root, and
//     records whether the absorbed cluster flips; merged edge lists drop
//     inner edges and fold parallel ones, so lists shrink as clusters grow;
//  4. the recorded flips applied down each cluster tree, then rescaling.
// The fits and the merge lists use process-wide storage: not reentrant.

#include "qzMiniBVHImpl.h"
#include "qzNormalEstimation.h"

#include <qzMeshLib/SafeNormalize.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kRingCapacity = 4096;
constexpr std::size_t kScratchStep = 4096;
constexpr std::uint32_t kPointRef = 1u << 31;
constexpr std::uint32_t kFlipRef = 1u << 30;
constexpr std::uint32_t kRefIndex = kFlipRef - 1;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// i / max(n - 1, 1): rises to 1 at the last of n elements, also for one.
double fraction(std::size_t i, std::size_t n) { return double(i) / double(n > 1 ? n - 1 : 1); }

/// Room for n entries, grown in whole steps, kept from call to call.
template <class T> void reserveScratch(std::vector<T>& scratch, std::size_t n) {
  if (scratch.capacity() < n) scratch.reserve((n + kScratchStep - 1) / kScratchStep * kScratchStep);
}

Wm4::Vector3<float> position(const float* points, std::size_t stride, std::size_t i) {
  const float* p = points + i * stride;
  return Wm4::Vector3<float>(p[0], p[1], p[2]);
}

/// The unit gradient of the algebraic sphere u at p (zero when too short).
Wm4::Vector3<float> sphereGradient(const double* u, const Wm4::Vector3<float>& p) {
  Wm4::Vector3<float> g(float(2.0 * u[0] * p[0] + u[1]), float(2.0 * u[0] * p[1] + u[2]),
                        float(2.0 * u[0] * p[2] + u[3]));
  SafeNormalize(g);
  return g;
}

/// Sorts 64-bit keys ascending, least significant byte first, skipping the
/// bytes every key shares.
void radixSort(std::vector<std::uint64_t>& keys) {
  std::vector<std::uint64_t> other(keys.size());
  for (int d = 0; d < 8; ++d) {
    std::size_t histogram[256] = {};
    for (std::uint64_t k : keys) ++histogram[(k >> (8 * d)) & 0xFF];
    if (std::find(histogram, histogram + 256, keys.size()) != histogram + 256) continue;
    std::size_t offset = 0;
    for (std::size_t& h : histogram) offset += std::exchange(h, offset);
    for (std::uint64_t k : keys) other[histogram[(k >> (8 * d)) & 0xFF]++] = k;
    keys.swap(other);
  }
}

struct Edge {
  std::uint32_t a, b;
  float weight;
};

/// The clusters of phase 3: union-find over the points, edge lists as
/// singly linked entries (edge, next) with a head per root, and the cluster
/// trees as pairs of references.
class Clusters {
public:
  Clusters(std::size_t count, std::vector<Edge>& edges) : mEdges(edges) {
    mParent.resize(count);
    mHead.assign(count, kNone);
    mTail.assign(count, kNone);
    mTree.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      mParent[i] = std::uint32_t(i);
      mTree[i] = kPointRef | std::uint32_t(i);
    }
    mEntryEdge.reserve(2 * edges.size());
    mEntryNext.reserve(2 * edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) {
      append(edges[e].a, std::uint32_t(e));
      append(edges[e].b, std::uint32_t(e));
    }
  }

  bool isRoot(std::uint32_t r) const { return mParent[r] == r; }

  /// The root of x; x's own parent pointer is set to it.
  std::uint32_t find(std::uint32_t x) {
    std::uint32_t r = x;
    while (mParent[r] != r) r = mParent[r];
    mParent[x] = r;
    return r;
  }

  /// Merges root R along its heaviest edge, preferring one towards a larger
  /// root; false when R has no edge to another cluster.
  bool mergeStrongest(std::uint32_t R) {
    std::uint32_t anyEdge = kNone, upEdge = kNone;
    float anyWeight = -1.0f, upWeight = -1.0f;
    for (std::uint32_t entry = mHead[R]; entry != kNone; entry = mEntryNext[entry]) {
      const Edge& edge = mEdges[mEntryEdge[entry]];
      const std::uint32_t other = find(edge.a) ^ find(edge.b) ^ R;
      // Both ends inside R (coincident points): never a merge of R with itself.
      if (other == R) continue;
      const float weight = std::fabs(edge.weight);
      if (weight > anyWeight) {
        anyWeight = weight;
        anyEdge = mEntryEdge[entry];
      }
      if (other > R && weight > upWeight) {
        upWeight = weight;
        upEdge = mEntryEdge[entry];
      }
    }
    const std::uint32_t chosen = upEdge != kNone ? upEdge : anyEdge;
    if (chosen == kNone) return false;
    merge(mEdges[chosen]);
    return true;
  }

  /// Negates the normals of every point whose accumulated flip is set.
  void applyFlips(std::uint32_t root, float* normals, std::size_t normalStride) {
    std::vector<std::pair<std::uint32_t, bool>>& pending = mWalk;
    pending.clear();
    pending.emplace_back(mTree[root], false);
    while (!pending.empty()) {
      const auto [ref, flip] = pending.back();
      pending.pop_back();
      if (ref & kPointRef) {
        if (flip) {
          float* n = normals + std::size_t(ref & kRefIndex) * normalStride;
          n[0] = -n[0];
          n[1] = -n[1];
          n[2] = -n[2];
        }
        continue;
      }
      const auto& [left, right] = mPairs[ref & kRefIndex];
      pending.emplace_back(right, flip != ((right & kFlipRef) != 0));
      pending.emplace_back(left, flip != ((left & kFlipRef) != 0));
    }
  }

private:
  struct Keyed {
    std::uint64_t key;
    std::uint32_t entry;
  };

  void append(std::uint32_t point, std::uint32_t edge) {
    const std::uint32_t entry = std::uint32_t(mEntryEdge.size());
    mEntryEdge.push_back(edge);
    mEntryNext.push_back(kNone);
    if (mTail[point] == kNone)
      mHead[point] = entry;
    else
      mEntryNext[mTail[point]] = entry;
    mTail[point] = entry;
  }

  void merge(const Edge& along) {
    const std::uint32_t ra = find(along.a), rb = find(along.b);
    const std::uint32_t keep = std::min(ra, rb), gone = std::max(ra, rb);
    const bool flip = along.weight < 0.0f;
    mParent[gone] = keep;
    mPairs.emplace_back(mTree[keep], mTree[gone] | (flip ? kFlipRef : 0u));
    mTree[keep] = std::uint32_t(mPairs.size() - 1);

    // Gone's side will be reversed, and its edges' agreement with it.
    if (flip)
      for (std::uint32_t entry = mHead[gone]; entry != kNone; entry = mEntryNext[entry])
        mEdges[mEntryEdge[entry]].weight = -mEdges[mEntryEdge[entry]].weight;
    collect(keep, mListA);
    collect(gone, mListB);

    std::vector<std::uint32_t>& merged = mMerged;
    merged.clear();
    reserveScratch(merged, mListA.size() + mListB.size());
    std::size_t i = 0, j = 0;
    const auto inner = [](std::uint64_t key) { return (key >> 32) == (key & 0xFFFFFFFFu); };
    while (i < mListA.size() || j < mListB.size()) {
      if (i < mListA.size() && inner(mListA[i].key)) {
        ++i;
      } else if (j < mListB.size() && inner(mListB[j].key)) {
        ++j;
      } else if (j == mListB.size() || (i < mListA.size() && mListA[i].key < mListB[j].key)) {
        merged.push_back(mListA[i++].entry);
      } else if (i == mListA.size() || mListB[j].key < mListA[i].key) {
        merged.push_back(mListB[j++].entry);
      } else {
        // Two edges to one neighbouring cluster: keep's absorbs gone's.
        const std::uint32_t edgeB = mEntryEdge[mListB[j].entry];
        mEdges[mEntryEdge[mListA[i].entry]].weight += mEdges[edgeB].weight;
        const std::uint64_t key = mListA[i].key;
        const std::uint32_t neighbour = std::uint32_t(key >> 32) ^ std::uint32_t(key & 0xFFFFFFFFu) ^ keep;
        if (!unlink(neighbour, edgeB)) std::cout << "error" << std::endl;
        merged.push_back(mListA[i++].entry);
        ++j;
      }
    }
    mHead[gone] = mTail[gone] = kNone;
    mHead[keep] = mTail[keep] = kNone;
    for (std::uint32_t entry : merged) {
      mEntryNext[entry] = kNone;
      if (mTail[keep] == kNone)
        mHead[keep] = entry;
      else
        mEntryNext[mTail[keep]] = entry;
      mTail[keep] = entry;
    }
  }

  /// The entries of root r's list with their keys (smaller root, larger
  /// root), sorted stably by key.
  void collect(std::uint32_t r, std::vector<Keyed>& list) {
    list.clear();
    for (std::uint32_t entry = mHead[r]; entry != kNone; entry = mEntryNext[entry]) {
      const Edge& edge = mEdges[mEntryEdge[entry]];
      const std::uint32_t ra = find(edge.a), rb = find(edge.b);
      reserveScratch(list, list.size() + 1);
      list.push_back({(std::uint64_t(std::min(ra, rb)) << 32) | std::max(ra, rb), entry});
    }
    reserveScratch(mSortScratch, list.size());
    mSortScratch.resize(list.size());
    mergeSort(list.data(), mSortScratch.data(), list.size());
  }

  /// Top-down merge sort by key, stable; `scratch` holds n entries.
  static void mergeSort(Keyed* items, Keyed* scratch, std::size_t n) {
    if (n < 2) return;
    const std::size_t half = n / 2;
    mergeSort(items, scratch, half);
    mergeSort(items + half, scratch, n - half);
    std::merge(items, items + half, items + half, items + n, scratch,
               [](const Keyed& x, const Keyed& y) { return x.key < y.key; });
    std::copy(scratch, scratch + n, items);
  }

  /// Removes edge from root r's list; false when it is not there.
  bool unlink(std::uint32_t r, std::uint32_t edge) {
    std::uint32_t previous = kNone;
    for (std::uint32_t entry = mHead[r]; entry != kNone; previous = entry, entry = mEntryNext[entry]) {
      if (mEntryEdge[entry] != edge) continue;
      const std::uint32_t next = mEntryNext[entry];
      if (previous == kNone)
        mHead[r] = next;
      else
        mEntryNext[previous] = next;
      if (mTail[r] == entry) mTail[r] = previous;
      return true;
    }
    return false;
  }

  std::vector<Edge>& mEdges;
  std::vector<std::uint32_t> mParent, mHead, mTail, mTree;
  std::vector<std::uint32_t> mEntryEdge, mEntryNext;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mPairs;
  std::vector<std::pair<std::uint32_t, bool>> mWalk;
  // Process-wide scratch of the merges, kept from call to call.
  static std::vector<Keyed> mListA, mListB, mSortScratch;
  static std::vector<std::uint32_t> mMerged;
};

std::vector<Clusters::Keyed> Clusters::mListA, Clusters::mListB, Clusters::mSortScratch;
std::vector<std::uint32_t> Clusters::mMerged;

} // namespace

void qzPointSetProcessing::ComputeNormals(unsigned count, float* points, unsigned stride, float* normals,
                                          unsigned normalStride, float* radii, unsigned radiusStride,
                                          const qzMiniBVH& bvh, const KNN& knn, bool planeFits,
                                          qz::qzProgressNotifierInterface* notifier) {
  const auto progress = [notifier](double value) {
    if (notifier) notifier->setCurrentStepProgress(value);
  };
  if (notifier) notifier->resetNotifier();
  const auto neighbours = [&knn](std::size_t i) {
    const unsigned* list = knn.mNeighbours.get() + knn.mRanges[2 * i + 1];
    return std::make_pair(list, list + knn.mRanges[2 * i]);
  };

  // Phase 1: a fit over every point's three-ring.
  std::vector<std::uint32_t> ring;
  ring.reserve(kRingCapacity);
  for (std::size_t i = 0; i < count; ++i) {
    progress(fraction(i, count));
    ring.assign(1, std::uint32_t(i));
    qz::meshlib::setMark(points + i * stride, true);
    std::size_t begin = 0;
    for (int round = 0; round < 3; ++round) {
      const std::size_t end = ring.size();
      for (std::size_t k = begin; k < end && ring.size() < kRingCapacity; ++k) {
        const auto [first, last] = neighbours(ring[k]);
        for (const unsigned* j = first; j != last && ring.size() < kRingCapacity; ++j) {
          float* q = points + std::size_t(*j) * stride;
          if (qz::meshlib::isMarked(q)) continue;
          qz::meshlib::setMark(q, true);
          ring.push_back(*j);
        }
      }
      begin = end;
    }
    float reach2 = 0.0f;
    for (std::uint32_t g : ring) qz::meshlib::setMark(points + std::size_t(g) * stride, false);
    const Wm4::Vector3<float> p = position(points, stride, i);
    for (std::uint32_t g : ring) reach2 = std::max(reach2, (position(points, stride, g) - p).SquaredLength());
    const float radius = std::sqrt(reach2);
    radii[i * radiusStride] = radius;

    Wm4::Vector3<float> normal(0.0f, 0.0f, 0.0f);
    const float location[3] = {p[0], p[1], p[2]};
    if (planeFits) {
      double plane[4], centroid[3];
      FitPlane(location, count, points, stride, radii, radiusStride, bvh, radius, plane, centroid, false);
      normal = Wm4::Vector3<float>(float(plane[0]), float(plane[1]), float(plane[2]));
    } else {
      double sphere[5], extra[3], energy;
      if (FitSphere(location, count, points, stride, radii, radiusStride, bvh, radius, sphere, extra, energy)) {
        normal = sphereGradient(sphere, p);
        if (qz::meshlib::startsReversed(std::uint32_t(i))) normal = -normal;
      }
    }
    float* n = normals + i * normalStride;
    n[0] = normal[0];
    n[1] = normal[1];
    n[2] = normal[2];
  }

  // Phase 2: the unique neighbour edges (a < b, ascending by (b, a)) and
  // their consistency weights.
  std::vector<std::uint64_t> records;
  records.reserve(knn.mNoNeighbours);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [first, last] = neighbours(i);
    for (const unsigned* j = first; j != last; ++j) {
      // A point listed as its own neighbour (coincident points) is no edge.
      if (*j == i) continue;
      const std::uint32_t a = std::min(std::uint32_t(i), *j), b = std::max(std::uint32_t(i), *j);
      records.push_back((std::uint64_t(b) << 32) | a);
    }
  }
  radixSort(records);
  std::vector<Edge> edges;
  for (std::size_t m = 0; m < records.size(); ++m) {
    progress(fraction(m, records.size()));
    if (m > 0 && records[m] == records[m - 1]) continue;
    const std::uint32_t a = std::uint32_t(records[m]), b = std::uint32_t(records[m] >> 32);
    const Wm4::Vector3<float> pa = position(points, stride, a), pb = position(points, stride, b);
    const Wm4::Vector3<float> mid = 0.5f * (pa + pb);
    const float location[3] = {mid[0], mid[1], mid[2]};
    const double h = double((pa - pb).Length()) / 2.0 + std::max(radii[a * std::size_t(radiusStride)],
                                                                radii[b * std::size_t(radiusStride)]);
    double sphere[5], extra[3], energy;
    float weight = 0.0f;
    if (FitSphere(location, count, points, stride, radii, radiusStride, bvh, h, sphere, extra, energy)) {
      const float* na = normals + a * std::size_t(normalStride);
      const float* nb = normals + b * std::size_t(normalStride);
      const Wm4::Vector3<float> ga = sphereGradient(sphere, pa), gb = sphereGradient(sphere, pb);
      weight = (nb[0] * gb[0] + nb[1] * gb[1] + nb[2] * gb[2]) * (na[0] * ga[0] + na[1] * ga[1] + na[2] * ga[2]);
    }
    edges.push_back({a, b, weight});
  }

  // Phase 3: merging clusters in passes until a pass merges nothing.
  std::cout << "Merging clusters" << std::endl;
  Clusters clusters(count, edges);
  std::vector<std::uint32_t> live(count);
  for (std::size_t i = 0; i < count; ++i) live[i] = std::uint32_t(i);
  double base = 0.0, step = 0.5;
  for (;;) {
    const std::size_t before = live.size();
    for (std::size_t k = 0; k < live.size(); ++k) {
      progress(base + double(k) * step / double(before > 1 ? before - 1 : 1));
      if (clusters.isRoot(live[k])) clusters.mergeStrongest(live[k]);
    }
    live.erase(std::remove_if(live.begin(), live.end(), [&](std::uint32_t r) { return !clusters.isRoot(r); }),
               live.end());
    if (live.size() == before) break;
    base += step;
    step /= 2.0;
  }

  // Phase 4: flips down every cluster tree, then unit normals.
  for (std::uint32_t root : live) clusters.applyFlips(root, normals, normalStride);
  for (std::size_t i = 0; i < count; ++i) {
    progress(fraction(i, count));
    float* n = normals + i * normalStride;
    Wm4::Vector3<float> v(n[0], n[1], n[2]);
    SafeNormalize(v);
    n[0] = v[0];
    n[1] = v[1];
    n[2] = v[2];
  }
}
