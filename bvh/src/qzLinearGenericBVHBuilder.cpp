// The 3D linear builder: centres quantised on a cubic grid over the scene
// with bitsPerAxis bits per axis, interleaved x lowest, then the shared
// linear construction (qzLinearBVHEngine.h).
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>

#include "qzGenericBVHAccess.h"
#include "qzLinearBVHEngine.h"

#include <qzSceneGraph/qzMortonCode.h>
#include <qzSystem/qzConcurrentPool.h>

#include <algorithm>
#include <memory>

namespace {

using qzBVHDetail::stopRequested;

// Right child indices have 28 bits: 2 x (distinct codes - 1) must fit them.
constexpr std::uint64_t kMaxDistinctCodes = std::uint64_t(1) << 27;

// Below this many primitives the calling thread builds alone.
constexpr std::size_t kParallelFrom = 32768;

} // namespace

bool qzLinearGenericBVHBuilder::build(qzGenericBVH& bvh, bool* stopFlag, unsigned bitsPerAxis) {
  const unsigned bits = std::min(bitsPerAxis, sMaxBitsPerAxis);
  return bits <= 10 ? buildWithCodes<std::uint32_t>(bvh, stopFlag, bits)
                    : buildWithCodes<std::uint64_t>(bvh, stopFlag, bits);
}

template <typename Code> bool qzLinearGenericBVHBuilder::buildWithCodes(qzGenericBVH& bvh, bool* stopFlag, unsigned bits) {
  const std::size_t n = noItems;
  qz::ConcurrentPool* pool = poolChosen ? concurrentPool : qz::concurrent::FindConcurrentPool();
  if (n < kParallelFrom) pool = nullptr;

  // Cells on a cube centred on the scene box; the top face falls into the
  // last cell, a flat scene (side 0) into cell 0.
  // Written whole below.
  const auto codes = std::make_unique_for_overwrite<Code[]>(n);
  if (n > 0) {
    qzBBox::tAxis longest;
    const float side = sceneBBox.getMaxExtent(longest);
    const float scale = float(std::uint32_t(1) << bits) / side;
    const Wm4::Vector3<float> origin = sceneBBox.getCenter() - Wm4::Vector3<float>(side, side, side) * 0.5f;
    const std::uint32_t last = (std::uint32_t(1) << bits) - 1;
    constexpr std::size_t kChunk = 65536;
    qzBVHDetail::forEachIndex<qzBVHDetail::NoScratch>(
        pool, (n + kChunk - 1) / kChunk, [&](std::size_t chunk, qzBVHDetail::NoScratch&) {
          for (std::size_t i = chunk * kChunk, end = std::min(n, i + kChunk); i < end; ++i) {
            const Wm4::Vector3<float>& c = itemCenters[i];
            Code code = 0;
            for (int a = 0; a < 3; ++a)
              code |= qz::impl::spreadBitsBy3(Code(qz::impl::gridCell((c[a] - origin[a]) * scale, last))) << a;
            codes[i] = code;
          }
        });
  }
  if (stopRequested(stopFlag)) return false;

  std::vector<qzGNode> nodes;
  const auto setInner = [](qzGNode& node, unsigned level, std::uint32_t left) {
    const qzBBox::tAxis axis = level % 3 == 1 ? qzBBox::eAxisZ : (level % 3 == 2 ? qzBBox::eAxisY : qzBBox::eAxisX);
    node.setNode(axis, left, left + 1, 0.0f);
  };
  if (!qzBVHDetail::buildLinearTree(codes.get(), n, items, itemBBoxes, 3 * bits, maxPrimitivesPerLeaf, stopFlag,
                                    {kMaxDistinctCodes}, pool, nodes, setInner))
    return false;

  // The last look at the flag comes before the hand-over: a stopped build
  // leaves the caller's tree as it was, and a replaced tree is reported as
  // complete.
  if (stopRequested(stopFlag)) return false;
  bvh.editNodes().swap(nodes);
  bvh.editPrimitives().swap(items);
  qzGenericBVHAccess::setCounts(bvh, std::int32_t(bvh.getNodes().size()), std::int32_t(n));
  return true;
}
