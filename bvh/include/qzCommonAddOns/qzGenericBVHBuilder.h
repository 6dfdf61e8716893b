#pragma once

#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzDefaultSAH.h>
#include <qzCommonAddOns/qzGenericBVH.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz {
class ConcurrentPool;
} // namespace qz

/// Top-down surface-area builder: a node splits at the cheapest of 3 x 128
/// binned planes over its box under the cost function; a node becomes a
/// leaf at 16 primitives or fewer, at depth 32, or (up to 1024 primitives)
/// where no split is cheaper. Above 1024 primitives a node always splits:
/// at its cheapest plane, or at the median centre along its longest axis
/// when no plane has primitives on both sides. Feed it with setPrimitives
/// (or fill the item fields and sceneBBox directly), then build.
///
/// Threads: one build at a time per builder. Builds of many primitives run
/// their top levels and subtrees on the worker pool (setConcurrentPool),
/// the calling thread waiting; the hierarchy is the same for any number of
/// workers.
class qzGenericBVHBuilder {
public:
  static constexpr unsigned sMaxLeafSize = 16;
  static constexpr unsigned sMaxDepth = 32;
  static constexpr unsigned sLargeNodeAbove = 1024;

  QZCOMMONADDONS_EXPORT qzGenericBVHBuilder();
  /// Sized for the source (empty boxes, zero items); not yet filled.
  template <typename Source> explicit qzGenericBVHBuilder(const Source& source) : qzGenericBVHBuilder() {
    sizeFor(source.getQuantity());
  }
  qzGenericBVHBuilder(const qzGenericBVHBuilder&) = delete;
  qzGenericBVHBuilder& operator=(const qzGenericBVHBuilder&) = delete;
  QZCOMMONADDONS_EXPORT ~qzGenericBVHBuilder();

  /// The items of the source: boxes, identity order, their union as sceneBBox.
  template <typename Source> void setPrimitives(const Source& source) {
    const unsigned n = source.getQuantity();
    resizeItems(int(n));
    sceneBBox = qzBBox();
    for (unsigned i = 0; i < n; ++i) {
      itemBBoxes[i] = source.getBBox(i);
      items[i] = i;
      sceneBBox.selfUnion(itemBBoxes[i]);
    }
  }
  /// The pool whose workers build large hierarchies, not owned; null for
  /// the calling thread alone. Until set, the process-wide pool while the
  /// system library is initialised in full mode.
  void setConcurrentPool(qz::ConcurrentPool* pool) {
    concurrentPool = pool;
    poolChosen = true;
  }
  /// Builds over the items; bvh's previous content is replaced. The caller
  /// guarantees that sceneBBox contains every item box and that items is a
  /// permutation of 0 .. noItems - 1.
  QZCOMMONADDONS_EXPORT void build(qzGenericBVH& bvh);

  std::vector<qzBBox> itemBBoxes;
  std::vector<std::uint32_t> items;
  std::uint32_t noItems = 0;
  qzBBox sceneBBox;

private:
  void sizeFor(unsigned n) {
    itemBBoxes.assign(n, qzBBox());
    items.assign(n, 0);
    noItems = n;
  }
  /// Item boxes (new ones empty) and items (new entries 0) to n.
  void resizeItems(int n) {
    const std::size_t size = n > 0 ? std::size_t(n) : 0;
    itemBBoxes.resize(size);
    items.resize(size);
    noItems = std::uint32_t(size);
  }
  /// A cost function the caller owns, in place of the current one.
  void setSAH(const qzSAHFunctionoid* function) { sah = function; }

  std::unique_ptr<qzDefaultSAH> defaultSAH;
  const qzSAHFunctionoid* sah = nullptr;
  qz::ConcurrentPool* concurrentPool = nullptr;
  bool poolChosen = false;
};
