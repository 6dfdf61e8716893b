#pragma once

// The linear hierarchy construction shared by the 3D and the planar
// builders (after C. Lauterbach et al., "Fast BVH Construction on GPUs",
// 2009, and T. Karras, "Maximizing Parallelism in the Construction of BVHs,
// Octrees, and k-d Trees", 2012), from the primitives' Morton codes on.
//
// Level L of the tree (1 .. levels) decides on code bit levels - L: the
// segments of a level are the runs of sorted codes sharing their top L
// bits, and a segment of level L - 1 splits at level L where that bit turns
// from 0 to 1. The pair of neighbouring codes whose highest differing bit is
// h is thus a boundary from level levels - h on. Nodes are numbered level by
// level, left to right: the k-th split in (level, position) order makes
// nodes 1 + 2k and 2 + 2k. Subtrees of at most maxPrimitivesPerLeaf
// primitives then become one leaf and the array is compacted, keeping the
// order.
//
// Rather than keeping a list of segment ends per level (one 64-bit word per
// segment and level) and a node array of twice the distinct codes, each
// split finds its segment and its parent as its nearest splits of lower
// level with a stack pass over the pairs. A subtree holds its whole
// segment, so whether the collapse keeps a split's node is known from the
// segment's length, and the kept splits ranked in (level, position) order
// number the compacted array directly. A second stack pass, in post-order,
// writes the nodes and their boxes. The tree and its numbering are the same.

#include "qzBVHDetail.h"
#include "qzBVHParallel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

namespace qzBVHDetail {

inline bool stopRequested(bool* stopFlag) {
  // Another thread writes the flag while the build runs.
  return stopFlag != nullptr && std::atomic_ref<bool>(*stopFlag).load(std::memory_order_relaxed);
}

/// What a node format holds of a linear tree. The builders pass their
/// format's bounds; tests pass small ones to reach the refusals without a
/// scene of that size.
struct LinearTreeLimits {
  std::uint64_t maxDistinctCodes;
  std::uint64_t maxPrimitives = std::uint64_t(1) << 30;
};

/// Builds the tree over the n primitives whose codes have
/// `levels` bits (at most 64): items receives the primitive positions in
/// sorted order, nodes the compacted node array (the root a leaf over all
/// primitives when no split is kept). setInner(node, level, left) makes node
/// inner with children left and left + 1, split at that level. False, with
/// nodes untouched, when stopped or when the tree needs more distinct codes
/// or primitives than the limits allow.
/// The sort and the per-pair levels run on pool's workers when pool is not
/// null; the tree is the same.
template <typename Code, typename Box, typename Node, typename SetInner>
bool buildLinearTree(Code* codes, std::size_t n, std::vector<std::uint32_t>& items, const std::vector<Box>& itemBBoxes,
                     unsigned levels, std::uint32_t m, bool* stopFlag, const LinearTreeLimits& limits,
                     qz::ConcurrentPool* pool, std::vector<Node>& result, const SetInner& setInner) {
  constexpr std::uint8_t kNoSplit = 0xFF;
  std::vector<Node> nodes;
  // After a build items holds the hierarchy's previous array, of any size;
  // the sort writes every position.
  resizeOnFaultedStorage(pool, items, n);
  constexpr std::size_t kChunk = 65536;
  {
    // Scratch of the sort, written before it is read.
    const auto codeBuffer = std::make_unique_for_overwrite<Code[]>(n);
    const auto itemBuffer = std::make_unique_for_overwrite<std::uint32_t[]>(n);
    bucketRadixSortPairs(pool, codes, codeBuffer.get(), items.data(), itemBuffer.get(), n, levels, true);
  }
  if (stopRequested(stopFlag)) return false;

  // Per neighbouring pair the first level at which it is a boundary.
  // The pairs whose level is one of the top levels are listed too (below).
  // Whether a split keeps its node (below) starts false for every pair.
  const unsigned topLevels = std::min(levels, 8u);
  const std::size_t pairs = n > 0 ? n - 1 : 0;
  const auto pairLevel = std::make_unique_for_overwrite<std::uint8_t[]>(pairs);
  const auto kept = std::make_unique_for_overwrite<std::uint8_t[]>(pairs);
  const std::size_t chunks = (pairs + kChunk - 1) / kChunk;
  std::vector<std::uint64_t> splitsOf(chunks, 0);
  std::vector<std::vector<std::int64_t>> topsOf(chunks);
  forEachIndex<NoScratch>(pool, chunks, [&](std::size_t c, NoScratch&) {
    std::uint64_t count = 0;
    for (std::size_t i = c * kChunk, end = std::min(pairs, i + kChunk); i < end; ++i) {
      kept[i] = 0;
      const Code x = codes[i] ^ codes[i + 1];
      if (x == 0) {
        pairLevel[i] = kNoSplit;
        continue;
      }
      const unsigned level = levels - unsigned(std::bit_width(x) - 1);
      pairLevel[i] = std::uint8_t(level);
      if (level <= topLevels) topsOf[c].push_back(std::int64_t(i));
      ++count;
    }
    splitsOf[c] = count;
  });
  std::uint64_t splits = 0;
  for (std::uint64_t count : splitsOf) splits += count;
  if (n > limits.maxPrimitives || splits + 1 > limits.maxDistinctCodes) return false;
  if (stopRequested(stopFlag)) return false;

  // Visits every split of a run of pairs after the splits inside its
  // segment (post-order), with its nearest splits of lower level on either
  // side: the segment lies between them, and the deeper of the two is its
  // parent. Where the run holds none, the edges stand in (-1 for none). The
  // splits on the stack have strictly increasing levels, so it holds at
  // most one per level. False when stopped.
  const auto walk = [&](auto&& pairAt, std::size_t count, std::int64_t leftEdge, std::int64_t rightEdge,
                        auto&& visit) {
    std::int64_t stack[64];
    int top = 0;
    for (std::size_t t = 0; t <= count; ++t) {
      const bool end = t == count;
      const std::size_t i = end ? 0 : pairAt(t);
      if (!end && pairLevel[i] == kNoSplit) continue;
      while (top > 0 && (end || pairLevel[std::size_t(stack[top - 1])] > pairLevel[i])) {
        if (stopRequested(stopFlag)) return false;
        const std::int64_t j = stack[--top];
        visit(std::size_t(j), top > 0 ? stack[top - 1] : leftEdge, end ? rightEdge : std::int64_t(i));
      }
      if (!end) stack[top++] = std::int64_t(i);
    }
    return true;
  };
  const auto segmentStart = [](std::int64_t left) { return left < 0 ? std::size_t(0) : std::size_t(left) + 1; };
  const auto segmentEnd = [n](std::int64_t right) { return right < 0 ? n - 1 : std::size_t(right); };

  // The splits of the top levels cut the pairs into runs whose splits all
  // lie deeper: every deeper split finds its segment inside its run or at
  // the run's edges, so the runs are walked independently, and the top
  // splits by themselves.
  std::vector<std::int64_t> tops;
  for (const std::vector<std::int64_t>& list : topsOf) tops.insert(tops.end(), list.begin(), list.end());
  const std::size_t runs = tops.size() + 1;
  const auto runBegin = [&](std::size_t r) { return r == 0 ? std::size_t(0) : std::size_t(tops[r - 1]) + 1; };
  const auto runEnd = [&](std::size_t r) { return r == tops.size() ? pairs : std::size_t(tops[r]); };
  const auto walkRun = [&](std::size_t r, auto&& visit) {
    const std::size_t begin = runBegin(r);
    return walk([begin](std::size_t t) { return begin + t; }, runEnd(r) - begin, r == 0 ? -1 : tops[r - 1],
                r == tops.size() ? -1 : tops[r], visit);
  };
  const auto walkTops = [&](auto&& visit) {
    return walk([&](std::size_t t) { return std::size_t(tops[t]); }, tops.size(), -1, -1, visit);
  };
  // Runs on the pool, largest first.
  std::vector<std::size_t> bySize(runs);
  std::iota(bySize.begin(), bySize.end(), std::size_t(0));
  std::stable_sort(bySize.begin(), bySize.end(), [&](std::size_t x, std::size_t y) {
    return runEnd(x) - runBegin(x) > runEnd(y) - runBegin(y);
  });
  std::atomic<bool> stopped{false};
  const auto forEachRun = [&](auto&& visitOf) {
    forEachIndex<NoScratch>(pool, runs, [&](std::size_t k, NoScratch&) {
      const std::size_t r = bySize[k];
      if (!walkRun(r, visitOf(r))) stopped.store(true, std::memory_order_relaxed);
    });
    return !stopped.load(std::memory_order_relaxed);
  };

  // The collapse merges every subtree of at most m primitives into one leaf,
  // and a subtree holds its segment: a split keeps its node exactly when its
  // segment holds more than m. The kept nodes, in their level-by-level
  // order, are the compacted array. perLevel[r] counts run r's kept splits
  // by level; the top splits count as run `runs`.
  std::vector<std::array<std::uint64_t, 64>> perLevel(runs + 1);
  for (auto& counts : perLevel) counts.fill(0);
  const auto keep = [&](std::size_t r) {
    return [&, r](std::size_t j, std::int64_t left, std::int64_t right) {
      if (segmentEnd(right) - segmentStart(left) + 1 <= m) return;
      kept[j] = 1;
      ++perLevel[r][pairLevel[j]];
    };
  };
  if (!forEachRun(keep) || !walkTops(keep(runs))) return false;
  // Ranks in (level, position) order: the top splits hold the top levels
  // alone, the runs (in position order) the levels below. A run ranks its
  // own splits just before it writes their nodes, the top splits (the only
  // ones outside a run that its walk reads) are ranked first.
  // Read for kept splits only, each written first.
  const auto rank = std::make_unique_for_overwrite<std::uint32_t[]>(pairs);
  std::vector<std::array<std::uint64_t, 64>> next(runs + 1);
  std::uint64_t keptSplits = 0;
  for (unsigned l = 0; l < 64; ++l)
    for (std::size_t r = 0; r <= runs; ++r) {
      next[r][l] = keptSplits;
      keptSplits += perLevel[r][l];
    }
  for (std::int64_t i : tops)
    if (kept[std::size_t(i)]) rank[std::size_t(i)] = std::uint32_t(next[runs][pairLevel[std::size_t(i)]]++);

  resizeOnFaultedStorage(pool, nodes, std::size_t(1 + 2 * keptSplits));
  const auto makeLeaf = [&](Node& node, std::size_t start, std::size_t count) {
    node.setLeaf(std::uint32_t(start), std::uint32_t(count));
    Box box;
    // A walk reaches the leaves in position order, so the boxes a few
    // leaves ahead are asked for while this one is gathered: the gather
    // through the order misses the caches at almost every box.
    constexpr std::size_t kAhead = 32;
    for (std::size_t p = start; p < start + count; ++p) {
      if (p + kAhead < n) __builtin_prefetch(&itemBBoxes[items[p + kAhead]]);
      box.selfUnion(itemBBoxes[items[p]]);
    }
    node.setBBox(box);
  };
  const auto write = [&](std::size_t) {
    return [&](std::size_t j, std::int64_t left, std::int64_t right) {
      if (!kept[j]) return;
      const std::size_t s = segmentStart(left), e = segmentEnd(right);
      // j lies in the right part of a parent on its left.
      std::uint32_t self = 0;
      if (right >= 0 && (left < 0 || pairLevel[std::size_t(right)] > pairLevel[std::size_t(left)]))
        self = 1 + 2 * rank[std::size_t(right)];
      else if (left >= 0)
        self = 2 + 2 * rank[std::size_t(left)];
      const std::uint32_t leftChild = 1 + 2 * rank[j];
      // A child is inner when its own split was kept; it was visited
      // before j and has its box (a top split's children in the runs were
      // all visited before the top splits). Otherwise (at most m
      // primitives, or one code) it is a leaf over its segment.
      if (j - s + 1 <= m || codes[s] == codes[j]) makeLeaf(nodes[leftChild], s, j - s + 1);
      if (e - j <= m || codes[j + 1] == codes[e]) makeLeaf(nodes[leftChild + 1], j + 1, e - j);
      setInner(nodes[self], pairLevel[j], leftChild);
      nodes[self].setBBox(nodes[leftChild].getBBox().bboxUnion(nodes[leftChild + 1].getBBox()));
    };
  };
  const auto rankAndWrite = [&](std::size_t r) {
    for (std::size_t i = runBegin(r); i < runEnd(r); ++i)
      if (kept[i]) rank[i] = std::uint32_t(next[r][pairLevel[i]]++);
    return write(r);
  };
  if (keptSplits == 0) {
    makeLeaf(nodes[0], 0, n);
  } else if (!forEachRun(rankAndWrite) || !walkTops(write(runs))) {
    return false;
  }

  result.swap(nodes);
  return true;
}

} // namespace qzBVHDetail
