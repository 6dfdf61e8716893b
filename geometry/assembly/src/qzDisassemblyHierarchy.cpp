/*
 * Stores a binary tree of mesh groups in one flat array, where a node with n groups owns the 2n -
 * 1 slots that start at its own index. A node covers a contiguous run of mOrderedToGroup, so
 * splitting a cluster means reordering that run and adding two children. Once the splits are done,
 * computeHierarchyIndexing has to refresh the inverse maps, because getSmallestNodeIdContainingSet
 * reads positions from them.
 */
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>

#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <algorithm>
#include <numeric>

qzDisassemblyHierarchy::qzDisassemblyHierarchy(const qzMeshGroups& groups)
    : mGroups(&groups), mNodes(2 * std::size_t(groups.getNoGroups()) - 1),
      mOrderedToGroup(groups.getNoGroups()), mGroupToOrdered(groups.getNoGroups()),
      mGroupToLeaf(groups.getNoGroups(), 0) {
  mNodes[0] = {0, groups.getNoGroups(), kNone, kNone, kNone, kNone};
  std::iota(mOrderedToGroup.begin(), mOrderedToGroup.end(), 0u);
  std::iota(mGroupToOrdered.begin(), mGroupToOrdered.end(), 0u);
}

qzDisassemblyHierarchy::~qzDisassemblyHierarchy() = default;

void qzDisassemblyHierarchy::copyFrom(const qzDisassemblyHierarchy& other) {
  mNodes = other.mNodes;
  mOrderedToGroup = other.mOrderedToGroup;
  mGroupToOrdered = other.mGroupToOrdered;
  mGroupToLeaf = other.mGroupToLeaf;
}

std::uint32_t qzDisassemblyHierarchy::requestNewNode(const tTreeNode& node) {
  const tTreeNode& parent = mNodes[node.mParent];
  // The second child starts after the first child's whole block. A parent in slot 0 with 5 groups,
  // split 3 and 2, gets its children in slots 1 and 0 + 2 * (5 - 2) = 6.
  const std::uint32_t slot = node.mFirstOrderedIndex == parent.mFirstOrderedIndex
                                 ? node.mParent + 1
                                 : node.mParent + 2 * (parent.mNoGroups - node.mNoGroups);
  mNodes[slot] = node;
  return slot;
}

void qzDisassemblyHierarchy::clearSubHierarchy(std::uint32_t i) {
  tTreeNode& node = mNodes[i];
  node.mFirstChild = node.mSecondChild = node.mSplitDirection = kNone;
  std::fill(mNodes.begin() + i + 1, mNodes.begin() + i + 2 * std::size_t(node.mNoGroups) - 1,
            tTreeNode{});
}

void qzDisassemblyHierarchy::computeHierarchyIndexing(std::uint32_t i) {
  while (i != kNone) {
    const tTreeNode& node = mNodes[i];
    if (node.mFirstChild == kNone) {
      for (std::uint32_t k = node.mFirstOrderedIndex; k < node.mFirstOrderedIndex + node.mNoGroups;
           ++k) {
        const std::uint32_t g = mOrderedToGroup[k];
        mGroupToLeaf[g] = i;
        mGroupToOrdered[g] = k;
      }
      return;
    }
    computeHierarchyIndexing(node.mFirstChild);
    i = node.mSecondChild;
  }
}

std::uint32_t qzDisassemblyHierarchy::getSmallestNodeIdContainingSet(const qz2SATState& groups) const {
  std::uint32_t smallest = kNone;
  std::uint32_t largest = 0;
  for (std::uint32_t g = 0; g < mGroupToOrdered.size(); ++g)
    if (groups.getVar(g)) {
      smallest = std::min(smallest, mGroupToOrdered[g]);
      largest = std::max(largest, mGroupToOrdered[g]);
    }
  std::uint32_t current = 0;
  // Descends while the whole set lies on one side. If the second child starts at position 3, a set
  // spanning 1 to 4 stops here. An empty set keeps largest at 0 and so follows first children down
  // to a leaf.
  while (mNodes[current].mSecondChild != kNone) {
    const tTreeNode& second = mNodes[mNodes[current].mSecondChild];
    if (largest < second.mFirstOrderedIndex) current = mNodes[current].mFirstChild;
    else if (second.mFirstOrderedIndex > smallest) break;
    else current = mNodes[current].mSecondChild;
  }
  return current;
}
