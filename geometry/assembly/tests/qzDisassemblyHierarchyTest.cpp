/*
 * Checks the binary tree of group sets on its own, with the splits made by hand instead of by a
 * search. An access struct cuts a node's range of ordered groups in two, clears subtrees and
 * rebuilds the index from the root. The tests then compare whole nodes slot by slot, so a change
 * in slot order fails them even if the tree keeps its shape.
 */
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

/// The slot bookkeeping that the builder reaches as a friend.
struct qzDisassemblyHierarchyTestAccess {
  // The first child takes the first firstCount entries of the node's range and the second the
  // rest, so firstCount should lie between 1 and the node's count minus 1.
  static std::uint32_t split(qzDisassemblyHierarchy& h, std::uint32_t node, std::uint32_t firstCount,
                             std::uint32_t direction) {
    using Node = qzDisassemblyHierarchy::tTreeNode;
    Node& parent = h.editNode(node);
    const std::uint32_t start = parent.mFirstOrderedIndex;
    const std::uint32_t count = parent.mNoGroups;
    parent.mSplitDirection = direction;
    const std::uint32_t first =
        h.requestNewNode(Node{start, firstCount, qzDisassemblyHierarchy::kNone,
                              qzDisassemblyHierarchy::kNone, node,
                              qzDisassemblyHierarchy::kNone});
    const std::uint32_t second =
        h.requestNewNode(Node{start + firstCount, count - firstCount, qzDisassemblyHierarchy::kNone,
                              qzDisassemblyHierarchy::kNone, node, qzDisassemblyHierarchy::kNone});
    // The node is looked up again by index; start and count were copied before the first request,
    // so nothing here relies on the parent reference staying valid.
    h.editNode(node).mFirstChild = first;
    h.editNode(node).mSecondChild = second;
    return first;
  }
  static void clear(qzDisassemblyHierarchy& h, std::uint32_t node) { h.clearSubHierarchy(node); }
  static void index(qzDisassemblyHierarchy& h) { h.computeHierarchyIndexing(0); }
};

namespace {

constexpr std::uint32_t kNone = qzDisassemblyHierarchy::kNone;
using Node = qzDisassemblyHierarchy::tTreeNode;

/// Groups without meshes: the hierarchy only counts them.
struct Groups {
  explicit Groups(std::uint32_t n) : meshes(n, nullptr) {}
  // Must stay declared before groups, whose initializer reads it.
  std::vector<qz::qzTriMesh*> meshes;
  qzMeshGroups groups{meshes};
};

/// Four groups split {0, 1} | {2, 3}, then into single groups.
void splitFour(qzDisassemblyHierarchy& h) {
  using Access = qzDisassemblyHierarchyTestAccess;
  // The root goes first, since the next two calls read its child links; indexing comes last, once
  // all leaves exist.
  Access::split(h, 0, 2, 7);
  Access::split(h, h.getNode(0).mFirstChild, 1, 1);
  Access::split(h, h.getNode(0).mSecondChild, 1, 0x80000002u);
  Access::index(h);
}

TEST(qzDisassemblyHierarchy, OneGroupIsASingleNode) {
  Groups one(1);
  const qzDisassemblyHierarchy h(one.groups);
  ASSERT_EQ(h.getNoNodes(), 1u);
  EXPECT_EQ(h.getNode(0), (Node{0, 1, kNone, kNone, kNone, kNone}));
  EXPECT_EQ(h.getLeafNodeIndexFromGroupId(0), 0u);
}

TEST(qzDisassemblyHierarchy, SlotsFollowThePreOrderLayout) {
  Groups four(4);
  qzDisassemblyHierarchy h(four.groups);
  splitFour(h);
  // A subtree of n groups fills 2n - 1 slots: the first child {0, 1} takes slots 1 to 3, so the
  // second starts at 4.
  const std::vector<Node> expected = {
      {0, 4, 1, 4, kNone, 7},        {0, 2, 2, 3, 0, 1},         {0, 1, kNone, kNone, 1, kNone},
      {1, 1, kNone, kNone, 1, kNone}, {2, 2, 5, 6, 0, 0x80000002u}, {2, 1, kNone, kNone, 4, kNone},
      {3, 1, kNone, kNone, 4, kNone}};
  ASSERT_EQ(h.getNoNodes(), 7u);
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(h.getNode(i), expected[i]) << "slot " << i;
  const std::uint32_t leaves[4] = {2, 3, 5, 6};
  for (std::uint32_t g = 0; g < 4; ++g) EXPECT_EQ(h.getLeafNodeIndexFromGroupId(g), leaves[g]);

  struct Case {
    std::initializer_list<std::uint32_t> groups;
    std::uint32_t node;
  };
  // {0, 3} straddles the root's cut and stays at slot 0; the empty set fits everywhere and ends at
  // the first leaf, slot 2.
  for (const Case& c : {Case{{2}, 5}, Case{{0, 3}, 0}, Case{{0, 1}, 1}, Case{{}, 2}}) {
    qz2SATState set(4);
    for (std::uint32_t g : c.groups) set.setTrue(g);
    EXPECT_EQ(h.getSmallestNodeIdContainingSet(set), c.node);
  }

  qzDisassemblyHierarchy copy(four.groups);
  copy.copyFrom(h);
  for (std::uint32_t i = 0; i < 7; ++i) EXPECT_EQ(copy.getNode(i), expected[i]);

  qzDisassemblyHierarchyTestAccess::clear(h, 0);
  // The root keeps its range of four groups but loses its children and split direction.
  EXPECT_EQ(h.getNode(0), (Node{0, 4, kNone, kNone, kNone, kNone}));
  for (std::uint32_t i = 1; i < 7; ++i) EXPECT_EQ(h.getNode(i), Node{}) << "slot " << i;
}

} // namespace
