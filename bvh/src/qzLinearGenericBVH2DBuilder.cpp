// The planar linear builder: centres on a square grid of 2^B x 2^B cells
// centred on the scene box, 2B-bit Morton codes with the x cell in the even
// bits, then the construction the 3D builder uses.
#include <qzCommonAddOns/qzLinearGenericBVH2DBuilder.h>

#include "qzLinearBVHEngine.h"

#include <qzSceneGraph/qzMortonCode.h>

#include <algorithm>
#include <memory>

namespace {

/// Bits 0-15 of v moved to the even bits 0, 2, ... 30.
std::uint32_t spreadBits2(std::uint32_t v) {
  v &= 0xFFFFu;
  v = (v | (v << 8)) & 0x00FF00FFu;
  v = (v | (v << 4)) & 0x0F0F0F0Fu;
  v = (v | (v << 2)) & 0x33333333u;
  v = (v | (v << 1)) & 0x55555555u;
  return v;
}

// Left child indices have 30 bits: 2 x (distinct codes - 1) must fit them.
constexpr std::uint64_t kMaxDistinctCodes = std::uint64_t(1) << 29;

} // namespace

void qzLinearGenericBVH2DBuilder::build(qzGenericBVH2D& bvh, unsigned bitsPerAxis) {
  const unsigned bits = std::min(bitsPerAxis, sMaxBitsPerAxis);
  const std::size_t n = noItems;
  // Written whole below.
  const auto codes = std::make_unique_for_overwrite<std::uint32_t[]>(n);
  if (n > 0) {
    const float side = std::max(sceneBBox.extentX(), sceneBBox.extentY());
    const float scale = float(std::uint32_t(1) << bits) / side;
    const Wm4::Vector2<float> center = sceneBBox.getCenter();
    const Wm4::Vector2<float> origin(center[0] - side * 0.5f, center[1] - side * 0.5f);
    const std::uint32_t last = (std::uint32_t(1) << bits) - 1;
    // A flat scene (side 0) gives NaN offsets; they and negative ones fall
    // into cell 0 by an explicit test, a float-to-integer conversion of them
    // being undefined.
    for (std::size_t i = 0; i < n; ++i) {
      const Wm4::Vector2<float>& c = itemCenters[i];
      codes[i] = spreadBits2(qz::impl::gridCell((c[0] - origin[0]) * scale, last)) |
                 (spreadBits2(qz::impl::gridCell((c[1] - origin[1]) * scale, last)) << 1);
    }
  }
  std::vector<qzGNode2D> nodes;
  const auto setInner = [](qzGNode2D& node, unsigned, std::uint32_t left) { node.setNode(left, left + 1); };
  if (!qzBVHDetail::buildLinearTree(codes.get(), n, items, itemBBoxes, 2 * bits, maxPrimitivesPerLeaf, nullptr,
                                    {kMaxDistinctCodes}, nullptr, nodes, setInner))
    return;
  nodes.shrink_to_fit();
  bvh.nodes.swap(nodes);
  bvh.noNodes = std::int32_t(bvh.nodes.size());
  bvh.primitives.swap(items);
  bvh.noPrimitives = std::int32_t(n);
}
