#include <qzInverseKinematicsLib/qzExplosionDiagram.h>

#include "ExplodedViewTestSupport.h"
#include "HierarchyTestSupport.h"

#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <Wm4/Matrix3.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace assemblytest;
using Split = qzExplosionDiagram::tSplitData;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// The translation that moves group g (zero when it stays).
V3 finalOf(const qzExplosionDiagram& diagram, std::uint32_t g) {
  return diagram.getFinalPerGroupTranslation(g);
}

TEST(ExplosionDiagram, SplitDataWordLayout) {
  Split data = Split::unset();
  EXPECT_EQ(data.getWord(), 0xFFFFFFFFu);
  EXPECT_FALSE(data.hasContactPair());
  data.mFirstGroup = 5;
  data.mFirstChildMoves = 0;
  data.mSecondGroup = 7;
  EXPECT_EQ(data.getWord(), 10u);
  std::uint32_t word;
  std::memcpy(&word, reinterpret_cast<const char*>(&data) + 24, 4);
  EXPECT_EQ(word, 10u);
  EXPECT_TRUE(data.hasContactPair());
  EXPECT_EQ(data.getMovingGroup(), 7u);
  data.mFirstGroup = 0x7FFFFFFFu;
  EXPECT_FALSE(data.hasContactPair());
}

TEST(ExplosionDiagram, ASingleGroupHasNothingToExplode) {
  MeshAssembly assembly({cube(V3(0, 0, 0))});
  qzExplosionDiagram diagram(plan(assembly));
  diagram.computeTranslationHierarchy(0.5f);
  EXPECT_FALSE(diagram.getSplitData(0).hasContactPair());
  EXPECT_EQ(finalOf(diagram, 0), V3(0, 0, 0));
  EXPECT_EQ(diagram.getReferenceGroup(0), 0u);
  diagram.bakeAxes();
  EXPECT_EQ(diagram.getNoAxes(), 0u);
  assembly.meshes[0]->editLocalTransform(true).SetTranslate(V3(1, 2, 3));
  assembly.meshes[0]->UpdateGS(true);
  diagram.bakeTranslations();
  EXPECT_EQ(assembly.meshes[0]->getLocalTransform().GetTranslate(), V3(1, 2, 3));
}

/// Two touching blocks along x: the one that moves is the smaller and ends
/// exactly the margin away; the other stays.
TEST(ExplosionDiagram, TheSmallerOfTwoTouchingBlocksMovesOffByTheMargin) {
  const struct {
    float firstSide, secondSide;
    std::uint32_t mover;
  } cases[] = {{2.0f, 1.0f, 1}, {1.0f, 2.0f, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mover);
    // Block 0 from x = -firstSide to 0, block 1 from 0 to secondSide; 0
    // leaves block 1 towards -x.
    MeshAssembly assembly(
        {cube(V3(-c.firstSide, 0, 0), c.firstSide), cube(V3(0, 0, 0), c.secondSide)});
    assembly.contact(0, 1, {V3d(-1, 0, 0)}, V3(0, 0.5f, 0.5f));
    qzExplosionDiagram diagram(plan(assembly));
    const float margin = 0.25f;
    diagram.computeTranslationHierarchy(margin);
    const Split& root = diagram.getSplitData(0);
    ASSERT_TRUE(root.hasContactPair());
    EXPECT_EQ(root.getMovingGroup(), c.mover);
    // The second child moves along the axis, the first against it.
    const std::uint32_t second = assemblytest::groupsOf(diagram.getHierarchy(), 0)[1];
    EXPECT_EQ(root.mSecondGroup, second);
    const V3 away = c.mover == 1 ? V3(1, 0, 0) : V3(-1, 0, 0);
    expectNear(finalOf(diagram, c.mover), away * margin, 1e-5f, "mover");
    expectNear(finalOf(diagram, 1 - c.mover), V3(0, 0, 0), 0.0f, "static");
    EXPECT_EQ(second, 0u) << "block 0 may leave along -x: it is on the second side";
    expectNear(root.mAxis, V3(-1, 0, 0), 1e-6f, "axis");
    expectNear(root.mSplitPoint, V3(0, 0.5f, 0.5f), 1e-6f, "point");
    EXPECT_NEAR(diagram.getGroupMinSplitDistance(c.mover), margin, 1e-6f);
    EXPECT_EQ(diagram.getGroupMinSplitDistance(1 - c.mover), -1.0f);

    diagram.bakeAxes();
    ASSERT_EQ(diagram.getNoAxes(), 1u);
    expectNear(diagram.getAxis(0).mEnd - diagram.getAxis(0).mStart,
               finalOf(diagram, root.mSecondGroup) - finalOf(diagram, root.mFirstGroup), 1e-6f,
               "axis segment");
  }
}

/// Fewer groups move first, even when bigger: block 0 is large, 1 and 2
/// are small cubes stacked on its +x face.
TEST(ExplosionDiagram, TheSideWithFewerGroupsMoves) {
  MeshAssembly assembly({box(V3(-4, 0, 0), V3(4, 4, 4)), cube(V3(0, 0, 0)), cube(V3(0, 1, 0))});
  assembly.contact(0, 1, {V3d(-1, 0, 0)});
  assembly.contact(0, 2, {V3d(-1, 0, 0)});
  assembly.contact(2, 1, {V3d(0, 1, 0)});
  qzExplosionDiagram diagram(plan(assembly));
  diagram.computeTranslationHierarchy(1.0f);
  const Split& root = diagram.getSplitData(0);
  ASSERT_TRUE(root.hasContactPair());
  EXPECT_EQ(root.getMovingGroup(), 0u);
  expectNear(finalOf(diagram, 0), V3(-1, 0, 0), 1e-5f, "large block");
}

/// Blocks 1 and 2 touch along x; block 0 lies apart beyond a gap and only
/// a distant constraint ties it to 1. Its split has no real contact: the
/// point is the middle of the gap between the closest prisms, laterally
/// centred, and the axis the split direction.
TEST(ExplosionDiagram, ASplitOfDistantEdgesOnlyTakesItsPointFromThePrisms) {
  MeshAssembly assembly({cube(V3(3, 0, 0)), cube(V3(0, 0, 0)), cube(V3(1, 0, 0))});
  assembly.contact(1, 2, {V3d(-1, 0, 0)}, V3(1, 0.5f, 0.5f));
  qzDisassemblyHierarchyBuilder& builder = assembly.build();
  std::vector<std::uint32_t> ids = {0};
  builder.setNoDistantConstraints(1);
  builder.pushDistantConstraint(0, 2, {1}, ids);
  builder.initSolver();
  testing::internal::CaptureStdout();
  builder.computeGroupsHierarchy(0, nullptr);
  testing::internal::GetCapturedStdout();
  qzExplosionDiagram diagram(builder);
  diagram.computeTranslationHierarchy(0.5f);

  const qzDisassemblyHierarchy& h = diagram.getHierarchy();
  std::uint32_t distantSplit = kNone;
  for (std::uint32_t n = 0; n < h.getNoNodes(); ++n)
    if (h.getNode(n).mFirstChild != kNone &&
        h.getNode(h.getNode(n).mFirstChild).mNoGroups +
                h.getNode(h.getNode(n).mSecondChild).mNoGroups ==
            3)
      distantSplit = n;
  ASSERT_NE(distantSplit, kNone);
  const std::vector<std::uint32_t> firstSide = groupsOf(h, h.getNode(distantSplit).mFirstChild);
  ASSERT_TRUE(firstSide == std::vector<std::uint32_t>{0} ||
              groupsOf(h, h.getNode(distantSplit).mSecondChild) == std::vector<std::uint32_t>{0})
      << "block 0 comes off on its own";
  const Split& split = diagram.getSplitData(distantSplit);
  ASSERT_TRUE(split.hasContactPair());
  EXPECT_TRUE((split.mFirstGroup == 0) != (split.mSecondGroup == 0));
  EXPECT_TRUE(split.mFirstGroup == 2 || split.mSecondGroup == 2) << "the closest prism";
  expectNear(split.mSplitPoint, V3(2.5f, 0.5f, 0.5f), 1e-5f, "point");
  expectNear(split.mAxis, V3(-1, 0, 0), 1e-6f, "axis");
}

/// Block 1 leaves block 0 along +x; block 2 shares block 0's leaf (their
/// contact allows no move) and lies ahead of block 1. Placed the margin
/// from block 0, block 1 would come within the margin of block 2, so it is
/// pushed past it; a block 2 far ahead leaves it at the margin.
TEST(ExplosionDiagram, AMoveThatWouldHitAStaticPartIsPushedPastIt) {
  const struct {
    float obstacleStart;
    float expected;
  } cases[] = {{2.5f, 3.0f}, {6.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.obstacleStart);
    MeshAssembly assembly(
        {cube(V3(0, 0, 0)), cube(V3(1, 0, 0)), box(V3(c.obstacleStart, 0, 0), V3(0.5f, 1, 1))});
    assembly.contact(1, 0, {V3d(1, 0, 0)}, V3(1, 0.5f, 0.5f));
    assembly.contact(0, 2, {});
    qzExplosionDiagram diagram(plan(assembly));
    const qzDisassemblyHierarchy& h = diagram.getHierarchy();
    ASSERT_EQ(h.getLeafNodeIndexFromGroupId(0), h.getLeafNodeIndexFromGroupId(2));
    diagram.computeTranslationHierarchy(1.0f);
    EXPECT_EQ(diagram.getReferenceGroup(2), diagram.getReferenceGroup(0));
    expectNear(finalOf(diagram, 1), V3(c.expected, 0, 0), 1e-5f, "block 1");
    expectNear(finalOf(diagram, 0), V3(0, 0, 0), 0.0f, "block 0");
  }
}

/// Groups taken off what they rest on follow its later moves across the
/// axis: the contact groups of every split of the five cubes end face to
/// face, apart along the split's axis only, by at least the margin.
TEST(ExplosionDiagram, ContactGroupsEndApartAlongTheirAxisOnly) {
  auto five = fiveCubes();
  qzExplosionDiagram diagram(plan(*five));
  diagram.computeTranslationHierarchy(0.5f);
  std::uint32_t splits = 0;
  for (std::uint32_t n = 0; n < diagram.getHierarchy().getNoNodes(); ++n) {
    const Split& split = diagram.getSplitData(n);
    if (!split.hasContactPair()) continue;
    SCOPED_TRACE(n);
    ++splits;
    const V3 apart = finalOf(diagram, split.mSecondGroup) - finalOf(diagram, split.mFirstGroup);
    const float along = apart.Dot(split.mAxis);
    expectNear(apart - split.mAxis * along, V3(0, 0, 0), 1e-5f, "across the axis");
    EXPECT_GE(std::fabs(along), 0.5f - 1e-5f);
  }
  EXPECT_EQ(splits, 4u);
}

/// Baking moves each mesh by its group's translation in world space under
/// any parent, and unbaking restores the local translations.
TEST(ExplosionDiagram, BakeMovesMeshesInWorldSpaceAndUnbakeRestoresThem) {
  const float third = 1.0f / 3.0f;
  const struct {
    Wm4::Matrix3<float> parentRotation;
    float parentScale;
  } cases[] = {{Wm4::Matrix3<float>::IDENTITY, 1.0f},
               {Wm4::Matrix3<float>(V3(1, 1, 0).UnitCross(V3(0, 0, 1)), 0.7f), 2.5f},
               {Wm4::Matrix3<float>(V3(third, 1, 2), 2.0f), 0.25f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parentScale);
    MeshAssembly assembly({cube(V3(-1, 0, 0)), cube(V3(0, 0, 0)), cube(V3(1, 0, 0))});
    assembly.contact(0, 1, {V3d(-1, 0, 0)});
    assembly.contact(1, 2, {V3d(-1, 0, 0)});
    qzExplosionDiagram diagram(plan(assembly));
    diagram.computeTranslationHierarchy(0.5f);

    qz::qzPointer<qz::qzNode> parent(new qz::qzNode());
    parent->editLocalTransform(true).SetRotate(c.parentRotation);
    parent->editLocalTransform(true).SetUniformScale(c.parentScale);
    parent->editLocalTransform(true).SetTranslate(V3(3, -2, 1));
    for (qz::qzTriMesh* mesh : assembly.meshes) parent->attachChild(mesh);
    assembly.meshes[1]->editLocalTransform(true).SetRotate(Wm4::Matrix3<float>(V3(0, 0, 1), 0.4f));
    assembly.meshes[1]->editLocalTransform(true).SetUniformScale(1.5f);
    assembly.meshes[2]->editLocalTransform(true).SetTranslate(V3(0.5f, 0.25f, -1));
    parent->UpdateGS(true);

    std::vector<V3> locals, worlds;
    for (qz::qzTriMesh* mesh : assembly.meshes) {
      locals.push_back(mesh->getLocalTransform().GetTranslate());
      worlds.push_back(mesh->getWorldTransform().GetTranslate());
    }
    diagram.bakeTranslations();
    parent->UpdateGS(true);
    bool moved = false;
    for (std::uint32_t g = 0; g < 3; ++g) {
      expectNear(assembly.meshes[g]->getWorldTransform().GetTranslate() - worlds[g],
                 finalOf(diagram, g), 1e-4f, "world move");
      moved |= finalOf(diagram, g) != V3(0, 0, 0);
    }
    EXPECT_TRUE(moved);
    diagram.unbakeTranslations();
    for (std::uint32_t g = 0; g < 3; ++g)
      expectNear(assembly.meshes[g]->getLocalTransform().GetTranslate(), locals[g], 1e-5f,
                 "restored");
  }
}

/// Every mesh of a group moves with it; under a singular world matrix
/// (a parent scaled to nothing) no mesh moves.
TEST(ExplosionDiagram, BakeMovesEveryMeshOfAGroupUnlessItsWorldIsSingular) {
  const struct {
    float parentScale;
    bool moves;
  } cases[] = {{1.0f, true}, {0.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.parentScale);
    auto assembly = blockAndTwoMeshGroup();
    qzExplosionDiagram diagram(plan(*assembly));
    diagram.computeTranslationHierarchy(0.5f);
    expectNear(finalOf(diagram, 1), V3(0.5f, 0, 0), 1e-5f, "two-mesh group");
    qz::qzPointer<qz::qzNode> parent(new qz::qzNode());
    parent->editLocalTransform(true).SetUniformScale(c.parentScale);
    for (qz::qzTriMesh* mesh : assembly->meshes) parent->attachChild(mesh);
    parent->UpdateGS(true);
    diagram.bakeTranslations();
    const std::uint32_t groupOfMesh[] = {0, 1, 1};
    for (std::uint32_t m = 0; m < 3; ++m)
      expectNear(assembly->meshes[m]->getLocalTransform().GetTranslate(),
                 c.moves ? finalOf(diagram, groupOfMesh[m]) : V3(0, 0, 0), 1e-6f, "mesh");
  }
}

/// One split aligns with nothing but itself: its axis is made unit, its
/// point stays.
TEST(ExplosionAlignment, ALoneSplitKeepsItsPointAndGetsAUnitAxis) {
  MeshAssembly assembly({cube(V3(-1, 0, 0)), cube(V3(0, 0, 0))});
  assembly.contact(0, 1, {V3d(-1, 0.1, 0)}, V3(0, 0.3f, 0.7f));
  qzExplosionDiagram diagram(plan(assembly));
  diagram.computeTranslationHierarchy(0.5f);
  const Split& root = diagram.getSplitData(0);
  ASSERT_TRUE(root.hasContactPair());
  V3 unit(-1, 0.1f, 0);
  unit.Normalize();
  expectNear(root.mAxis, unit, 1e-6f, "axis");
  expectNear(root.mSplitPoint, V3(0, 0.3f, 0.7f), 1e-6f, "point");
}

/// Split (of any node) whose contact pair is the two groups, or kNone.
std::uint32_t splitOf(const qzExplosionDiagram& diagram, std::uint32_t a, std::uint32_t b) {
  for (std::uint32_t n = 0; n < diagram.getHierarchy().getNoNodes(); ++n) {
    const Split& split = diagram.getSplitData(n);
    if (split.hasContactPair() && ((split.mFirstGroup == a && split.mSecondGroup == b) ||
                                   (split.mFirstGroup == b && split.mSecondGroup == a)))
      return n;
  }
  return kNone;
}

/// Four blocks in a row along x; 0 | 1 and 2 | 3 come apart along slightly
/// different x directions, on either side of the contact 1 | 2. When that
/// contact comes apart along x too, its split joins the other two (in
/// whichever branches they are) and all three share the averaged axis; along
/// y it joins neither, and the two x splits, sharing no group, keep theirs.
TEST(ExplosionAlignment, TouchingSplitsOfOneDirectionShareAnAxis) {
  const struct {
    V3d middle;
    bool shared;
  } cases[] = {{V3d(-1, 0, 0), true}, {V3d(0, -1, 0), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shared);
    MeshAssembly assembly(
        {cube(V3(0, 0, 0)), cube(V3(1, 0, 0)), cube(V3(2, 0, 0)), cube(V3(3, 0, 0))});
    assembly.contact(0, 1, {V3d(-1, 0.05, 0)}, V3(1, 0.5f, 0.5f));
    assembly.contact(1, 2, {c.middle}, V3(2, 0.5f, 0.5f));
    assembly.contact(2, 3, {V3d(-1, -0.05, 0)}, V3(3, 0.5f, 0.5f));
    qzExplosionDiagram diagram(plan(assembly));
    diagram.computeTranslationHierarchy(0.5f);
    const std::uint32_t left = splitOf(diagram, 0, 1), middle = splitOf(diagram, 1, 2),
                        right = splitOf(diagram, 2, 3);
    ASSERT_NE(left, kNone);
    ASSERT_NE(middle, kNone);
    ASSERT_NE(right, kNone);
    if (c.shared) {
      for (std::uint32_t n : {left, middle, right})
        expectNear(diagram.getSplitData(n).mAxis, V3(-1, 0, 0), 1e-6f, "x");
      continue;
    }
    EXPECT_NEAR(std::fabs(diagram.getSplitData(middle).mAxis[1]), 1.0f, 1e-6f);
    const float tilt = 0.05f / std::sqrt(1.0025f);
    expectNear(diagram.getSplitData(left).mAxis, V3(-std::sqrt(1.0f - tilt * tilt), tilt, 0), 1e-6f,
               "left");
    expectNear(diagram.getSplitData(right).mAxis, V3(-std::sqrt(1.0f - tilt * tilt), -tilt, 0),
               1e-6f, "right");
  }
}

/// Three blocks in a row along x come apart in two splits of the same
/// direction whose points lie within each other's contact boxes. The two
/// pairs' ranges of the ordered index meet at the middle block only, so
/// each split keeps its own line.
TEST(ExplosionAlignment, SplitsWhoseRangesOnlyTouchKeepTheirOwnLines) {
  MeshAssembly assembly({cube(V3(0, 0, 0)), cube(V3(1, 0, 0)), cube(V3(2, 0, 0))});
  assembly.contact(0, 1, {V3d(-1, 0, 0)}, V3(1, 0.2f, 0.2f));
  assembly.contact(1, 2, {V3d(-1, 0, 0)}, V3(2, 0.6f, 0.6f));
  qzExplosionDiagram diagram(plan(assembly));
  diagram.computeTranslationHierarchy(0.5f);
  const qzDisassemblyHierarchy& h = diagram.getHierarchy();
  std::vector<std::uint32_t> splits;
  for (std::uint32_t n = 0; n < h.getNoNodes(); ++n)
    if (diagram.getSplitData(n).hasContactPair()) splits.push_back(n);
  ASSERT_EQ(splits.size(), 2u);
  for (std::uint32_t n : splits) {
    const Split& split = diagram.getSplitData(n);
    const bool middle = split.mFirstGroup == 1 || split.mSecondGroup == 1;
    ASSERT_TRUE(middle);
    const bool left = split.mFirstGroup == 0 || split.mSecondGroup == 0;
    expectNear(split.mSplitPoint, left ? V3(1, 0.2f, 0.2f) : V3(2, 0.6f, 0.6f), 1e-6f, "point");
  }
}

/// A base (0), two half-width plates side by side on it (1 in front, 2
/// behind) and a lid (3) on both, all lifting off along +y. The root takes
/// {2, 3} off {0, 1} at the contact 0 | 2; 1 leaves 0 and 3 leaves 2 below.
/// The root's and 0 | 1's ranges of the ordered index overlap (0 to 2 and
/// 0 to 1), so 0 | 1's point moves across the axis onto the root's line;
/// 2 | 3 only meets the root's range at one index and keeps its point.
TEST(ExplosionAlignment, SplitsWhoseRangesOverlapShareALine) {
  MeshAssembly assembly({box(V3(0, 0, 0), V3(4, 1, 1)), box(V3(0, 1, 0), V3(4, 1, 0.5f)),
                         box(V3(0, 1, 0.5f), V3(4, 1, 0.5f)), box(V3(0, 2, 0), V3(4, 1, 1))});
  assembly.contact(1, 0, {V3d(0, 1, 0)}, V3(1, 1, 0.5f));
  assembly.contact(2, 0, {V3d(0, 1, 0)}, V3(3, 1, 0.5f));
  assembly.contact(3, 1, {V3d(0, 1, 0)}, V3(1, 2, 0.25f));
  assembly.contact(3, 2, {V3d(0, 1, 0)}, V3(3, 2, 0.75f));
  qzExplosionDiagram diagram(plan(assembly));
  diagram.computeTranslationHierarchy(0.5f);
  ASSERT_EQ(splitOf(diagram, 0, 2), 0u);
  const std::uint32_t lower = splitOf(diagram, 0, 1), upper = splitOf(diagram, 2, 3);
  ASSERT_NE(lower, kNone);
  ASSERT_NE(upper, kNone);
  expectNear(diagram.getSplitData(0).mSplitPoint, V3(3, 1, 0.5f), 1e-6f, "root");
  expectNear(diagram.getSplitData(lower).mSplitPoint, V3(3, 1, 0.5f), 1e-6f, "on the root's line");
  expectNear(diagram.getSplitData(upper).mSplitPoint, V3(3, 2, 0.75f), 1e-6f, "its own line");
}

} // namespace
