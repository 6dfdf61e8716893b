#pragma once

// The point hierarchy's build record and what every search over it shares:
// the Morton code of a position on the build's grid, the in-use mark in bit
// 0 of a point's x, and the walk from the root that prunes by node boxes.

#include <qzMeshLib/qzPointSetProcessing.h>

#include <qzCommonAddOns/qzBBox.h>
#include <qzSceneGraph/qzMortonCode.h>

#include <Wm4/Vector3.h>

#include "core/qzFloatFlagBit.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

struct qzPointSetProcessing::qzMiniBVH::Impl {
  using Node = qzPointSetProcessing::qzMiniBVHNode;

  std::vector<Node> mNodes;
  unsigned mNoNodes = 0;
  std::vector<qzBBox> mNodeBoxes;
  float* mPoints = nullptr;
  unsigned mStride = 0;
  unsigned mNoPoints = 0;
  Wm4::Vector3<float> mBoundsMin, mBoundsMax, mBoundsCenter, mCubeOrigin;
  /// E, the edge of the grid cube (the largest extent of the points).
  float mCubeEdge = 0.0f;
  /// Cells per unit length, 2^C / E.
  float mGridScale = 1.0f;
  /// C, the bits per axis of the last build, and the last cell 2^C - 1.
  unsigned mBits = 0;
  std::uint32_t mMaxCell32 = 0;
  std::uint64_t mMaxCell64 = 0;
  /// The Morton code of every sorted point (32-bit codes widened), kept so
  /// that the searches recompute only the codes of points they have marked.
  std::vector<std::uint64_t> mCodes;

  /// Index of an inner node's left child (the right one follows it).
  unsigned leftIndex(const Node& node) const { return unsigned(node.leftChildNode() - mNodes.data()); }
  const float* point(std::size_t i) const { return mPoints + i * mStride; }
};

namespace qz::meshlib {

using tMiniBVHImpl = qzPointSetProcessing::qzMiniBVH::Impl;

/// The in-use mark of a point record: bit 0 of its x's bit pattern.
inline bool isMarked(const float* record) { return hasFlagBit(*record); }
inline void setMark(float* record, bool on) { *record = withFlagBit(*record, on); }
/// x without its mark, as the build sorted it.
inline float unmarkedX(const float* record) {
  return withFlagBit(*record, false);
}

/// The Morton code of a position on the build's grid: cells by truncation,
/// clamped to the last cell (NaN and below the cube to cell 0), bit k of x
/// at bit 3k, of y at 3k + 1, of z at 3k + 2. Code is 32-bit for grids of
/// at most 10 bits per axis, 64-bit otherwise; both order points alike.
template <class Code> inline __attribute__((always_inline)) Code mortonCode(const tMiniBVHImpl& bvh, float x, float y, float z) {
  const std::uint32_t last = std::uint32_t(bvh.mMaxCell64);
  const float scale = bvh.mGridScale;
  const Wm4::Vector3<float>& o = bvh.mCubeOrigin;
  return qz::impl::spreadBitsBy3(Code(qz::impl::gridCell((x - o[0]) * scale, last))) |
         (qz::impl::spreadBitsBy3(Code(qz::impl::gridCell((y - o[1]) * scale, last))) << 1) |
         (qz::impl::spreadBitsBy3(Code(qz::impl::gridCell((z - o[2]) * scale, last))) << 2);
}
/// The code of sorted point i as the build found it (its mark left out, so
/// that codes stay in the sorted order while points are marked).
template <class Code> Code pointCode(const tMiniBVHImpl& bvh, std::size_t i) {
  const float* p = bvh.point(i);
  return mortonCode<Code>(bvh, unmarkedX(p), p[1], p[2]);
}
template <class Code> Code sortedCode(const tMiniBVHImpl& bvh, std::size_t i) { return Code(bvh.mCodes[i]); }

/// Every third bit of v from bit 0 gathered into the low bits: the inverse
/// of spreadBitsBy3.
constexpr std::uint32_t compactBitsBy3(std::uint32_t v) {
  v &= 0x09249249u;
  v = (v | (v >> 2)) & 0x030C30C3u;
  v = (v | (v >> 4)) & 0x0300F00Fu;
  v = (v | (v >> 8)) & 0x030000FFu;
  v = (v | (v >> 16)) & 0x000003FFu;
  return v;
}
constexpr std::uint64_t compactBitsBy3(std::uint64_t v) {
  v &= 0x1249249249249249ull;
  v = (v | (v >> 2)) & 0x10C30C30C30C30C3ull;
  v = (v | (v >> 4)) & 0x100F00F00F00F00Full;
  v = (v | (v >> 8)) & 0x001F0000FF0000FFull;
  v = (v | (v >> 16)) & 0x001F00000000FFFFull;
  v = (v | (v >> 32)) & 0x00000000001FFFFFull;
  return v;
}

/// Walks the tree from the root, left child before right: enter(box) decides
/// whether a node is visited (tested when the walk reaches it, so a search
/// that shrinks as it goes prunes later nodes harder), leaf(first, count)
/// gets every visited leaf. Each split consumes at least one code bit, so
/// the path to a leaf is at most 63 nodes long.
template <class Enter, class Leaf> void walkMiniBVH(const tMiniBVHImpl& bvh, Enter&& enter, Leaf&& leaf) {
  if (bvh.mNoNodes == 0) return;
  unsigned pending[72];
  unsigned depth = 0;
  unsigned node = 0;
  for (;;) {
    const qzPointSetProcessing::qzMiniBVHNode& n = bvh.mNodes[node];
    if (enter(bvh.mNodeBoxes[node])) {
      if (n.isLeaf()) {
        leaf(n.getFirstPrimIdx(), n.getNoPrimitives());
      } else {
        const unsigned left = bvh.leftIndex(n);
        assert(depth < sizeof pending / sizeof pending[0]);
        pending[depth++] = left + 1;
        node = left;
        continue;
      }
    }
    if (depth == 0) return;
    node = pending[--depth];
  }
}

/// The kernel weight (1 - d^2/h^2)^4 of a point at squared distance d2
/// within support h (squared h2), 0 at and beyond h.
inline double kernelWeight(double d2, double h2) {
  if (!(d2 < h2)) return 0.0;
  const double t = 1.0 - d2 / h2;
  const double t2 = t * t;
  return t2 * t2;
}

} // namespace qz::meshlib
