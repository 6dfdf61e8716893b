#pragma once

#include <qzCommonAddOns/qzBBox.h>

#include <cstddef>
#include <cstdint>

/// One node of a binary hierarchy: a box and two words, a format that the
/// renderers, the four-wide hierarchy and the callers in other libraries
/// read directly.
///
/// word0: bits 31-30 the axis code of an inner node (the pre-shifted
/// qzBBox::tAxis) or 0xC0000000 for a leaf; bits 29-0 the left child's index
/// (inner node) or the first position of the leaf's range in the primitive
/// index array. word1: for a leaf the primitive count (the whole word); for
/// an inner node bits 27-0 the right child's index and bits 31-28 an
/// optional split position q (min + extent x q / 15 on the axis).
struct qzGNode {
  static constexpr std::uint32_t sLeafMark = 0xC0000000u;
  static constexpr std::uint32_t sLeftMask = 0x3FFFFFFFu;
  static constexpr std::uint32_t sRightMask = 0x0FFFFFFFu;

  const qzBBox& getBBox() const { return bbox; }
  void setBBox(const qzBBox& box) { bbox = box; }
  std::uint32_t getAxis() const { return word0 & sLeafMark; }
  bool isLeaf() const { return (word0 & sLeafMark) == sLeafMark; }
  std::uint32_t getLeftChildIdx() const { return word0 & sLeftMask; }
  std::uint32_t getPrimStartIdx() const { return word0 & sLeftMask; }
  std::uint32_t getRightChildIdx() const { return word1 & sRightMask; }
  std::uint32_t getNoPrimitives() const { return word1; }
  float getSplitPlane() const {
    const qzBBox::tAxis axis = static_cast<qzBBox::tAxis>(getAxis());
    const int i = qzBBox::axisIndex(axis);
    return bbox.getMinPoint()[i] + bbox.getExtent(axis) * float(word1 >> 28) / 15.0f;
  }
  /// start is not masked.
  void setLeaf(std::uint32_t start, std::uint32_t count) {
    word0 = start | sLeafMark;
    word1 = count;
  }
  /// right is stored unmasked; the split position is not kept.
  void setNode(qzBBox::tAxis axis, std::uint32_t left, std::uint32_t right, float /*splitPlane*/) {
    word0 = std::uint32_t(axis) | (left & sLeftMask);
    word1 = right;
  }

  qzBBox bbox;
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
};

static_assert(sizeof(qzGNode) == 32, "a node is eight 32-bit words");
static_assert(offsetof(qzGNode, bbox) == 0 && offsetof(qzGNode, word0) == 24 && offsetof(qzGNode, word1) == 28,
              "readers take the node words at fixed offsets");
