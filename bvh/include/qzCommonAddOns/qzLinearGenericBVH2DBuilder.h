#pragma once

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzCommonAddOnsExport.h>
#include <qzCommonAddOns/qzGenericBVH2D.h>

#include <Wm4/Vector2.h>

#include <cstdint>
#include <vector>

/// The planar linear builder: centres quantised on a square grid over the
/// scene box with up to 16 bits per axis, sorted by their 32-bit Morton
/// codes (x in the even bits), the tree formed from the bit at which
/// neighbouring codes first differ, every subtree of at most
/// maxPrimitivesPerLeaf primitives merged into one leaf. The same
/// construction as qzLinearGenericBVHBuilder's, without the split axis and
/// without a stop flag. Runs on the calling thread; the build consumes
/// items, so feed the builder again before another build.
class qzLinearGenericBVH2DBuilder {
public:
  static constexpr unsigned sMaxBitsPerAxis = 16;

  qzLinearGenericBVH2DBuilder() = default;
  qzLinearGenericBVH2DBuilder(const qzLinearGenericBVH2DBuilder&) = default;
  qzLinearGenericBVH2DBuilder(qzLinearGenericBVH2DBuilder&&) = default;
  qzLinearGenericBVH2DBuilder& operator=(const qzLinearGenericBVH2DBuilder&) = default;
  qzLinearGenericBVH2DBuilder& operator=(qzLinearGenericBVH2DBuilder&&) = default;
  ~qzLinearGenericBVH2DBuilder() = default;

  /// Values below 2 are taken as 1.
  void setMaxPrimitivesPerLeaf(unsigned n) { maxPrimitivesPerLeaf = n < 2 ? 1 : n; }
  unsigned getMaxPrimitivesPerLeaf() const { return maxPrimitivesPerLeaf; }

  /// The items of a source with getQuantity() and getBBox(i) (a qzBBox2D):
  /// each box, its centre, sceneBBox the union of the boxes, items in order.
  template <typename Source> void setPrimitives(const Source& source) {
    noItems = source.getQuantity();
    sceneBBox = qzBBox2D();
    itemBBoxes.resize(noItems);
    items.resize(noItems);
    itemCenters.resize(noItems);
    for (std::uint32_t i = 0; i < noItems; ++i) {
      const qzBBox2D box = source.getBBox(i);
      itemBBoxes[i] = box;
      itemCenters[i] = (box.getMaxPoint() + box.getMinPoint()) * 0.5f;
      sceneBBox.selfUnion(box);
      items[i] = i;
    }
  }

  /// Builds with min(bitsPerAxis, 16) grid bits per axis; bvh's previous
  /// content is replaced. The caller guarantees that sceneBBox contains
  /// every centre and that the three arrays hold noItems entries. With no
  /// primitive the root is one empty leaf. A tree beyond the node format
  /// (2^29 distinct codes or 2^30 primitives) leaves bvh as it was.
  QZCOMMONADDONS_EXPORT void build(qzGenericBVH2D& bvh, unsigned bitsPerAxis);

  std::vector<qzBBox2D> itemBBoxes;
  std::vector<std::uint32_t> items;
  std::vector<Wm4::Vector2<float>> itemCenters;
  qzBBox2D sceneBBox;
  std::uint32_t noItems = 0;
  std::uint32_t maxPrimitivesPerLeaf = 4;
};
