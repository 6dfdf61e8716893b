#include <qzInverseKinematicsLib/qzSinglePartDisassemblyProcedure.h>

#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include "HierarchyTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qzSinglePartDisassemblyProcedureTestAccess {
  using P = qzSinglePartDisassemblyProcedure;
  static std::vector<std::uint32_t> neighbours(const P& p, std::uint32_t node) {
    const std::uint32_t base = p.mLists[3 * node], count = p.mLists[3 * node + 1];
    return {p.mNeighbours.begin() + base, p.mNeighbours.begin() + base + count};
  }
  /// The mask of node for its neighbour's entry.
  static std::vector<std::uint64_t> mask(const P& p, std::uint32_t node, std::uint32_t neighbour) {
    const std::uint32_t entry = p.findRequestedNodeCst(neighbour, node);
    if (entry == P::kNone) return {};
    return {p.mMasks.begin() + entry * p.mMaskWords, p.mMasks.begin() + (entry + 1) * p.mMaskWords};
  }
  static bool staysPast(const P& p, std::uint32_t node, std::uint32_t step) {
    return p.checkNodeAndStepConstraints(node, step);
  }
};

namespace {

using V3d = Wm4::Vector3<double>;
using Node = qzDisassemblyHierarchy::tTreeNode;
using Step = qzSinglePartDisassemblyProcedure::tStep;
using Access = qzSinglePartDisassemblyProcedureTestAccess;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// Groups without meshes and a diagram filled by hand.
struct Planned {
  explicit Planned(std::uint32_t n) : meshes(n, nullptr), diagram(0, 16, groups) {}
  void contact(std::uint32_t a, std::uint32_t b, std::vector<V3d> directions) {
    diagram.pushContactEdge(a, b, directions.data(), std::uint32_t(directions.size()),
                            Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
  }
  std::vector<qz::qzTriMesh*> meshes;
  qzMeshGroups groups{meshes};
  qzContactDiagram diagram;
  qzDisassemblyHierarchy hierarchy{groups};
  std::unique_ptr<qzDisassemblyHierarchyBuilder> builder;
};

std::string build(qzSinglePartDisassemblyProcedure& p, std::uint32_t node) {
  testing::internal::CaptureStdout();
  p.buildProcedure(node);
  return testing::internal::GetCapturedStdout();
}

using assemblytest::groupsOf;

/// 0 - 1 free along +x (member 0), 1 - 2 free along +y (member 1): the
/// root comes apart along x into {2, 1} (node 1) and {0} (node 4), node 1
/// along y into {2} (node 2) and {1} (node 3). With distant, 0 and 2
/// would meet moving along -y (or the signed id given).
struct Chain : Planned {
  explicit Chain(bool distant = false, std::uint32_t meeting = 1u | 0x80000000u) : Planned(3) {
    contact(0, 1, {V3d(1, 0, 0)});
    contact(1, 2, {V3d(0, 1, 0)});
    diagram.computeDirectionSet(10.0f);
    builder = std::make_unique<qzDisassemblyHierarchyBuilder>(hierarchy, diagram, 1);
    if (distant) {
      std::vector<std::uint32_t> ids = {meeting};
      builder->setNoDistantConstraints(1);
      builder->pushDistantConstraint(0, 2, {1}, ids);
    }
    builder->initSolver();
    testing::internal::CaptureStdout();
    builder->computeGroupsHierarchy(0, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(hierarchy.getNode(0), (Node{0, 3, 1, 4, kNone, 0}));
    EXPECT_EQ(hierarchy.getNode(1), (Node{0, 2, 2, 3, 0, 1}));
    EXPECT_EQ(groupsOf(hierarchy, 2), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(groupsOf(hierarchy, 3), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(groupsOf(hierarchy, 4), (std::vector<std::uint32_t>{0}));
  }
};

TEST(qzSinglePartDisassemblyProcedure, EachLevelRemovesItsSiblingAndTheChainIsWritten) {
  for (bool distant : {false, true}) {
    // A = {0} and B = {2} do not touch (distant: they only would meet):
    // nothing merges.
    Chain a(distant);
    qzSinglePartDisassemblyProcedure p(*a.builder);
    EXPECT_EQ(build(p, 3), "simplifying step : 0 / 1\n");
    // A leaves along +x (second child), B along -y (first child).
    EXPECT_EQ(p.getSteps(), (std::vector<Step>{{0, 1, 0}, {1, 1, 3}, {2, 1, kNone}}));
    EXPECT_EQ(p.getNodeOrder(), (std::vector<std::uint32_t>{4, 2, 3}));
    const std::vector<std::uint32_t> toB = Access::neighbours(p, 4);
    EXPECT_EQ(toB.size(), distant ? 2u : 1u) << "3 by contact, 2 by the distant edge";

    qzDisassemblyHierarchy h(a.groups);
    h.copyFrom(a.hierarchy);
    p.copyToDisassemblyHierarchy(h);
    const Node& root = h.getNode(0);
    ASSERT_NE(root.mFirstChild, kNone);
    EXPECT_EQ(root.mSplitDirection, 0u);
    EXPECT_EQ(groupsOf(h, root.mSecondChild), (std::vector<std::uint32_t>{0}));
    const Node& rest = h.getNode(root.mFirstChild);
    EXPECT_EQ(rest.mSplitDirection, 1u);
    EXPECT_EQ(groupsOf(h, rest.mFirstChild), (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(groupsOf(h, rest.mSecondChild), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(h.getNode(rest.mSecondChild).mFirstChild, kNone);
    EXPECT_EQ(h.getNode(root.mSecondChild).mFirstChild, kNone);
    // The chain's tables name its own leaves.
    EXPECT_EQ(h.getLeafNodeIndexFromGroupId(0), root.mSecondChild);
    EXPECT_EQ(h.getLeafNodeIndexFromGroupId(2), rest.mFirstChild);
    EXPECT_EQ(h.getLeafNodeIndexFromGroupId(1), rest.mSecondChild);
    for (std::uint32_t g = 0; g < 3; ++g)
      EXPECT_EQ(h.getGroupIdFromOrderedIndex(h.getOrderedIndexFromGroupId(g)), g);
  }
}

TEST(qzSinglePartDisassemblyProcedure, ANodeTouchingTheNextStepLeavesWithIt) {
  Chain a;
  qzSinglePartDisassemblyProcedure p(*a.builder);
  // A = {0} touches B = {1} and may follow it along +y: one step {A, B}.
  EXPECT_EQ(build(p, 2), "simplifying step : 0 / 1\n");
  EXPECT_EQ(p.getSteps(), (std::vector<Step>{{0, 2, 2}, {2, 1, kNone}}));
  EXPECT_EQ(p.getNodeOrder(), (std::vector<std::uint32_t>{3, 4, 2}));

  qzDisassemblyHierarchy h(a.groups);
  p.copyToDisassemblyHierarchy(h);
  const Node& root = h.getNode(0);
  EXPECT_EQ(root.mSplitDirection, 1u);
  EXPECT_EQ(groupsOf(h, root.mFirstChild), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(groupsOf(h, root.mSecondChild), (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(h.getLeafNodeIndexFromGroupId(0), root.mSecondChild);
  EXPECT_EQ(h.getLeafNodeIndexFromGroupId(2), root.mFirstChild);

  // Built again for another node, it starts afresh.
  build(p, 3);
  EXPECT_EQ(p.getSteps().size(), 3u);
}

TEST(qzSinglePartDisassemblyProcedure, MasksMirrorWithTheSensesExchanged) {
  Chain a(true);
  qzSinglePartDisassemblyProcedure p(*a.builder);
  for (std::uint32_t wanted : {2u, 3u, 4u}) {
    build(p, wanted);
    std::uint32_t pairs = 0;
    for (std::uint32_t d : p.getNodeOrder())
      for (std::uint32_t entry : Access::neighbours(p, d)) {
        const std::uint32_t o = entry & 0x7FFFFFFFu;
        const std::vector<std::uint64_t> mine = Access::mask(p, d, o), theirs = Access::mask(p, o, d);
        ASSERT_EQ(mine.size(), 1u);
        ASSERT_EQ(theirs.size(), 1u);
        const std::uint64_t swapped =
            ((theirs[0] & 0x5555555555555555ull) << 1) | ((theirs[0] >> 1) & 0x5555555555555555ull);
        EXPECT_EQ(mine[0], swapped) << d << " " << o;
        ++pairs;
      }
    EXPECT_GT(pairs, 0u);
  }
  // 4 = {0} against 3 = {1} by contact: free along +x only, and along its
  // own step direction; against 2 = {2} by the distant edge: every
  // direction but -y.
  build(p, 3);
  EXPECT_EQ(Access::mask(p, 4, 3)[0] & 0xF, 0x1u);
  EXPECT_EQ(Access::mask(p, 4, 2)[0] & 0xF, 0x7u);
  EXPECT_EQ(Access::neighbours(p, 4), (std::vector<std::uint32_t>{2, 3 | 0x80000000u}));
}

TEST(qzSinglePartDisassemblyProcedure, ANodeStaysPastAStepThatLeavesAwayFromIt) {
  // Steps {0}, {2} (leaving along -y), {1}. {0} stays while {2} leaves
  // unless the two would meet as {2} moves along -y, that is as {0} moves
  // along +y relative to it.
  struct Case {
    std::uint32_t meeting;
    bool stays;
  };
  for (const Case& c : {Case{1u | 0x80000000u, true}, Case{1u, false}}) {
    Chain a(true, c.meeting);
    qzSinglePartDisassemblyProcedure p(*a.builder);
    build(p, 3);
    ASSERT_EQ(p.getNodeOrder(), (std::vector<std::uint32_t>{4, 2, 3}));
    EXPECT_EQ(Access::staysPast(p, 4, 1), c.stays) << std::hex << c.meeting;
  }
}

TEST(qzSinglePartDisassemblyProcedure, TheRootIsOneStep) {
  Chain a;
  qzSinglePartDisassemblyProcedure p(*a.builder);
  EXPECT_EQ(build(p, 0), "");
  ASSERT_EQ(p.getSteps().size(), 1u);
  EXPECT_EQ(p.getNodeOrder(), (std::vector<std::uint32_t>{0}));
  EXPECT_TRUE(Access::neighbours(p, 0).empty());
  qzDisassemblyHierarchy h(a.groups);
  h.copyFrom(a.hierarchy);
  p.copyToDisassemblyHierarchy(h);
  EXPECT_EQ(h.getNode(0).mFirstChild, kNone);
  EXPECT_EQ(h.getNode(0).mSecondChild, kNone);
}

} // namespace
