#include <qzInverseKinematicsLib/qzExplodedViewAnimation.h>

#include <qzInverseKinematicsLib/qzDisassemblyHierarchy.h>
#include <qzInverseKinematicsLib/qzExplosionDiagram.h>

#include "ExplodedViewTestSupport.h"

#include <qzSceneGraph/qzKeyframeController.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct qzExplodedViewAnimationTestAccess {
  static std::vector<std::uint32_t> schedule(const qzExplodedViewAnimation& animation,
                                             std::uint32_t slots) {
    std::vector<std::uint32_t> times(slots, 0u);
    animation.computeSchedule(times);
    return times;
  }
};

/// Moves a group's final translation after the diagram computed it.
struct qzExplosionDiagramTestAccess {
  static void nudge(qzExplosionDiagram& diagram, std::uint32_t group,
                    const Wm4::Vector3<float>& by) {
    diagram.mFinalPerGroupTranslations[group] += by;
  }
};

namespace {

using namespace assemblytest;
using Animation = qzExplodedViewAnimation;
using Access = qzExplodedViewAnimationTestAccess;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

/// An exploded assembly with its animation.
struct Exploded {
  explicit Exploded(std::unique_ptr<MeshAssembly> parts, float margin = 0.5f)
      : assembly(std::move(parts)), diagram(plan(*assembly)), animation(diagram) {
    diagram.computeTranslationHierarchy(margin);
  }
  /// Builds the controllers; the standard output of the run.
  std::string animate() {
    testing::internal::CaptureStdout();
    animation.createKeyFrameControllers();
    return testing::internal::GetCapturedStdout();
  }
  /// The key times and translations of mesh g's last controller.
  const qz::qzKeyframeController& controllerOf(std::uint32_t g) const {
    qz::qzTriMesh* mesh = assembly->meshes[g];
    return *static_cast<const qz::qzKeyframeController*>(
        mesh->GetController(mesh->GetControllerQuantity() - 1));
  }
  std::vector<float> timesOf(std::uint32_t g) const {
    const qz::qzFloatArray& times = *controllerOf(g).mTranslationTimes;
    return {times.GetData(), times.GetData() + times.GetQuantity()};
  }
  std::vector<V3> translationsOf(std::uint32_t g) const {
    const qz::qzVector3fArray& data = *controllerOf(g).mTranslationData;
    return {data.GetData(), data.GetData() + data.GetQuantity()};
  }
  /// Plays every mesh's controllers at time t.
  void playAt(double t) const {
    for (qz::qzTriMesh* mesh : assembly->meshes) mesh->UpdateControllers(t);
  }
  V3 placeOf(std::uint32_t g) const {
    return assembly->meshes[g]->getLocalTransform().GetTranslate();
  }

  std::unique_ptr<MeshAssembly> assembly;
  qzExplosionDiagram diagram;
  Animation animation;
};

/// n unit cubes in a row along x, each leaving its right neighbour
/// towards -x.
std::unique_ptr<MeshAssembly> cubeRow(int n) {
  std::vector<MeshData> cubes;
  for (int i = 0; i < n; ++i) cubes.push_back(cube(V3(float(i), 0, 0)));
  auto row = std::make_unique<MeshAssembly>(cubes);
  for (std::uint32_t i = 0; i + 1 < std::uint32_t(n); ++i) row->contact(i, i + 1, {V3d(-1, 0, 0)});
  return row;
}

/// Block 0 comes off the pair {1, 2} along x at the root; then 1 | 2 along
/// y, where the smaller of the two moves.
std::unique_ptr<MeshAssembly> restingPair(bool firstOfPairSmaller) {
  const MeshData small = cube(V3(0, 0, 0)), large = box(V3(0, -1, -1), V3(3, 1, 3));
  auto assembly = std::make_unique<MeshAssembly>(std::vector<MeshData>{
      cube(V3(-1, 0, 0)), firstOfPairSmaller ? small : large, firstOfPairSmaller ? large : small});
  assembly->contact(0, 1, {V3d(-1, 0, 0)});
  assembly->contact(1, 2, {V3d(0, 1, 0)});
  return assembly;
}

TEST(ExplodedViewSchedule, PoliciesNumberTheSplits) {
  Exploded five(fiveCubes());
  const qzDisassemblyHierarchy& h = five.diagram.getHierarchy();
  ASSERT_EQ(h.getNode(0).mFirstChild, 1u);
  ASSERT_EQ(h.getNode(0).mSecondChild, 4u);
  ASSERT_EQ(h.getNode(4).mFirstChild, 5u);
  const struct {
    Animation::tAnimationPolicy policy;
    std::vector<std::uint32_t> expected; // nodes 0, 1, 4, 5
  } cases[] = {{Animation::SEQUENTIAL, {1, 2, 3, 4}}, {Animation::BY_LEVEL, {1, 2, 2, 3}}};
  for (const auto& c : cases) {
    five.animation.setAnimationPolicy(c.policy);
    const std::vector<std::uint32_t> times = Access::schedule(five.animation, h.getNoNodes());
    EXPECT_EQ((std::vector<std::uint32_t>{times[0], times[1], times[4], times[5]}), c.expected)
        << c.policy;
  }
}

/// Six cubes in a row along x, each leaving its right neighbour towards -x:
/// the root parts {5, 4, 3} (node 1, then node 3: 4 | 3) from {2, 1, 0}
/// (node 6, then node 8: 1 | 0). The second child's first split comes after
/// both splits of the first child.
TEST(ExplodedViewSchedule, SequentialStepsCountTheWholeFirstSubtree) {
  Exploded six(cubeRow(6));
  const qzDisassemblyHierarchy& h = six.diagram.getHierarchy();
  ASSERT_EQ(h.getNode(0).mFirstChild, 1u);
  ASSERT_EQ(h.getNode(1).mSecondChild, 3u);
  ASSERT_EQ(h.getNode(0).mSecondChild, 6u);
  ASSERT_EQ(h.getNode(6).mSecondChild, 8u);
  const struct {
    Animation::tAnimationPolicy policy;
    std::vector<std::uint32_t> expected; // nodes 0, 1, 3, 6, 8
  } cases[] = {{Animation::SEQUENTIAL, {1, 2, 3, 4, 5}}, {Animation::BY_LEVEL, {1, 2, 3, 2, 3}}};
  for (const auto& c : cases) {
    six.animation.setAnimationPolicy(c.policy);
    const std::vector<std::uint32_t> times = Access::schedule(six.animation, h.getNoNodes());
    EXPECT_EQ((std::vector<std::uint32_t>{times[0], times[1], times[3], times[6], times[8]}),
              c.expected)
        << c.policy;
  }
}

TEST(ExplodedViewSchedule, ASingleLeafHasNoStep) {
  auto single = std::make_unique<MeshAssembly>(std::vector<MeshData>{cube(V3(0, 0, 0))});
  Exploded one(std::move(single));
  for (auto policy : {Animation::SEQUENTIAL, Animation::BY_LEVEL, Animation::OPTIMAL}) {
    one.animation.setAnimationPolicy(policy);
    EXPECT_EQ(one.animate(), "");
    // No step (the largest is 0): the start frame and the end of the pause.
    EXPECT_EQ(one.timesOf(0), (std::vector<float>{0, 1}));
  }
}

/// Block 0 rests on 1. When 1 itself comes off 2 (the static child of the
/// root), that move must not share the root's step; when 2 comes off
/// instead, it may.
TEST(ExplodedViewSchedule, OptimalStepsFollowWhatEachSplitRestsOn) {
  const struct {
    bool restingGroupMoves;
    std::uint32_t childStep;
  } cases[] = {{true, 2}, {false, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.restingGroupMoves);
    Exploded pair(restingPair(c.restingGroupMoves));
    const qzDisassemblyHierarchy& h = pair.diagram.getHierarchy();
    const qzExplosionDiagram::tSplitData& root = pair.diagram.getSplitData(0);
    ASSERT_TRUE(root.hasContactPair());
    ASSERT_EQ(root.getMovingGroup(), 0u);
    ASSERT_EQ(root.getStaticGroup(), 1u);
    const std::uint32_t child =
        root.mFirstChildMoves ? h.getNode(0).mSecondChild : h.getNode(0).mFirstChild;
    ASSERT_EQ(pair.diagram.getSplitData(child).getMovingGroup(), c.restingGroupMoves ? 1u : 2u);
    const std::vector<std::uint32_t> times = Access::schedule(pair.animation, h.getNoNodes());
    EXPECT_EQ(times[0], 1u);
    EXPECT_EQ(times[child], c.childStep);
  }
  // In the moving child a split comes at least one step after its parent.
  Exploded five(fiveCubes());
  const std::vector<std::uint32_t> times =
      Access::schedule(five.animation, five.diagram.getHierarchy().getNoNodes());
  ASSERT_TRUE(five.diagram.getSplitData(0).mFirstChildMoves);
  EXPECT_GE(times[1], times[0] + 1);
}

/// Sequential steps of the five cubes: root 1, 2 | 1 at 2, {4, 3} | 0 at 3,
/// 4 | 3 at 4. Group 2 moves at 1 and 2 and follows 0 at 3 and 4; 1 moves
/// at 1 and follows 0; 0 moves at 3 and follows 3 at 4; 3 moves at 4; 4
/// never moves.
TEST(ExplodedViewKeys, FramesHoldBetweenKeysAndEndAtTheFinalTranslations) {
  Exploded five(fiveCubes());
  five.animation.setAnimationPolicy(Animation::SEQUENTIAL);
  EXPECT_EQ(five.animate(), "") << "every group's keys add up to its final translation";
  const std::vector<std::vector<float>> expected = {
      {0, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 1, 2, 3, 4, 5}, {0, 3, 4, 5}, {0, 4, 5}};
  for (std::uint32_t g = 0; g < 5; ++g) {
    SCOPED_TRACE(g);
    EXPECT_EQ(five.timesOf(g), expected[g]);
    const std::vector<V3> translations = five.translationsOf(g);
    EXPECT_EQ(translations.front(), V3(0, 0, 0));
    expectNear(translations.back(), five.diagram.getFinalPerGroupTranslation(g), 1e-6f, "last key");
    EXPECT_EQ(five.controllerOf(g).mMaxTime, 5.0);
  }
  // Group 1's hold frame at 2 keeps its pose of step 1; group 4 never moves.
  EXPECT_EQ(five.translationsOf(1)[2], five.translationsOf(1)[1]);
  for (const V3& t : five.translationsOf(4)) EXPECT_EQ(t, V3(0, 0, 0));
  for (std::uint32_t g : {0u, 1u, 2u, 3u})
    EXPECT_NE(five.diagram.getFinalPerGroupTranslation(g), V3(0, 0, 0)) << g;

  five.playAt(5.0);
  for (std::uint32_t g = 0; g < 5; ++g)
    expectNear(five.placeOf(g), five.diagram.getFinalPerGroupTranslation(g), 1e-6f,
               "played to the end");
  five.playAt(0.0);
  for (std::uint32_t g = 0; g < 5; ++g) EXPECT_EQ(five.placeOf(g), V3(0, 0, 0)) << g;
}

/// Four cubes in a row along x, each leaving its right neighbour towards -x.
/// Sequential steps: the root takes {1, 0} off {3, 2} at 1, 2 leaves 3 at 2,
/// 0 leaves 1 at 3. Group 1 would slide on with 2 at step 2, along its own
/// axis: that move is gathered into its own step instead, so it goes the
/// whole way at 1 and then stays; 0 rides along until its own step.
TEST(ExplodedViewKeys, MovesAlongTheOwnAxisAreGatheredIntoTheOwnStep) {
  Exploded four(cubeRow(4));
  const qzExplosionDiagram& diagram = four.diagram;
  ASSERT_EQ(diagram.getSplitData(0).getMovingGroup(), 1u);
  ASSERT_EQ(diagram.getSplitData(diagram.getHierarchy().getNode(0).mFirstChild).getMovingGroup(),
            2u);
  four.animation.setAnimationPolicy(Animation::SEQUENTIAL);
  EXPECT_EQ(four.animate(), "");
  const V3 whole = diagram.getFinalPerGroupTranslation(1);
  ASSERT_LT(diagram.getFinalPerGroupTranslation(2)[0], -0.1f) << "2 leaves 3 along -x as well";
  for (double t : {1.0, 2.0}) {
    SCOPED_TRACE(t);
    four.playAt(t);
    expectNear(four.placeOf(1), whole, 1e-6f, "group 1");
    expectNear(four.placeOf(0), whole, 1e-6f, "group 0 rides on 1");
  }
  four.playAt(4.0);
  for (std::uint32_t g = 0; g < 4; ++g)
    expectNear(four.placeOf(g), diagram.getFinalPerGroupTranslation(g), 1e-6f, "end");
}

/// Steps by level end at 3; the styles lay the same keys out in time.
TEST(ExplodedViewKeys, PlayStylesAndSpeedSetTheTimeline) {
  const struct {
    Animation::tAnimationPlayStyle style;
    float end;
    bool explodedAtStep3; // pose at time 3 x speed
    bool explodedAtEnd;
  } cases[] = {{Animation::EXPLODE, 8, true, true},
               {Animation::ASSEMBLE, 8, false, false},
               {Animation::EXPLODE_ASSEMBLE, 16, true, false},
               {Animation::ASSEMBLE_EXPLODE, 16, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    Exploded five(fiveCubes());
    five.animation.setAnimationPolicy(Animation::BY_LEVEL);
    five.animation.setAnimationPlayStyle(c.style);
    five.animation.setAnimationBaseSpeed(2.0f);
    EXPECT_EQ(five.animate(), "");
    for (std::uint32_t g = 0; g < 5; ++g) {
      const std::vector<float> times = five.timesOf(g);
      EXPECT_EQ(times.back(), c.end) << g;
      for (std::size_t i = 1; i < times.size(); ++i) EXPECT_LE(times[i - 1], times[i]) << g;
    }
    const auto poseIs = [&](double t, bool exploded) {
      five.playAt(t);
      for (std::uint32_t g = 0; g < 5; ++g)
        expectNear(five.placeOf(g),
                   exploded ? five.diagram.getFinalPerGroupTranslation(g) : V3(0, 0, 0), 1e-5f,
                   "pose");
    };
    poseIs(0.0, !c.explodedAtStep3);
    poseIs(6.0, c.explodedAtStep3);
    poseIs(c.end, c.explodedAtEnd);
    if (c.style == Animation::EXPLODE_ASSEMBLE) {
      // The second half plays the first backwards: the pose at 8 + (8 - t)
      // is the pose at t.
      const std::vector<float> times = five.timesOf(2);
      const std::vector<V3> translations = five.translationsOf(2);
      const std::size_t n = (times.size() - 1) / 2;
      for (std::size_t j = 0; j < n; ++j) {
        EXPECT_EQ(times[n + j], 8.0f + (6.0f - times[n - 1 - j]));
        EXPECT_EQ(translations[n + j], translations[n - 1 - j]);
      }
    }
  }
}

TEST(ExplodedViewKeys, GlobalBoxHoldsEveryMeshAtEveryKey) {
  auto single =
      std::make_unique<MeshAssembly>(std::vector<MeshData>{box(V3(-1, 2, 0), V3(2, 1, 3))});
  Exploded still(std::move(single));
  EXPECT_EQ(still.animate(), "");
  const qzBBox& box = still.animation.getGlobalBBox();
  EXPECT_EQ(box.getMinPoint(), V3(-1, 2, 0));
  EXPECT_EQ(box.getMaxPoint(), V3(1, 3, 3));

  Exploded five(fiveCubes());
  EXPECT_EQ(five.animate(), "");
  const qzBBox& swept = five.animation.getGlobalBBox();
  for (std::uint32_t g = 0; g < 5; ++g) {
    const V3 low = V3(g == 3 || g == 4 ? 1.0f : 0.0f, g == 1 ? 1.0f : (g == 2 ? 2.0f : 0.0f),
                      g == 4 ? 1.0f : 0.0f);
    EXPECT_TRUE(swept.contains(low) && swept.contains(low + V3(1, 1, 1))) << g;
    const V3 moved = low + five.diagram.getFinalPerGroupTranslation(g);
    EXPECT_TRUE(swept.contains(moved) && swept.contains(moved + V3(1, 1, 1))) << g;
  }
}

TEST(ExplodedViewKeys, EachRunAttachesNewControllers) {
  Exploded five(fiveCubes());
  five.animate();
  five.animation.setAnimationPlayStyle(Animation::ASSEMBLE);
  five.animate();
  for (qz::qzTriMesh* mesh : five.assembly->meshes) EXPECT_EQ(mesh->GetControllerQuantity(), 2);
  EXPECT_EQ(five.controllerOf(0).mTranslationTimes->GetQuantity(),
            static_cast<const qz::qzKeyframeController*>(five.assembly->meshes[0]->GetController(0))
                ->mTranslationTimes->GetQuantity());
}

/// The meshes of one group share its key arrays and end at its place.
TEST(ExplodedViewKeys, EveryMeshOfAGroupPlaysTheGroupsKeys) {
  Exploded pair(blockAndTwoMeshGroup());
  EXPECT_EQ(pair.animate(), "");
  const V3 moved = pair.diagram.getFinalPerGroupTranslation(1);
  ASSERT_NE(moved, V3(0, 0, 0));
  for (std::uint32_t m = 0; m < 3; ++m)
    ASSERT_EQ(pair.assembly->meshes[m]->GetControllerQuantity(), 1) << m;
  EXPECT_EQ(pair.controllerOf(1).mTranslationTimes.get(),
            pair.controllerOf(2).mTranslationTimes.get());
  EXPECT_EQ(pair.controllerOf(1).mTranslationData.get(),
            pair.controllerOf(2).mTranslationData.get());
  pair.playAt(pair.controllerOf(1).mMaxTime);
  EXPECT_EQ(pair.placeOf(0), V3(0, 0, 0));
  expectNear(pair.placeOf(1), moved, 1e-6f, "first mesh");
  expectNear(pair.placeOf(2), moved, 1e-6f, "second mesh");
  // The box holds the upper cube moved off.
  EXPECT_TRUE(pair.animation.getGlobalBBox().contains(V3(1.5f, 1.0f, 0.5f) + moved));
}

/// Keys that miss a group's final translation say so on standard output,
/// one line per group.
TEST(ExplodedViewKeys, KeysMissingTheFinalTranslationAreReported) {
  Exploded five(fiveCubes());
  five.animation.setAnimationPolicy(Animation::SEQUENTIAL);
  // Group 4 never moves; a translation it was not given is missed whole.
  qzExplosionDiagramTestAccess::nudge(five.diagram, 4, V3(0, 0, 1));
  const std::string output = five.animate();
  EXPECT_NE(output.find("error: 4: 0 0 -1\n"), std::string::npos) << output;
}

} // namespace
