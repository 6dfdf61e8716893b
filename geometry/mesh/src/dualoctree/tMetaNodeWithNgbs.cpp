/*
 * Derives a child cell's 18 neighbours from those of its parent while the tree is walked downwards
 * from the root. Each one is either a sibling or a child of one of the parent's neighbours, so no
 * search through the tree is needed.
 */
#include "dualoctree/tMetaNodeWithNgbs.h"

tMetaNodeWithNgbs::tCompactMetaNode
tMetaNodeWithNgbs::tCompactMetaNode::getChild(unsigned i) const {
  // A null or leaf neighbour yields null children, so a missing neighbour stays missing further
  // down.
  if (isLeafOrNull()) return tCompactMetaNode();
  return tCompactMetaNode{key.childKey(i), &node->getChildNode(i)};
}

tMetaNodeWithNgbs tMetaNodeWithNgbs::root(qzDualOctreeNode& node) {
  tMetaNodeWithNgbs meta;
  static_cast<tCellFrame&>(meta) = tCellFrame::root(node);
  return meta;
}

tMetaNodeWithNgbs::tCompactMetaNode tMetaNodeWithNgbs::sibling(unsigned i) const {
  return tCompactMetaNode{key.childKey(i), &node->getChildNode(i)};
}

tMetaNodeWithNgbs::tCompactMetaNode tMetaNodeWithNgbs::getChildEdgeNeighbour(unsigned i,
                                                                             unsigned e) const {
  const unsigned k = e >> 2, a1 = firstOtherAxis(k), a2 = secondOtherAxis(k);
  const unsigned d1 = e & 1u, d2 = (e >> 1) & 1u;
  // The diagonal cell has the child's index with both other axis bits flipped. For i = 0, edge 1
  // gives c = 6, outside the parent only on z, so it is child 6 of face neighbour 4.
  const unsigned c = i ^ (1u << a1) ^ (1u << a2);
  // An axis lies outside the parent when the edge's side on it is the side
  // the child already takes.
  const bool out1 = ((i >> a1) & 1u) == d1, out2 = ((i >> a2) & 1u) == d2;
  if (out1 && out2) return neighbours[6 + e].getChild(c);
  if (out1) return neighbours[2 * a1 + d1].getChild(c);
  if (out2) return neighbours[2 * a2 + d2].getChild(c);
  return sibling(c);
}

tMetaNodeWithNgbs tMetaNodeWithNgbs::getChild(unsigned i) const {
  tMetaNodeWithNgbs child;
  static_cast<tCellFrame&>(child) = getChildCell(i);
  for (unsigned k = 0; k < 3; ++k) {
    // Flipping bit k gives the index on both sides: the sibling within the parent, or the facing
    // child in the parent's neighbour.
    const unsigned s = i ^ (1u << k);
    const bool upper = ((i >> k) & 1u) != 0;
    child.neighbours[2 * k] = upper ? sibling(s) : neighbours[2 * k].getChild(s);
    child.neighbours[2 * k + 1] = upper ? neighbours[2 * k + 1].getChild(s) : sibling(s);
  }
  for (unsigned e = 0; e < 12; ++e) child.neighbours[6 + e] = getChildEdgeNeighbour(i, e);
  return child;
}
