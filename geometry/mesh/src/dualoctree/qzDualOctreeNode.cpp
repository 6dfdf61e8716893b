/*
 * Stores a leaf's centroid and value behind a tagged pointer, codes a cell corner's position on
 * one axis independently of octree level, and frees children arrays from the bottom up.
 */
#include <qzMeshLib/qzDualOctreeNode.h>

#include "dualoctree/qzOctreeRoutines.h"

void qzDualOctreeNode::setLeafCentroid(const Wm4::Vector3<float>& centroid, float value) {
  if (isLeaf()) delete leafRecord();
  // The record's address is aligned, which leaves bit 0 free to mark the word as a leaf.
  mWord = reinterpret_cast<std::uintptr_t>(
              new tLeafInternalData{centroid[0], centroid[1], centroid[2], value}) |
          1u;
}

std::uint16_t cornerPositionCode(std::uint32_t a) {
  // b: the largest power of two not above a + 1; j: the cell's offset at its level.
  std::uint32_t b = a + 1;
  b |= b >> 1;
  b |= b >> 2;
  b |= b >> 4;
  b |= b >> 8;
  b |= b >> 16;
  b -= b >> 1;
  const std::uint32_t j = a + 1 - b;
  // c is twice the lowest set bit of j, so the divisions reduce the fraction: a = 13 gives b = 8,
  // j = 6, c = 4 and code 1 + 2 + 1 = 4, the same as a = 6 one level up.
  const std::uint32_t c = 2u * (j & (0u - j));
  if (c == 0) return 0;
  return std::uint16_t(j / c + b / c + 1u);
}

void deleteSubtree(qzDualOctreeNode& node) {
  if (node.isLeaf() || !node.getLeafData()) return;
  for (unsigned i = 0; i < 8; ++i) deleteSubtree(node.getChildNode(i));
  delete[] & node.getChildNode(0);
}
