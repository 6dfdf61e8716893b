/*
 * Builds the root cell and derives a child's key, box and node from its parent.
 */
#include "dualoctree/tCellFrame.h"

tCellFrame tCellFrame::root(qzDualOctreeNode& node) {
  tCellFrame frame;
  frame.boxMin = Wm4::Vector3<float>(-1.0f, -1.0f, -1.0f);
  frame.boxMax = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
  frame.half = Wm4::Vector3<float>(1.0f, 1.0f, 1.0f);
  frame.node = &node;
  return frame;
}

tCellFrame tCellFrame::getChildCell(unsigned i) const {
  tCellFrame child;
  child.key = key.childKey(i);
  // Bits 0, 1 and 2 of i pick the upper half on x, y and z: child 5 of the root starts at (0, -1,
  // 0).
  child.boxMin = boxMin + Wm4::Vector3<float>(i & 1u ? half[0] : 0.0f, i & 2u ? half[1] : 0.0f,
                                              i & 4u ? half[2] : 0.0f);
  child.boxMax = child.boxMin + half;
  child.half = (child.boxMax - child.boxMin) * 0.5f;
  child.node = &node->getChildNode(i);
  return child;
}
