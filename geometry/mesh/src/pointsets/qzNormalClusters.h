#pragma once

// The clusters of the normal estimation's orientation phase: union-find
// over the points, one edge list per cluster root, and the cluster trees
// that record which merged side must be reversed. Private to the library;
// the tests drive it with edges of chosen weights.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iostream>
#include <utility>
#include <vector>

namespace qz::meshlib {

constexpr std::size_t kClusterScratchStep = 4096;

/// Room for n entries, grown in whole steps of the scratch, kept from call
/// to call.
template <class T> void reserveClusterScratch(std::vector<T>& scratch, std::size_t n) {
  if (scratch.capacity() < n)
    scratch.reserve((n + kClusterScratchStep - 1) / kClusterScratchStep * kClusterScratchStep);
}

struct ClusterEdge {
  std::uint32_t a, b;
  float weight;
};

/// The clusters of phase 3: union-find over the points, edge lists as
/// singly linked entries (edge, next) with a head per root, and the cluster
/// trees as pairs of references.
class Clusters {
public:
  Clusters(std::size_t count, std::vector<ClusterEdge>& edges) : mEdges(edges) {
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
      const ClusterEdge& edge = mEdges[mEntryEdge[entry]];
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
  // Tree references: bit 31 marks a point, bit 30 a flip, the rest an index.
  static constexpr std::uint32_t kPointRef = 1u << 31;
  static constexpr std::uint32_t kFlipRef = 1u << 30;
  static constexpr std::uint32_t kRefIndex = kFlipRef - 1;
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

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

  void merge(const ClusterEdge& along) {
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
    reserveClusterScratch(merged, mListA.size() + mListB.size());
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
      const ClusterEdge& edge = mEdges[mEntryEdge[entry]];
      const std::uint32_t ra = find(edge.a), rb = find(edge.b);
      reserveClusterScratch(list, list.size() + 1);
      list.push_back({(std::uint64_t(std::min(ra, rb)) << 32) | std::max(ra, rb), entry});
    }
    reserveClusterScratch(mSortScratch, list.size());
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

  std::vector<ClusterEdge>& mEdges;
  std::vector<std::uint32_t> mParent, mHead, mTail, mTree;
  std::vector<std::uint32_t> mEntryEdge, mEntryNext;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> mPairs;
  std::vector<std::pair<std::uint32_t, bool>> mWalk;
  // Process-wide scratch of the merges, kept from call to call.
  static inline std::vector<Keyed> mListA, mListB, mSortScratch;
  static inline std::vector<std::uint32_t> mMerged;
};

} // namespace qz::meshlib
