#pragma once

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzCommonAddOnsExport.h>

#include <Wm4/Vector2.h>

#include <cstddef>
#include <cstdint>
#include <vector>

/// One node of a planar hierarchy: a 2D box and two words. word0: bits 31-30
/// 0xC0000000 for a leaf, 0 for an inner node (there is no split axis); bits
/// 29-0 the left child's index (inner node) or the first position of the
/// leaf's range. word1: the leaf's primitive count, or the right child's
/// index, the whole word.
struct qzGNode2D {
  static constexpr std::uint32_t sLeafMark = 0xC0000000u;
  static constexpr std::uint32_t sLeftMask = 0x3FFFFFFFu;

  const qzBBox2D& getBBox() const { return bbox; }
  void setBBox(const qzBBox2D& box) { bbox = box; }
  bool isLeaf() const { return (word0 & sLeafMark) == sLeafMark; }
  std::uint32_t getLeftChildIdx() const { return word0 & sLeftMask; }
  std::uint32_t getPrimStartIdx() const { return word0 & sLeftMask; }
  std::uint32_t getRightChildIdx() const { return word1; }
  std::uint32_t getNoPrimitives() const { return word1; }
  /// start is not masked.
  void setLeaf(std::uint32_t start, std::uint32_t count) {
    word0 = start | sLeafMark;
    word1 = count;
  }
  void setNode(std::uint32_t left, std::uint32_t right) {
    word0 = left & sLeftMask;
    word1 = right;
  }

  qzBBox2D bbox;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
};

static_assert(sizeof(qzGNode2D) == 24 && offsetof(qzGNode2D, word0) == 16 && offsetof(qzGNode2D, word1) == 20,
              "a planar node is six 32-bit words");

/// The planar twin of qzGenericBVH: one flat node array (node 0 the root,
/// the children of an inner node adjacent, left first) and the primitive
/// index array that leaves address by range. Filled by
/// qzLinearGenericBVH2DBuilder; a plain value owned by its caller, one thread
/// at a time. Indices given to the accessors are not checked.
class qzGenericBVH2D {
public:
  qzGenericBVH2D() = default;
  qzGenericBVH2D(const qzGenericBVH2D&) = default;
  qzGenericBVH2D& operator=(const qzGenericBVH2D&) = default;
  /// Moves take the arrays over (std::vector leaves the source's empty) and
  /// copy the counts.
  qzGenericBVH2D(qzGenericBVH2D&& other) noexcept = default;
  qzGenericBVH2D& operator=(qzGenericBVH2D&& other) noexcept = default;
  ~qzGenericBVH2D() = default;

  const qzGNode2D& getNode(unsigned i) const { return nodes[i]; }
  qzGNode2D& editNode(unsigned i) { return nodes[i]; }
  unsigned getPrimitive(unsigned i) const { return primitives[i]; }
  const std::vector<qzGNode2D>& getNodes() const { return nodes; }
  std::vector<qzGNode2D>& editNodes() { return nodes; }
  const std::vector<std::uint32_t>& getPrimitives() const { return primitives; }
  int getNoNodes() const { return noNodes; }
  int getNoPrimitives() const { return noPrimitives; }

  /// Node and leaf counts and the smallest, largest and mean primitive count
  /// of the leaves (walked from the root, left first). Prints nothing; needs
  /// at least the root.
  QZCOMMONADDONS_EXPORT void getBVHInfo(int& nodes, int& leaves, int& minPrims, int& maxPrims,
                                        float& avgPrims) const;

private:
  friend class qzLinearGenericBVH2DBuilder;

  struct tInfo {
    int leaves = 0;
    std::uint32_t minPrims = 0xFFFFFFFFu;
    std::uint32_t maxPrims = 0;
    std::uint64_t sum = 0;
  };

  /// Unlike the 3D form, the array does not grow.
  void setNode(unsigned i, const qzGNode2D& node) { nodes[i] = node; }
  void getBVHInfoIter(unsigned node, tInfo& info) const;

  std::vector<std::uint32_t> primitives;
  std::vector<qzGNode2D> nodes;
  std::int32_t noPrimitives = 0;
  std::int32_t noNodes = 0;
};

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
