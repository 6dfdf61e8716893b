// Linear hierarchy construction over Morton codes (after C. Lauterbach et
// al., "Fast BVH Construction on GPUs", 2009, and T. Karras, "Maximizing
// Parallelism in the Construction of BVHs, Octrees, and k-d Trees", 2012).
//
// Level L of the tree (1 .. 3B) decides on code bit 3B - L: the segments of
// a level are the runs of sorted codes sharing their top L bits, and a
// segment of level L - 1 splits at level L where that bit turns from 0 to 1.
// The pair of neighbouring codes whose highest differing bit is h is thus a
// boundary from level 3B - h on. Nodes are numbered level by level, left to
// right: the k-th split in (level, position) order makes nodes 1 + 2k and
// 2 + 2k. Rather than keeping a list of segment ends per level (one 64-bit
// word per segment and level), the splits are ranked by a counting sort on
// their level, and each split finds its segment and its parent's split as
// its nearest neighbours of lower level, with one stack pass; the tree and
// its numbering are the same.
#include <qzCommonAddOns/qzGenericBVH.h>

#include "qzBVHDetail.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <numeric>

namespace {

bool stopRequested(bool* stopFlag) {
  // Another thread writes the flag while the build runs.
  return stopFlag != nullptr && std::atomic_ref<bool>(*stopFlag).load(std::memory_order_relaxed);
}

/// Bits 0-9 of v moved to bits 0, 3, 6, ... 27.
std::uint32_t spreadBits(std::uint32_t v) {
  v &= 0x3FFu;
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  v = (v | (v << 2)) & 0x09249249u;
  return v;
}

/// Bits 0-20 of v moved to bits 0, 3, 6, ... 60.
std::uint64_t spreadBits(std::uint64_t v) {
  v &= 0x1FFFFFu;
  v = (v | (v << 32)) & 0x001F00000000FFFFull;
  v = (v | (v << 16)) & 0x001F0000FF0000FFull;
  v = (v | (v << 8)) & 0x100F00F00F00F00Full;
  v = (v | (v << 4)) & 0x10C30C30C30C30C3ull;
  v = (v | (v << 2)) & 0x1249249249249249ull;
  return v;
}

constexpr std::uint8_t kNoSplit = 0xFF;
// Right child indices have 28 bits: 2 x (distinct codes - 1) must fit them.
constexpr std::uint64_t kMaxDistinctCodes = std::uint64_t(1) << 27;
// Leaf ranges start below 2^30.
constexpr std::uint64_t kMaxPrimitives = std::uint64_t(1) << 30;

} // namespace

bool qzLinearGenericBVHBuilder::build(qzGenericBVH& bvh, bool* stopFlag, unsigned bitsPerAxis) {
  const unsigned bits = std::min(bitsPerAxis, sMaxBitsPerAxis);
  return bits <= 10 ? buildWithCodes<std::uint32_t>(bvh, stopFlag, bits)
                    : buildWithCodes<std::uint64_t>(bvh, stopFlag, bits);
}

template <typename Code> bool qzLinearGenericBVHBuilder::buildWithCodes(qzGenericBVH& bvh, bool* stopFlag, unsigned bits) {
  const std::size_t n = noItems;

  // Cells on a cube centred on the scene box; the top face falls into the
  // last cell, a flat scene (side 0) into cell 0.
  std::vector<Code> codes(n);
  if (n > 0) {
    qzBBox::tAxis longest;
    const float side = sceneBBox.getMaxExtent(longest);
    const float scale = float(std::uint32_t(1) << bits) / side;
    const Wm4::Vector3<float> origin = sceneBBox.getCenter() - Wm4::Vector3<float>(side, side, side) * 0.5f;
    const std::uint32_t last = (std::uint32_t(1) << bits) - 1;
    for (std::size_t i = 0; i < n; ++i) {
      const Wm4::Vector3<float>& c = itemCenters[i];
      Code code = 0;
      for (int a = 0; a < 3; ++a)
        code |= spreadBits(Code(qzBVHDetail::cellOf((c[a] - origin[a]) * scale, last))) << a;
      codes[i] = code;
    }
  }
  if (stopRequested(stopFlag)) return false;

  // After a build items holds the hierarchy's previous array, of any size.
  items.resize(n);
  std::iota(items.begin(), items.end(), 0u);
  {
    std::vector<Code> codeBuffer(n);
    std::vector<std::uint32_t> itemBuffer(n);
    qzBVHDetail::radixSortPairs(codes.data(), codeBuffer.data(), items.data(), itemBuffer.data(), n);
  }
  if (stopRequested(stopFlag)) return false;

  // Per neighbouring pair the first level at which it is a boundary.
  const unsigned levels = 3 * bits;
  std::vector<std::uint8_t> pairLevel(n > 0 ? n - 1 : 0);
  std::uint64_t splits = 0;
  std::uint64_t perLevel[64] = {};
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const Code x = codes[i] ^ codes[i + 1];
    if (x == 0) {
      pairLevel[i] = kNoSplit;
      continue;
    }
    const unsigned level = levels - unsigned(std::bit_width(x) - 1);
    pairLevel[i] = std::uint8_t(level);
    ++perLevel[level];
    ++splits;
  }
  if (n > kMaxPrimitives || splits + 1 > kMaxDistinctCodes) return false;
  if (stopRequested(stopFlag)) return false;

  // Rank of each split in (level, position) order.
  std::vector<std::uint32_t> rank(pairLevel.size());
  {
    std::uint64_t next[64];
    std::uint64_t sum = 0;
    for (unsigned l = 0; l < 64; ++l) {
      next[l] = sum;
      sum += perLevel[l];
    }
    for (std::size_t i = 0; i < pairLevel.size(); ++i)
      if (pairLevel[i] != kNoSplit) rank[i] = std::uint32_t(next[pairLevel[i]]++);
  }

  std::vector<qzGNode>& nodes = bvh.nodes;
  nodes.assign(n > 0 ? std::size_t(2 * (splits + 1)) : 1, qzGNode());
  nodes[0].setLeaf(0, std::uint32_t(n));
  bvh.noNodes = std::int32_t(1 + 2 * splits);

  // Split j covers the segment between its nearest splits of lower level
  // (left, right; -1 for none). Its parent is the deeper of the two, and j
  // lies in the parent's right part when the parent is on its left.
  auto makeInner = [&](std::size_t j, std::int64_t left, std::int64_t right) {
    const std::size_t s = left < 0 ? 0 : std::size_t(left) + 1;
    const std::size_t e = right < 0 ? n - 1 : std::size_t(right);
    std::uint32_t self = 0;
    if (right >= 0 && (left < 0 || pairLevel[std::size_t(right)] > pairLevel[std::size_t(left)]))
      self = 1 + 2 * rank[std::size_t(right)];
    else if (left >= 0)
      self = 2 + 2 * rank[std::size_t(left)];
    const unsigned level = pairLevel[j];
    const qzBBox::tAxis axis = level % 3 == 1 ? qzBBox::eAxisZ : (level % 3 == 2 ? qzBBox::eAxisY : qzBBox::eAxisX);
    const std::uint32_t leftChild = 1 + 2 * rank[j];
    nodes[self].setNode(axis, leftChild, leftChild + 1, 0.0f);
    // A child whose codes are all equal splits no further: a leaf. The
    // others are made inner by their own split, before or after this one.
    if (codes[s] == codes[j]) nodes[leftChild].setLeaf(std::uint32_t(s), std::uint32_t(j - s + 1));
    if (codes[j + 1] == codes[e]) nodes[leftChild + 1].setLeaf(std::uint32_t(j + 1), std::uint32_t(e - j));
  };
  // Splits of strictly increasing level; at most one per level.
  std::int64_t stack[64];
  int top = 0;
  for (std::size_t i = 0; i < pairLevel.size(); ++i) {
    if (pairLevel[i] == kNoSplit) continue;
    while (top > 0 && pairLevel[std::size_t(stack[top - 1])] > pairLevel[i]) {
      const std::int64_t j = stack[--top];
      makeInner(std::size_t(j), top > 0 ? stack[top - 1] : -1, std::int64_t(i));
    }
    stack[top++] = std::int64_t(i);
  }
  while (top > 0) {
    const std::int64_t j = stack[--top];
    makeInner(std::size_t(j), top > 0 ? stack[top - 1] : -1, -1);
  }
  codes = {};
  if (stopRequested(stopFlag)) return false;

  // Children are numbered after their parents: a backward sweep is bottom-up.
  for (std::size_t k = std::size_t(bvh.noNodes); k-- > 0;) {
    if (stopRequested(stopFlag)) return false;
    qzGNode& node = nodes[k];
    qzBBox box;
    if (node.isLeaf()) {
      const std::uint32_t start = node.getPrimStartIdx();
      for (std::uint32_t p = start; p < start + node.getNoPrimitives(); ++p) box.selfUnion(itemBBoxes[items[p]]);
    } else {
      box = nodes[node.getLeftChildIdx()].getBBox().bboxUnion(nodes[node.getRightChildIdx()].getBBox());
    }
    node.setBBox(box);
  }

  bvh.primitives.swap(items);
  bvh.noPrimitives = std::int32_t(n);
  return collapse(bvh, stopFlag) && !stopRequested(stopFlag);
}

bool qzLinearGenericBVHBuilder::collapse(qzGenericBVH& bvh, bool* stopFlag) const {
  std::vector<qzGNode>& nodes = bvh.nodes;
  const std::size_t total = std::size_t(bvh.noNodes);
  std::vector<std::uint32_t> counts(total);
  // Entry k + 1 is node k's keep flag; the running sums turn entry k into
  // node k's new index.
  std::vector<std::uint32_t> keep(total + 1, 0);
  for (std::size_t k = total; k-- > 0;) {
    if (stopRequested(stopFlag)) return false;
    qzGNode& node = nodes[k];
    keep[k + 1] = 1;
    if (node.isLeaf()) {
      counts[k] = node.getNoPrimitives();
      continue;
    }
    const std::uint32_t left = node.getLeftChildIdx(), right = node.getRightChildIdx();
    const std::uint32_t sum = counts[left] + counts[right];
    counts[k] = sum;
    if (sum <= maxPrimitivesPerLeaf) {
      node.setLeaf(std::min(nodes[left].getPrimStartIdx(), nodes[right].getPrimStartIdx()), sum);
      keep[left + 1] = 0;
      keep[right + 1] = 0;
    }
  }
  std::partial_sum(keep.begin(), keep.end(), keep.begin());
  for (std::size_t k = 0; k < total; ++k) {
    if (keep[k + 1] == keep[k]) continue;
    qzGNode node = nodes[k];
    if (!node.isLeaf())
      node.setNode(static_cast<qzBBox::tAxis>(node.getAxis()), keep[node.getLeftChildIdx()],
                   keep[node.getRightChildIdx()], 0.0f);
    nodes[keep[k]] = node;
  }
  const std::size_t kept = keep[total];
  std::vector<qzGNode>(nodes.begin(), nodes.begin() + std::ptrdiff_t(kept)).swap(nodes);
  bvh.noNodes = std::int32_t(kept);
  return true;
}
