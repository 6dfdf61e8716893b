#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzGenericBVH.h>

#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {
class ConcurrentPool;
} // namespace qz

/// Linear builder: primitive centres quantised on a cubic grid over the
/// scene, sorted by their Morton codes, the tree formed from the bit at
/// which neighbouring codes first differ (node numbers level by level, left
/// to right), boxes bottom-up, then every subtree of at most
/// maxPrimitivesPerLeaf primitives merged into one leaf and the node array
/// compacted. Primitives with equal codes share one leaf however many they
/// are. The build consumes items, so feed the builder again before another
/// build. Threads: one build at a time per builder; builds of many
/// primitives compute and sort their codes on the worker pool
/// (setConcurrentPool), the calling thread waiting, with the same result.
class qzLinearGenericBVHBuilder {
public:
  static constexpr unsigned sMaxBitsPerAxis = 21;

  qzLinearGenericBVHBuilder() = default;
  qzLinearGenericBVHBuilder(const qzLinearGenericBVHBuilder&) = default;
  qzLinearGenericBVHBuilder(qzLinearGenericBVHBuilder&&) = default;
  qzLinearGenericBVHBuilder& operator=(const qzLinearGenericBVHBuilder&) = default;
  qzLinearGenericBVHBuilder& operator=(qzLinearGenericBVHBuilder&&) = default;
  ~qzLinearGenericBVHBuilder() = default;

  /// 0 is taken as 1.
  void setMaxPrimitivesPerLeaf(unsigned n) { maxPrimitivesPerLeaf = n == 0 ? 1 : n; }
  unsigned getMaxPrimitivesPerLeaf() const { return maxPrimitivesPerLeaf; }
  /// The pool whose workers build large hierarchies, not owned; null for
  /// the calling thread alone. Until set, the process-wide pool while the
  /// system library is initialised in full mode.
  void setConcurrentPool(qz::ConcurrentPool* pool) {
    concurrentPool = pool;
    poolChosen = true;
  }

  template <typename Source> void setPrimitives(const Source& source) {
    noItems = source.getQuantity();
    sceneBBox = qzBBox();
    itemBBoxes.resize(noItems);
    items.resize(noItems);
    itemCenters.resize(noItems);
    for (std::uint32_t i = 0; i < noItems; ++i) {
      const qzBBox box = source.getBBox(i);
      itemBBoxes[i] = box;
      itemCenters[i] = (box.getMaxPoint() + box.getMinPoint()) * 0.5f;
      sceneBBox.selfUnion(box);
      items[i] = i;
    }
  }

  /// Builds with bitsPerAxis grid bits per axis (above 21 taken as 21).
  /// stopFlag, when not null, may be set by another thread while the build
  /// runs: the build then stops at its next check and returns false. Also
  /// false when the node format cannot hold the tree (more than 2^27
  /// distinct codes or 2^30 primitives). bvh is replaced only by a complete
  /// build, which returns true.
  QZCOMMONADDONS_EXPORT bool build(qzGenericBVH& bvh, bool* stopFlag, unsigned bitsPerAxis);

  std::vector<qzBBox> itemBBoxes;
  std::vector<std::uint32_t> items;
  std::vector<Wm4::Vector3<float>> itemCenters;
  qzBBox sceneBBox;
  std::uint32_t noItems = 0;

private:
  template <typename Code> bool buildWithCodes(qzGenericBVH& bvh, bool* stopFlag, unsigned bits);

  std::uint32_t maxPrimitivesPerLeaf = 4;
  qz::ConcurrentPool* concurrentPool = nullptr;
  bool poolChosen = false;
};
