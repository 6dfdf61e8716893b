#pragma once

// A dual-octree cell with its 18 same-level neighbours: 0 to 5 the face
// neighbours in face order (-x, +x, -y, +y, -z, +z), 6 + e the cell
// diagonally across edge e. Edge e runs along axis e >> 2; bit 0 of e picks
// the upper side on the first other axis, bit 1 on the second. A neighbour
// is the compact meta node of the node of the same level there, or the null
// compact meta node where the tree has none (a coarser leaf covers the
// place, or it lies outside the root cube). Plain values that borrow the
// tree's nodes.

#include "dualoctree/tCellFrame.h"

struct tMetaNodeWithNgbs : tCellFrame {
  /// A cell key and its node; key 0 and a null node stand for no node.
  struct tCompactMetaNode {
    tMetaNodeCommon key;
    qzDualOctreeNode* node = nullptr;

    /// No node, or a leaf: what the walks do not refine.
    bool isLeafOrNull() const { return !node || node->isLeaf(); }
    /// Child i of an inner node, else the null compact meta node.
    tCompactMetaNode getChild(unsigned i) const;
  };

  tCompactMetaNode neighbours[18];

  /// The root cube over node, with 18 null neighbours.
  static tMetaNodeWithNgbs root(qzDualOctreeNode& node);
  /// The neighbour 6 + e of child i (this cell an inner node).
  tCompactMetaNode getChildEdgeNeighbour(unsigned i, unsigned e) const;
  /// Child i with all 18 neighbours (this cell an inner node).
  tMetaNodeWithNgbs getChild(unsigned i) const;

private:
  tCompactMetaNode sibling(unsigned i) const;
};
