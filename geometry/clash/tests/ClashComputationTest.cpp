/*
 * Runs whole clash computations on small worlds of cubes and plates and checks the pairs found,
 * the split into batches, and the answers on failure, cancellation and odd groups. Each test
 * builds a world, then an instance database and a loader on top of it, and passes two groups of
 * instance indices. Many start from a list that already holds kOldConflict, which shows whether
 * the computation replaced the list or left it alone. The notifier records the batch count and the
 * progress, and the loader records which thread loaded which source.
 */
#include "ClashRun.h"
#include "ClashTestWorld.h"

#include <qzClashComputationLib/ClashComputationScheduler.h>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <list>
#include <numeric>
#include <set>
#include <vector>

namespace {

using assemblytest::cube;
using clash::ConflictData;
using clashtest::computeWithin;
using clashtest::InstanceDB;
using clashtest::Loader;
using clashtest::LoadMode;
using clashtest::parameters;
using clashtest::RecordingNotifier;
using clashtest::V3;
using clashtest::World;
using Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using Group = std::vector<std::uint32_t>;

/// A conflict the computation must not leave in a replaced list.
const ConflictData kOldConflict{77, 78, 9.0f, V3(1, 2, 3), V3(4, 5, 6)};

// Overlapping groups could yield a pair twice, as (0, 1) and (1, 0), or pair an instance with
// itself; the expected lists rule out both. With sides 2, 1 and 1.5, instance 1 is the smallest
// and is on the A side in both its pairs, while instance 0 is on the B side in both of its own.
TEST(ClashComputation, PairsOfOverlappingGroupsAreTestedOnceWithTheLargerBoxOnTheBSide) {
  struct Case {
    const char* name;
    std::vector<float> sides;
    Group a, b;
    Pairs expected;
    bool centred = false;
    float clearance = 0.0f;
  };
  // Cubes at 0, 0.25 and 0.5 along x, or all centred on the origin (equal
  // centres share one leaf of the instance hierarchy, nested surfaces at
  // most 0.5 apart): every two overlap or come within the clearance.
  const Case cases[] = {
      {"identical groups, equal boxes: the smaller index on the A side", {1, 1, 1}, {0, 1, 2}, {0, 1, 2},
       {{0, 1}, {0, 2}, {1, 2}}},
      {"identical groups, different boxes", {2, 1, 1.5f}, {0, 1, 2}, {2, 1, 0}, {{1, 0}, {1, 2}, {2, 0}}},
      {"one instance in both groups never meets itself", {1, 1, 1}, {0, 1}, {1, 2}, {{0, 1}, {0, 2}, {1, 2}}},
      {"disjoint groups keep their sides", {1, 2, 1}, {1}, {0, 2}, {{1, 0}, {1, 2}}},
      {"equal centres, different boxes", {2, 1, 1.5f}, {0, 1, 2}, {0, 1, 2}, {{1, 0}, {1, 2}, {2, 0}}, true, 0.6f},
  };
  for (const Case& c : cases) {
    World world;
    for (std::size_t i = 0; i < c.sides.size(); ++i) {
      const float half = 0.5f * c.sides[i];
      // Uncentred cubes share the planes y = 0 and z = 0, so their surfaces touch even where one
      // box contains the other, and a clearance of 0 finds them. Centred cubes with sides 2, 1 and
      // 1.5 reach 1, 0.5 and 0.75 from the origin: their surfaces lie 0.25 or 0.5 apart and need
      // the clearance of 0.6.
      world.addPart(cube(c.centred ? V3(-half, -half, -half) : V3(0.25f * float(i), 0, 0), c.sides[i]));
    }
    InstanceDB db(world);
    Loader loader(world);
    // The result must not depend on how the pairs are shared out among the workers.
    for (const std::uint32_t workers : {1u, 4u}) {
      std::list<ConflictData> conflicts{kOldConflict};
      ASSERT_TRUE(computeWithin(db, loader, c.a, c.b, parameters(c.clearance, workers), conflicts, nullptr)) << c.name;
      EXPECT_EQ(clashtest::pairsOf(conflicts), c.expected) << c.name << ", " << workers << " workers";
      // With no clearance only touching surfaces count, so the distance must be exactly 0. The
      // centred case is left out because its surfaces are apart.
      if (c.clearance == 0.0f) {
        for (const ConflictData& conflict : conflicts) EXPECT_EQ(conflict.distance, 0.0f) << c.name;
      }
    }
  }
}

// The cubes end at x = 1 and start at x = 1.001. The gap of 0.001 is no conflict at clearance 0
// and is one at clearance 0.01.
TEST(ClashComputation, AClearanceOfZeroReportsOnlyTouchingTriangles) {
  World world;
  world.addPart(cube(V3(0, 0, 0)));
  world.addPart(cube(V3(1.001f, 0, 0)));
  InstanceDB db(world);
  Loader loader(world);
  std::list<ConflictData> conflicts{kOldConflict};
  ASSERT_TRUE(computeWithin(db, loader, {0}, {1}, parameters(0.0f), conflicts, nullptr));
  EXPECT_TRUE(conflicts.empty());

  ASSERT_TRUE(computeWithin(db, loader, {0}, {1}, parameters(0.01f), conflicts, nullptr));
  ASSERT_EQ(conflicts.size(), 1u);
  const ConflictData& c = conflicts.front();
  EXPECT_EQ(c.instanceA, 0u);
  EXPECT_EQ(c.instanceB, 1u);
  EXPECT_NEAR(c.distance, 0.001f, 1e-5f);
  // Only x is checked: the facing sides are parallel, so the closest points may lie anywhere
  // across them.
  EXPECT_FLOAT_EQ(c.pointA[0], 1.0f);
  EXPECT_FLOAT_EQ(c.pointB[0], 1.001f);
}

/// Three plates of group A side by side on one long plate of group B, all
/// in one plane, so that every A plate touches B.
struct PlatesOnAPlate {
  // The numbers are the triangle counts of the group A plates, one plate for each entry.
  explicit PlatesOnAPlate(const std::vector<int>& triangles) {
    for (std::size_t i = 0; i < triangles.size(); ++i)
      groupA.push_back(world.addPart(clashtest::plate(V3(2.0f * float(i), 0, 0), triangles[i])));
    // The long plate starts 1 before the first group A plate and ends beyond the last. For three
    // plates it is 8 long and spans x from -1 to 7, over plates at 0 to 1, 2 to 3 and 4 to 5.
    base = world.addPart(clashtest::plate(V3(-1, 0, 0), 2, 2.0f * float(triangles.size()) + 2.0f));
  }
  World world;
  Group groupA;
  // Index of the group B plate. It is added last, so it equals the number of group A plates: 3 for
  // three of them.
  std::uint32_t base = 0;
};

// With a budget of 10, the plates of 4 and 4 triangles may share a batch (8) or be split, but the
// plate of 20 fits in none. The test accepts either split and takes the number of batches from the
// loader's record.
TEST(ClashComputation, BatchesKeepGroupAWithinTheTriangleBudget) {
  PlatesOnAPlate scene({4, 4, 20});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  RecordingNotifier notifier;
  auto p = parameters(0.0f);
  p.maxNoTrianglesPerBatch = 10;
  std::list<ConflictData> conflicts;
  ASSERT_TRUE(computeWithin(db, loader, scene.groupA, {scene.base}, p, conflicts, &notifier));
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 3}, {1, 3}, {2, 3}}));

  // One data fetcher a batch, each on its own thread: the group A sources a
  // thread loaded are its batch.
  const auto batches = loader.loadsByThread();
  // The maximum is announced once, and it is the number of batches.
  ASSERT_EQ(notifier.maxima(), std::vector<double>{double(batches.size())});
  EXPECT_EQ(notifier.progress(), double(batches.size()));
  // A multiset, so that an instance loaded in two batches shows up twice instead of being merged.
  std::multiset<std::uint32_t> seen;
  for (auto batch : batches) {
    // Every batch tests against the group B plate and loads it too, so it is taken out before the
    // group A triangles are summed.
    batch.erase(std::remove(batch.begin(), batch.end(), scene.base), batch.end());
    seen.insert(batch.begin(), batch.end());
    int triangles = 0;
    for (const std::uint32_t source : batch) triangles += int(scene.world.sources[source].triangleCount());
    if (std::find(batch.begin(), batch.end(), 2u) != batch.end())
      EXPECT_EQ(batch.size(), 1u) << "the instance over the budget is a batch of its own";
    else
      EXPECT_LE(triangles, 10);
  }
  EXPECT_EQ(seen, (std::multiset<std::uint32_t>{0, 1, 2})) << "every instance in exactly one batch";
}

// All 28 triangles of group A fit the default budget, so one fetcher thread does all the loading.
// Asking for 0 workers must still test the pairs instead of leaving them in the queue.
TEST(ClashComputation, GroupAWithinTheBudgetIsOneBatchAndZeroWorkersRunOne) {
  PlatesOnAPlate scene({4, 4, 20});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  RecordingNotifier notifier;
  std::list<ConflictData> conflicts;
  ASSERT_TRUE(computeWithin(db, loader, scene.groupA, {scene.base}, parameters(0.0f, 0), conflicts, &notifier));
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 3}, {1, 3}, {2, 3}}));
  EXPECT_EQ(notifier.maxima(), std::vector<double>{1.0});
  EXPECT_EQ(notifier.progress(), 1.0);
  EXPECT_EQ(loader.loadsByThread().size(), 1u);
  // A run that succeeds must not cancel the notifier's jobs.
  EXPECT_EQ(notifier.cancelJobs(), 0);
}

TEST(ClashComputation, TriangleSumsOfHugeInstancesDoNotWrap) {
  // Two instances claiming 2^31 triangles each: a 32-bit sum of their
  // subtree is 0, within any budget, and would make the root a third batch.
  PlatesOnAPlate scene({4, 4});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  // Only the announced count is changed; the plates must still be found touching the long one.
  // Each claim alone exceeds the budget, so each instance becomes a batch of its own.
  loader.claimTriangles(0, 0x80000000u);
  loader.claimTriangles(1, 0x80000000u);
  RecordingNotifier notifier;
  std::list<ConflictData> conflicts;
  ASSERT_TRUE(computeWithin(db, loader, scene.groupA, {scene.base}, parameters(0.0f), conflicts, &notifier));
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 2}, {1, 2}}));
  EXPECT_EQ(notifier.maxima(), std::vector<double>{2.0});
}

TEST(ClashComputation, AFailedLoadAnswersFalseAndLeavesTheListAsItWas) {
  struct Case {
    const char* name;
    LoadMode mode;
    bool failA;
    /// A warning the failure leaves, when it is the placement's.
    const char* warning = nullptr;
  };
  // The first five cases fail in the fetcher while it loads a source. The last two get past it and
  // fail when a worker finds no room for the placed vertices, which reaches the status through
  // reportPlacementFailure.
  const Case cases[] = {
      {"error on a group A source", LoadMode::Error, true},
      {"error on the group B source", LoadMode::Error, false},
      {"no geometry", LoadMode::NoGeometry, false},
      {"success without an index buffer", LoadMode::NullIndexBuffer, true},
      {"an index past the vertices", LoadMode::IndexPastVertices, false},
      {"no room for a group A placement", LoadMode::ClaimsTooManyVertices, true, "do not fit one buffer"},
      {"no room for the group B placement", LoadMode::ClaimsTooManyVertices, false, "do not fit one buffer"},
  };
  for (const Case& c : cases) {
    PlatesOnAPlate scene({4, 4, 20});
    InstanceDB db(scene.world);
    Loader loader(scene.world);
    // Source 1 is the middle plate of group A. Plates 0 and 2 can still yield conflicts, and those
    // must not reach the caller's list either.
    loader.setMode(c.failA ? 1u : scene.base, c.mode);
    RecordingNotifier notifier;
    std::list<ConflictData> conflicts{kOldConflict};
    qztest::LogCapture log;
    EXPECT_FALSE(computeWithin(db, loader, scene.groupA, {scene.base}, parameters(0.0f), conflicts, &notifier))
        << c.name;
    if (c.warning != nullptr) {
      const auto lines = log.lines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const qztest::CapturedLine& l) {
        return l.type == qz::WARNING && l.message.find(c.warning) != std::string::npos;
      })) << c.name;
    }
    ASSERT_EQ(conflicts.size(), 1u) << c.name;
    EXPECT_EQ(conflicts.front().instanceA, kOldConflict.instanceA) << c.name;
    // A failing group B source can fail all three pairs, yet the jobs are cancelled just once.
    EXPECT_EQ(notifier.cancelJobs(), 1) << c.name;
  }
}

// Cancelling is not a failure: the answer is true and the old list is replaced, by nothing if no
// batch ran or by the conflicts found so far.
TEST(ClashComputation, ACancelledComputationAnswersTrueWithWhatItFound) {
  PlatesOnAPlate scene({4, 4, 20});
  InstanceDB db(scene.world);
  auto p = parameters(0.0f);
  p.maxNoTrianglesPerBatch = 10;
  {
    Loader loader(scene.world);
    RecordingNotifier notifier;
    notifier.cancelNow();
    std::list<ConflictData> conflicts{kOldConflict};
    EXPECT_TRUE(computeWithin(db, loader, scene.groupA, {scene.base}, p, conflicts, &notifier));
    EXPECT_TRUE(conflicts.empty());
    EXPECT_EQ(loader.totalLoads(), 0);
  }
  {
    Loader loader(scene.world);
    RecordingNotifier notifier;
    notifier.cancelAfterBatches(1);
    std::list<ConflictData> conflicts{kOldConflict};
    EXPECT_TRUE(computeWithin(db, loader, scene.groupA, {scene.base}, p, conflicts, &notifier));
    // Guards the checks below: with a single batch, stopping after the first would prove nothing.
    ASSERT_GT(notifier.maxima().at(0), 1.0);
    EXPECT_EQ(notifier.progress(), 1.0) << "no batch after the cancellation";
    EXPECT_EQ(loader.loadsByThread().size(), 1u);
    EXPECT_FALSE(conflicts.empty());
    // One batch holds the plate of 20 alone or at most the two plates of 4, so it finds one or two
    // of the three conflicts.
    EXPECT_LT(conflicts.size(), 3u);
    EXPECT_EQ(std::count_if(conflicts.begin(), conflicts.end(),
                            [](const ConflictData& c) { return c.instanceA == kOldConflict.instanceA; }),
              0);
  }
}

// The world holds instances 0 to 2, so 3 is the first index past the end and 0xFFFFFFFF the
// largest possible one. One is tried in each group.
TEST(ClashComputation, GroupsNamingUnknownInstancesAreRefused) {
  PlatesOnAPlate scene({4, 4});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  for (const auto& [a, b] : {std::pair<Group, Group>{{0, 1, 3}, {2}}, std::pair<Group, Group>{{0}, {2, 0xFFFFFFFFu}}}) {
    qztest::LogCapture log;
    std::list<ConflictData> conflicts{kOldConflict};
    EXPECT_FALSE(computeWithin(db, loader, a, b, parameters(0.0f), conflicts, nullptr));
    EXPECT_EQ(conflicts.size(), 1u);
    const auto lines = log.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const qztest::CapturedLine& l) { return l.message.find("refused") != std::string::npos; }),
              1);
  }
  // Checked after both rounds: the refusal comes before any box is read or geometry loaded.
  EXPECT_EQ(loader.totalLoads(), 0);
  EXPECT_EQ(db.getBoxReads(), 0);
}

// Unlike a refused group, an empty one is a valid question whose answer is no conflicts, so the
// old entry must go.
TEST(ClashComputation, AnEmptyGroupAnswersTrueWithAnEmptyListAndStartsNothing) {
  PlatesOnAPlate scene({4});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  for (const auto& [a, b] : {std::pair<Group, Group>{{}, {1}}, std::pair<Group, Group>{{0}, {}}}) {
    std::list<ConflictData> conflicts{kOldConflict};
    EXPECT_TRUE(computeWithin(db, loader, a, b, parameters(0.0f), conflicts, nullptr));
    EXPECT_TRUE(conflicts.empty());
  }
  EXPECT_EQ(db.getBoxReads(), 0);
  EXPECT_EQ(loader.totalLoads(), 0);
}

// Instance 1 keeps its vertices but has no triangles, and its box overlaps the first cube's. If an
// empty triangle list counted as a failed load or placement, the computation would answer false
// here.
TEST(ClashComputation, AGeometryWithoutTrianglesHasNoConflict) {
  World world;
  world.addPart(cube(V3(0, 0, 0)));
  clashtest::MeshData points = cube(V3(0.5f, 0, 0));
  points.indices.clear();
  world.addPart(points);
  world.addPart(cube(V3(0.5f, 0.5f, 0)));
  InstanceDB db(world);
  Loader loader(world);
  std::list<ConflictData> conflicts;
  ASSERT_TRUE(computeWithin(db, loader, {0}, {1, 2}, parameters(0.0f), conflicts, nullptr));
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 2}}));
}

// One scheduler is used for four runs, so an error, a group or a conflict kept from an earlier run
// would show in a later one. It also runs without a notifier.
TEST(ClashComputation, ASchedulerRunsAgainWithNewGroupsAfterAFailure) {
  PlatesOnAPlate scene({4, 4, 20});
  InstanceDB db(scene.world);
  Loader loader(scene.world);
  loader.setMode(scene.base, LoadMode::Error);
  clash::ClashComputationScheduler scheduler(&db, &loader);
  scheduler.setClearanceValue(0.5f);
  scheduler.setNoWorkers(3);
  scheduler.setMaxNoTrianglesPerBatch(10);
  std::list<ConflictData> conflicts{kOldConflict};
  EXPECT_FALSE(scheduler.computeConflictsBetweenGroups(scene.groupA, {scene.base}, conflicts));
  EXPECT_EQ(conflicts.size(), 1u);

  loader.setMode(scene.base, LoadMode::Ok);
  EXPECT_TRUE(scheduler.computeConflictsBetweenGroups(scene.groupA, {scene.base}, conflicts));
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 3}, {1, 3}, {2, 3}}));
  // The group A plates lie 1 apart along x, beyond the clearance of 0.5.
  EXPECT_TRUE(scheduler.computeConflictsBetweenGroups({0, 1}, {1, 2}, conflicts));
  // The list held three conflicts from the run before, so a run that finds nothing must still
  // empty it.
  EXPECT_TRUE(conflicts.empty());
  EXPECT_TRUE(scheduler.computeConflictsBetweenGroups({0}, {scene.base, 1}, conflicts));
  // Plate 1 is now in group B but lies 1 away from plate 0, so only the long plate is reported.
  EXPECT_EQ(clashtest::pairsOf(conflicts), (Pairs{{0, 3}}));
}

} // namespace
