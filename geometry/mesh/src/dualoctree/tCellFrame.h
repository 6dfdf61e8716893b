#pragma once

// A cell of the dual octree with its place: key, box in the normalised
// frame, half edge lengths and the node (borrowed from the tree). The
// construction recurses over these records and the meta nodes extend them.

#include "dualoctree/tMetaNodeCommon.h"

#include <qzMeshLib/qzDualOctreeNode.h>

#include <Wm4/Vector3.h>

struct tCellFrame {
  tMetaNodeCommon key;
  Wm4::Vector3<float> boxMin;
  Wm4::Vector3<float> boxMax;
  Wm4::Vector3<float> half;
  qzDualOctreeNode* node = nullptr;

  /// The root cube [-1, 1]^3 at key 0 over node.
  static tCellFrame root(qzDualOctreeNode& node);
  /// Child i (octant i) of an inner cell.
  tCellFrame getChildCell(unsigned i) const;
};
