#include <qzInverseKinematicsLib/qz2SATSolver.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzInverseKinematicsLib/qzContactDiagram.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzDisassemblyHierarchyBuilder.h>
#include <qzInverseKinematicsLib/qzGroupsClustering.h>
#include <qzInverseKinematicsLib/qzMeshGroups.h>

#include <qzSystem/qzProgressNotifier.h>

#include "HierarchyTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace {

using V3d = Wm4::Vector3<double>;
using Node = qzDisassemblyHierarchy::tTreeNode;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
constexpr std::uint32_t kOpposite = 0x80000000u;

V3d inPlane(double degrees) {
  const double a = degrees * 3.141592653589793 / 180.0;
  return V3d(std::cos(a), std::sin(a), 0.0);
}

/// An assembly of n groups without meshes and a diagram filled by hand:
/// one mesh per group, contacts between groups.
struct Assembly {
  explicit Assembly(std::uint32_t n) : meshes(n, nullptr), diagram(0, 16, groups) {}
  void contact(std::uint32_t a, std::uint32_t b, std::vector<V3d> directions) {
    diagram.pushContactEdge(a, b, directions.data(), std::uint32_t(directions.size()),
                            Wm4::Vector3<float>(float(a), float(b), 0.0f));
  }
  std::vector<qz::qzTriMesh*> meshes;
  qzMeshGroups groups{meshes};
  qzContactDiagram diagram;
  qzDisassemblyHierarchy hierarchy{groups};
};

/// Runs the search of the whole tree; returns what it printed.
std::string compute(qzDisassemblyHierarchyBuilder& builder, std::uint32_t node = 0,
                    qz::qzProgressNotifierInterface* notifier = nullptr) {
  testing::internal::CaptureStdout();
  builder.computeGroupsHierarchy(node, notifier);
  return testing::internal::GetCapturedStdout();
}

using assemblytest::groupsOf;

TEST(qzDisassemblyHierarchyBuilder, AllowedDirectionsFollowTheFreeOnes) {
  struct Case {
    const char* name;
    std::vector<V3d> free;
    std::vector<std::uint32_t> allowed;
  };
  // Six contacts at -9.5 degrees pull the first member of the set away
  // from +X, so that a lone direction at +5 degrees becomes member 1.
  const Case cases[] = {
      {"one sense", {V3d(1, 0, 0)}, {0, 1}},
      {"both senses", {V3d(1, 0, 0), V3d(-1, 0, 0)}, {0, kOpposite, 1, 1 | kOpposite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembly a(4);
    a.contact(0, 1, c.free);
    for (int i = 0; i < 6; ++i) a.contact(2, 3, {inPlane(-9.5)});
    a.contact(2, 3, {inPlane(5.0)});
    a.diagram.computeDirectionSet(10.0f);
    ASSERT_EQ(a.diagram.getNoDirections(), 2u);
    const qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
    ASSERT_EQ(builder.getNoEdges(), 8u);
    const auto& edge = builder.getEdgeData(0);
    EXPECT_EQ(edge.mAllowedIds, c.allowed);
    EXPECT_EQ(edge.mGroupA, 0u);
    EXPECT_EQ(edge.mGroupB, 1u);
    EXPECT_EQ(edge.mContactPoint[1], 1.0f);
    // The per-group lists see the allowed lists.
    EXPECT_EQ(builder.getGroupDirections(0), (std::vector<std::uint32_t>{0, 1}));
    // The lone +5 degree contact: its own member only.
    EXPECT_EQ(builder.getEdgeData(7).mAllowedIds, (std::vector<std::uint32_t>{1}));
  }
}

TEST(qzDisassemblyHierarchyBuilder, DistantConstraintsJoinTheSolvers) {
  Assembly a(3);
  a.contact(0, 1, {V3d(1, 0, 0)});
  a.diagram.computeDirectionSet(10.0f);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 2);
  builder.setNoDistantConstraints(0);
  builder.setNoDistantConstraints(4);
  EXPECT_EQ(builder.getNoEdges(), 1u);
  std::vector<std::uint32_t> ids = {0, kOpposite};
  builder.pushDistantConstraint(1, 2, {5, 6, 7}, ids);
  EXPECT_TRUE(ids.empty());
  ASSERT_EQ(builder.getNoEdges(), 2u);
  const auto& distant = builder.getEdgeData(1);
  EXPECT_EQ(distant.mConstraintId, 1u);
  EXPECT_TRUE(distant.mDistant);
  EXPECT_EQ(distant.mAllowedIds, (std::vector<std::uint32_t>{0, kOpposite}));
  EXPECT_EQ(distant.mIdsOrPenalties, (std::vector<std::uint32_t>{5, 6}));

  builder.initSolver();
  EXPECT_EQ(builder.getNodeMetadata(0).mNoEdges, 2u);
  EXPECT_EQ(builder.getNodeMetadata(0).mRoot.mNoColumns, 3u + 4u);
  for (std::uint32_t t = 0; t < 2; ++t) {
    const qz2SATSolver& solver = builder.getSolver(t);
    for (std::uint32_t column : {3u, 4u}) EXPECT_TRUE(solver.getColumnHeader(column).isActive());
    for (std::uint32_t column : {5u, 6u}) EXPECT_FALSE(solver.getColumnHeader(column).isActive());
  }
  // A copy works on the same solvers; both free them once.
  auto copy = std::make_unique<qzDisassemblyHierarchyBuilder>(builder);
  EXPECT_EQ(&copy->getSolver(1), &builder.getSolver(1));
  copy.reset();
  EXPECT_EQ(builder.getSolver(0).getNoConstraints(), 2u);

  // Fewer penalties than ids: the missing ones are 0, none read past the end.
  std::vector<std::uint32_t> more = {1, 1 | kOpposite, 0};
  builder.pushDistantConstraint(0, 2, {4}, more);
  EXPECT_EQ(builder.getEdgeData(2).mIdsOrPenalties, (std::vector<std::uint32_t>{4, 0, 0}));
}

TEST(qzDisassemblyHierarchyBuilder, TwoGroupsComeApartAlongTheirFreeDirection) {
  Assembly a(2);
  a.contact(0, 1, {V3d(1, 0, 0)});
  a.diagram.computeDirectionSet(10.0f);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
  builder.initSolver();
  qz::qzProgressNotifier notifier;
  const std::string report = compute(builder, 0, &notifier);
  const Node& root = a.hierarchy.getNode(0);
  ASSERT_NE(root.mFirstChild, kNone);
  EXPECT_EQ(root.mSplitDirection, 0u);
  EXPECT_EQ(groupsOf(a.hierarchy, root.mFirstChild), (std::vector<std::uint32_t>{1}));
  EXPECT_EQ(groupsOf(a.hierarchy, root.mSecondChild), (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(a.hierarchy.getLeafNodeIndexFromGroupId(0), root.mSecondChild);
  double progress = 0.0, maximum = 0.0;
  notifier.getCurrentStepProgress(progress, maximum);
  EXPECT_EQ(progress, 1.0);
  EXPECT_EQ(maximum, 1.0);
  // The contact was cut: it belongs to neither child.
  EXPECT_EQ(builder.getNodeMetadata(1).mNoEdges + builder.getNodeMetadata(2).mNoEdges, 0u);
  EXPECT_EQ(builder.getNodeMetadata(1).mReferenceNode, 0u);
  EXPECT_NE(report.find("t0: "), std::string::npos);
  EXPECT_NE(report.find(" s. for 1jobs\n"), std::string::npos) << report;
  EXPECT_NE(report.find("total: "), std::string::npos);
}

TEST(qzDisassemblyHierarchyBuilder, WithoutAFreeDirectionTheRootStaysALeaf) {
  Assembly a(2);
  a.contact(0, 1, {});
  a.diagram.computeDirectionSet(10.0f);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
  builder.initSolver();
  qz::qzProgressNotifier notifier;
  compute(builder, 0, &notifier);
  EXPECT_EQ(a.hierarchy.getNode(0), (Node{0, 2, kNone, kNone, kNone, kNone}));
  double progress = 0.0, maximum = 0.0;
  notifier.getCurrentStepProgress(progress, maximum);
  EXPECT_EQ(progress, 1.0);
}

TEST(qzDisassemblyHierarchyBuilder, AGroupTouchingNothingIsSplitOffFirst) {
  Assembly a(3);
  a.contact(0, 1, {V3d(1, 0, 0)});
  a.diagram.computeDirectionSet(10.0f);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
  builder.initSolver();
  compute(builder);
  const Node& root = a.hierarchy.getNode(0);
  ASSERT_NE(root.mFirstChild, kNone);
  const std::vector<std::uint32_t> first = groupsOf(a.hierarchy, root.mFirstChild);
  const std::vector<std::uint32_t> second = groupsOf(a.hierarchy, root.mSecondChild);
  EXPECT_TRUE((first == std::vector<std::uint32_t>{2}) || (second == std::vector<std::uint32_t>{2}));
  // Disjoint: no contact was cut, the children inherit no reference.
  EXPECT_EQ(builder.getNodeMetadata(root.mFirstChild).mReferenceNode, kNone);
  EXPECT_EQ(builder.getNodeMetadata(root.mSecondChild).mReferenceNode, kNone);
  // The pair is split further along +X.
  const std::uint32_t pair = first.size() == 2 ? root.mFirstChild : root.mSecondChild;
  EXPECT_EQ(a.hierarchy.getNode(pair).mSplitDirection, 0u);
  EXPECT_EQ(groupsOf(a.hierarchy, a.hierarchy.getNode(pair).mSecondChild),
            (std::vector<std::uint32_t>{0}));
}

TEST(qzDisassemblyHierarchyBuilder, DisjointSplitsTakeADirectionOfTheCutContacts) {
  // 3 = 0 welded (member 0 is +Z from their other contact), 1 and 2 free
  // from 0 along +X (member 1); cluster {1, 2} keeps them together at the
  // root, which cuts both contacts. {1, 2} then comes apart at no contact:
  // the cheapest first direction would be +Z, but the split takes +X, the
  // direction of the contacts its reference node cut.
  Assembly a(4);
  a.contact(3, 0, {V3d(0, 0, 1)});
  a.contact(3, 0, {});
  a.contact(0, 1, {V3d(1, 0, 0)});
  a.contact(0, 2, {V3d(1, 0, 0)});
  a.diagram.computeDirectionSet(10.0f);
  ASSERT_EQ(a.diagram.getNoDirections(), 2u);
  qzGroupsClustering clustering(4);
  qz2SATState pair(4);
  pair.setTrue(1);
  pair.setTrue(2);
  clustering.pushCluster(pair, true);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
  builder.initSolver();
  builder.setGroupsClustering(&clustering);
  compute(builder);
  const Node& root = a.hierarchy.getNode(0);
  ASSERT_NE(root.mFirstChild, kNone);
  EXPECT_EQ(root.mSplitDirection, 1u);
  EXPECT_EQ(groupsOf(a.hierarchy, root.mSecondChild), (std::vector<std::uint32_t>{0, 3}));
  EXPECT_EQ(a.hierarchy.getNode(root.mSecondChild).mFirstChild, kNone);
  const Node& loose = a.hierarchy.getNode(root.mFirstChild);
  ASSERT_NE(loose.mFirstChild, kNone);
  EXPECT_EQ(loose.mSplitDirection, 1u);
  EXPECT_EQ(builder.getNodeMetadata(loose.mFirstChild).mReferenceNode, 0u);
  EXPECT_EQ(builder.getNodeMetadata(loose.mSecondChild).mReferenceNode, 0u);
}

TEST(qzDisassemblyHierarchyBuilder, ClustersStayTogetherAsTheirFlagSays) {
  // 0 - 1 free along +X, 1 = 2 welded; cluster {0, 1}.
  for (bool disassemblable : {true, false}) {
    SCOPED_TRACE(disassemblable);
    Assembly a(3);
    a.contact(0, 1, {V3d(1, 0, 0)});
    a.contact(1, 2, {});
    a.diagram.computeDirectionSet(10.0f);
    qzGroupsClustering clustering(3);
    qz2SATState members(3);
    members.setTrue(0);
    members.setTrue(1);
    clustering.pushCluster(members, disassemblable);
    qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
    builder.initSolver();
    builder.setGroupsClustering(&clustering);
    const std::string report = compute(builder);
    const Node& root = a.hierarchy.getNode(0);
    if (!disassemblable) {
      EXPECT_EQ(root.mFirstChild, kNone);
      continue;
    }
    // Kept in passes 0 and 1, split in pass 2 (three jobs), then the
    // welded pair tries all four passes.
    ASSERT_NE(root.mFirstChild, kNone);
    EXPECT_EQ(groupsOf(a.hierarchy, root.mSecondChild), (std::vector<std::uint32_t>{0}));
    EXPECT_NE(report.find("s. for 7jobs"), std::string::npos) << report;
  }
}

TEST(qzDisassemblyHierarchyBuilder, DistantEdgesForbidInHardPassesAndCostInSoftOnes) {
  for (bool withDistant : {false, true}) {
    SCOPED_TRACE(withDistant);
    Assembly a(2);
    a.contact(0, 1, {V3d(1, 0, 0)});
    a.diagram.computeDirectionSet(10.0f);
    qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 1);
    std::vector<std::uint32_t> ids = {0};
    if (withDistant) builder.pushDistantConstraint(0, 1, {3}, ids);
    builder.initSolver();
    const std::string report = compute(builder);
    ASSERT_NE(a.hierarchy.getNode(0).mFirstChild, kNone);
    // Pass 0 finds nothing when the distant edge forbids; pass 1 splits.
    const std::string jobs = withDistant ? "s. for 2jobs" : "s. for 1jobs";
    EXPECT_NE(report.find(jobs), std::string::npos) << report;
  }
}

TEST(qzDisassemblyHierarchyBuilder, SearchesAreRepeatableAndReplayable) {
  // A chain 0 - 1 - 2 - 3 along +X, 0 - 1 also along +Z: every node has
  // one cheapest split (the middle cut first), so nothing depends on how
  // the jobs are handed out or on the column order.
  auto build = [](Assembly& a) {
    a.contact(0, 1, {V3d(1, 0, 0), V3d(0, 0, 1)});
    a.contact(1, 2, {V3d(1, 0, 0)});
    a.contact(2, 3, {V3d(1, 0, 0)});
    a.diagram.computeDirectionSet(10.0f);
  };
  Assembly one(4);
  build(one);
  qzDisassemblyHierarchyBuilder single(one.hierarchy, one.diagram, 1);
  single.initSolver();
  compute(single);

  Assembly many(4);
  build(many);
  qzDisassemblyHierarchyBuilder threaded(many.hierarchy, many.diagram, 3);
  threaded.initSolver();
  compute(threaded);

  Assembly replay(4);
  build(replay);
  qzDisassemblyHierarchyBuilder copier(replay.hierarchy, replay.diagram, 1);
  copier.initSolver();
  const qzDisassemblyHierarchy saved(one.hierarchy);
  testing::internal::CaptureStdout();
  copier.copyGroupsHierarchy(saved);
  testing::internal::GetCapturedStdout();

  std::uint32_t leaves = 0;
  for (std::uint32_t i = 0; i < one.hierarchy.getNoNodes(); ++i) {
    EXPECT_EQ(many.hierarchy.getNode(i), one.hierarchy.getNode(i)) << "slot " << i;
    EXPECT_EQ(replay.hierarchy.getNode(i), one.hierarchy.getNode(i)) << "slot " << i;
    leaves += one.hierarchy.getNode(i).mNoGroups == 1;
  }
  EXPECT_EQ(leaves, 4u);
  // The middle cut; the pair's own split put 1 before 0.
  EXPECT_EQ(groupsOf(one.hierarchy, one.hierarchy.getNode(0).mSecondChild),
            (std::vector<std::uint32_t>{1, 0}));
  for (std::uint32_t g = 0; g < 4; ++g)
    EXPECT_EQ(replay.hierarchy.getLeafNodeIndexFromGroupId(g),
              one.hierarchy.getLeafNodeIndexFromGroupId(g));

  // Recomputing one node rebuilds only its subtree.
  const std::uint32_t second = one.hierarchy.getNode(0).mSecondChild;
  compute(single, second);
  for (std::uint32_t i = 0; i < one.hierarchy.getNoNodes(); ++i)
    EXPECT_EQ(one.hierarchy.getNode(i), saved.getNode(i)) << "slot " << i;

  // Replaying the builder's own tree keeps it.
  testing::internal::CaptureStdout();
  single.copyGroupsHierarchy(one.hierarchy);
  testing::internal::GetCapturedStdout();
  for (std::uint32_t i = 0; i < one.hierarchy.getNoNodes(); ++i)
    EXPECT_EQ(one.hierarchy.getNode(i), saved.getNode(i)) << "slot " << i;
}

TEST(qzDisassemblyHierarchyBuilder, ANodeOfOneGroupReportsNothingDone) {
  Assembly a(1);
  a.diagram.computeDirectionSet(10.0f);
  qzDisassemblyHierarchyBuilder builder(a.hierarchy, a.diagram, 2);
  builder.initSolver();
  EXPECT_EQ(compute(builder), "solver time: 0 s.\n"
                              "t0: 0 s. for 0jobs\n"
                              "t1: 0 s. for 0jobs\n"
                              "total: 0 s. for 0\n");
  EXPECT_EQ(a.hierarchy.getNode(0), (Node{0, 1, kNone, kNone, kNone, kNone}));
}

} // namespace
