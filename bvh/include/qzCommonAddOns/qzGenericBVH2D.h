#pragma once

#include <qzCommonAddOns/qzBBox.h>
#include <qzCommonAddOns/qzCommonAddOnsExport.h>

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
