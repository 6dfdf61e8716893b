#include "ClashRun.h"
#include "ClashTestWorld.h"

#include <qzClashComputationLib/DataFetcher.h>

#include <Wm4/DistTriangle3Triangle3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <list>
#include <map>
#include <numeric>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

namespace {

using namespace std::chrono_literals;
using assemblytest::cube;
using clash::ConflictData;
using clash::DataFetcher;
using clashtest::InstanceDB;
using clashtest::Loader;
using clashtest::LoadMode;
using clashtest::V3;
using clashtest::World;
using Group = std::vector<std::uint32_t>;
using GeometryPair = std::pair<const clash::qzGeometryData, const clash::qzGeometryData>;
using Key = std::pair<std::uint32_t, std::uint32_t>;

/// The key of a reported pair: ordered for instances in both groups.
Key keyOf(std::uint32_t a, std::uint32_t b, bool inBothGroups) {
  return inBothGroups ? Key(std::min(a, b), std::max(a, b)) : Key(a, b);
}
constexpr auto kTimeout = 30s;

/// One data fetcher driven by hand: the test queues the pairs and takes the
/// fetcher's output itself, in place of the scheduler and one worker.
struct FetcherRun {
  FetcherRun(const World& world, Loader& loader, std::uint32_t budget)
      : db(world), fetcher(&db, &loader, pairs, geometries, budget) {
    fetcher.setNoWorkers(1);
    fetcher.start();
  }
  ~FetcherRun() {
    if (closer.valid()) closer.wait();
    fetcher.join();
  }
  /// Queues the pairs and the end marker on a thread of its own (the end
  /// waits for the fetcher to take it).
  void queue(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& list) {
    closer = std::async(std::launch::async, [this, list] {
      for (const auto& p : list) pairs.push(new std::pair<std::uint32_t, std::uint32_t>(p));
      pairs.closeAndWait(1);
    });
  }
  /// The next item, waited for with a time limit; the end marker signals the
  /// consumer's end as a worker does.
  std::unique_ptr<GeometryPair> next() {
    auto item = std::async(std::launch::async, [this] { return geometries.pop(); });
    if (item.wait_for(kTimeout) != std::future_status::ready) {
      ADD_FAILURE() << "no item from the fetcher";
      std::_Exit(1);
    }
    GeometryPair* p = item.get();
    if (p == nullptr) geometries.signalConsumerEnd();
    return std::unique_ptr<GeometryPair>(p);
  }

  InstanceDB db;
  DataFetcher::tPairQueue pairs{10};
  DataFetcher::tGeometryQueue geometries{10};
  DataFetcher fetcher;
  std::future<void> closer;
};

TEST(DataFetcher, AGeometryOverTheCacheBudgetTakesEveryCreditAndRunsAlone) {
  World world;
  const std::uint32_t a = world.addPart(cube(V3(0, 0, 0)));
  const std::uint32_t small = world.addPart(cube(V3(0.5f, 0, 0)));
  const std::uint32_t large = world.addPart(cube(V3(0, 0.5f, 0)));
  const std::uint32_t last = world.addPart(cube(V3(0, 0, 0.5f)));
  Loader loader(world);
  loader.claimTriangles(small, 500);
  loader.claimTriangles(large, 5000);
  loader.claimTriangles(last, 10);
  FetcherRun run(world, loader, 1000);
  run.queue({{a, small}, {a, large}, {a, last}});

  const auto first = run.next();
  ASSERT_EQ(first->second.mId, small);
  // The large geometry needs all 3,000 credits while the small one holds
  // 1,500: it is not even loaded until the small one is given back.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(loader.loads(large), 0);
  run.fetcher.decrementUserCount(small);
  const auto second = run.next();
  ASSERT_EQ(second->second.mId, large);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(loader.loads(last), 0) << "nothing else is held beside it";
  run.fetcher.decrementUserCount(large);
  const auto third = run.next();
  ASSERT_EQ(third->second.mId, last);
  run.fetcher.decrementUserCount(last);
  EXPECT_EQ(run.next(), nullptr);
  run.fetcher.join();
  EXPECT_EQ(run.fetcher.getStatus(), clash::SrcGeometryLoaderInterface::ST_Ok);
}

TEST(DataFetcher, AFailedLoadGivesBackWhatItsPairTookAndTheRunGoesOn) {
  // Each group B geometry takes every credit, so a pair that kept its
  // credits or its user count would leave the fetcher waiting for ever.
  for (const bool failA : {false, true}) {
    World world;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    for (int i = 0; i < 50; ++i) {
      const std::uint32_t a = world.addPart(cube(V3(3.0f * float(i), 0, 0)));
      const std::uint32_t b = world.addPart(cube(V3(3.0f * float(i) + 0.5f, 0, 0)));
      list.emplace_back(a, b);
    }
    Loader loader(world);
    loader.setMode(failA ? list[25].first : list[25].second, LoadMode::Error);
    FetcherRun run(world, loader, 12);
    run.queue(list);
    int delivered = 0;
    for (auto item = run.next(); item != nullptr; item = run.next()) {
      EXPECT_NE(item->first.mId, list[25].first);
      ++delivered;
      run.fetcher.decrementUserCount(item->second.mId);
    }
    run.fetcher.join();
    EXPECT_EQ(delivered, 49) << (failA ? "A fails" : "B fails");
    EXPECT_EQ(run.fetcher.getStatus(), clash::SrcGeometryLoaderInterface::ST_Error);
  }
}

TEST(DataFetcher, ACacheBudgetWhoseCreditsOverflow32BitsIsClamped) {
  // 3 x 1,431,655,766 wraps to 2 credits in 32 bits, fewer than any
  // geometry takes.
  World world;
  world.addPart(cube(V3(0, 0, 0)));
  world.addPart(cube(V3(0.5f, 0, 0)));
  InstanceDB db(world);
  Loader loader(world);
  auto p = clashtest::parameters(0.0f);
  for (const std::uint32_t budget : {1431655766u, 0xFFFFFFFFu}) {
    p.maxNoTrianglesInCache = budget;
    std::list<ConflictData> conflicts;
    ASSERT_TRUE(clashtest::computeWithin(db, loader, {0}, {1}, p, conflicts, nullptr, 60s));
    EXPECT_EQ(conflicts.size(), 1u);
  }
}

TEST(DataFetcher, GeometryIsLoadedOncePerRunAndBatchInstancesAreCached) {
  World world;
  const std::uint32_t a1 = world.addPart(cube(V3(0, 0, 0)));
  const std::uint32_t a2 = world.addPart(cube(V3(0, 0.5f, 0)));
  const std::uint32_t b = world.addPart(cube(V3(0.5f, 0.25f, 0)));
  const std::uint32_t x = world.addPart(cube(V3(1.2f, 0.25f, 0)));
  InstanceDB db(world);
  {
    // (a1, b) then (a2, b): b is loaded for the first and reused.
    Loader loader(world);
    std::list<ConflictData> conflicts;
    ASSERT_TRUE(clashtest::computeWithin(db, loader, {a1, a2}, {b}, clashtest::parameters(0.0f, 1), conflicts, nullptr));
    EXPECT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(loader.loads(world.instances[b].source), 1);
  }
  {
    // b is also in the batch: its placed geometry serves the later (b, x).
    Loader loader(world);
    std::list<ConflictData> conflicts;
    ASSERT_TRUE(clashtest::computeWithin(db, loader, {a1, b}, {b, x}, clashtest::parameters(0.0f, 1), conflicts,
                                         nullptr));
    EXPECT_EQ(clashtest::pairsOf(conflicts),
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{a1, b}, {b, x}}));
    EXPECT_EQ(loader.loads(world.instances[b].source), 1);
    EXPECT_EQ(loader.totalLoads(), 3);
  }
}

TEST(DataFetcher, ACancelledRunDrainsItsQueueWithoutLoading) {
  World world;
  for (int i = 0; i < 40; ++i) world.addPart(cube(V3(float(i), 0, 0)));
  Loader loader(world);
  clashtest::RecordingNotifier notifier;
  notifier.cancelNow();
  FetcherRun run(world, loader, 1000);
  run.fetcher.setProgressNotifier(&notifier);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
  for (std::uint32_t i = 0; i + 1 < 40; ++i) list.emplace_back(i, i + 1);
  run.queue(list);
  EXPECT_EQ(run.next(), nullptr);
  run.fetcher.join();
  EXPECT_EQ(loader.totalLoads(), 0);
  EXPECT_EQ(run.fetcher.getStatus(), clash::SrcGeometryLoaderInterface::ST_Ok);
}

/// Sources of several shapes and sizes placed at random in a box of side 18.
World randomWorld(int instances, std::uint32_t seed) {
  World world;
  std::mt19937 random(seed);
  for (int s = 0; s < 10; ++s) {
    const float size = 0.5f + 0.1f * float(s);
    if (s % 3 == 0)
      world.addSource(clashtest::pin(V3(0, 0, 0), 2.0f * size));
    else if (s % 3 == 1)
      world.addSource(clashtest::plate(V3(0, 0, 0), 2 + 2 * s, size * 2.0f));
    else
      world.addSource(cube(V3(0, 0, 0), size));
  }
  std::uniform_real_distribution<float> at(0.0f, 18.0f);
  std::uniform_int_distribution<std::uint32_t> source(0, 9);
  for (int i = 0; i < instances; ++i) world.place(source(random), V3(at(random), at(random), at(random)));
  return world;
}

/// Every pair the computation must report, by brute force over the boxes and
/// then every triangle pair: (a, b) for instances in one group only, the
/// smaller index first for instances in both.
std::map<Key, float> bruteForce(const World& world, const Group& groupA,
                                                                     const Group& groupB, float clearance) {
  const auto in = [](const Group& g, std::uint32_t i) { return std::find(g.begin(), g.end(), i) != g.end(); };
  std::map<Key, float> expected;
  for (const std::uint32_t a : groupA)
    for (const std::uint32_t b : groupB) {
      if (a == b || clash::ClashTesting::BBoxDistance(world.box(a), world.box(b)) >= clearance) continue;
      const clashtest::MeshData& ma = world.sources[world.instances[a].source];
      const clashtest::MeshData& mb = world.sources[world.instances[b].source];
      float best = std::numeric_limits<float>::infinity();
      for (std::size_t i = 0; i < ma.triangleCount(); ++i) {
        Wm4::Triangle3<float> ta = ma.triangle(i);
        for (auto& v : ta.V) v += world.instances[a].translation;
        for (std::size_t j = 0; j < mb.triangleCount(); ++j) {
          Wm4::Triangle3<float> tb = mb.triangle(j);
          for (auto& v : tb.V) v += world.instances[b].translation;
          best = std::min(best, Wm4::DistTriangle3Triangle3<float>(ta, tb).Get());
        }
      }
      if (!(best < clearance)) continue;
      const bool both = in(groupA, b) && in(groupB, a);
      expected[keyOf(a, b, both)] = best;
    }
  return expected;
}

TEST(DataFetcher, AThousandInstancesOnEightWorkersMatchTheAllPairsReference) {
  const World world = randomWorld(1000, 126);
  Group groupA(600), groupB(600);
  std::iota(groupA.begin(), groupA.end(), 0u);
  std::iota(groupB.begin(), groupB.end(), 400u);
  const float clearance = 0.2f;
  const auto expected = bruteForce(world, groupA, groupB, clearance);
  ASSERT_GT(expected.size(), 100u);

  InstanceDB db(world);
  Loader loader(world);
  auto p = clashtest::parameters(clearance, 8);
  // Small budgets: many batches and group B geometry given back constantly.
  p.maxNoTrianglesPerBatch = 500;
  p.maxNoTrianglesInCache = 300;
  clashtest::RecordingNotifier notifier;
  std::list<ConflictData> conflicts;
  ASSERT_TRUE(clashtest::computeWithin(db, loader, groupA, groupB, p, conflicts, &notifier));
  EXPECT_GT(notifier.maxima().at(0), 5.0);

  std::map<Key, float> found;
  for (const ConflictData& c : conflicts) {
    const bool both = c.instanceA >= 400 && c.instanceA < 600 && c.instanceB >= 400 && c.instanceB < 600;
    if (both) {
      const auto diagonal = [&](std::uint32_t i) {
        const V3 d = world.box(i).getMaxPoint() - world.box(i).getMinPoint();
        return d.Dot(d);
      };
      EXPECT_GE(diagonal(c.instanceB), diagonal(c.instanceA)) << "the larger box on the B side";
    }
    const Key key = keyOf(c.instanceA, c.instanceB, both);
    EXPECT_TRUE(found.emplace(key, c.distance).second) << "pair reported twice: " << key.first << ", " << key.second;
    EXPECT_NEAR((c.pointA - c.pointB).Length(), c.distance, 1e-4f);
  }
  ASSERT_EQ(found.size(), expected.size());
  for (const auto& [key, distance] : expected) {
    const auto it = found.find(key);
    ASSERT_NE(it, found.end()) << key.first << ", " << key.second;
    EXPECT_NEAR(it->second, distance, 1e-5f) << key.first << ", " << key.second;
  }
}

} // namespace

TEST(DataFetcher, OneWorkerAndEightReportTheSameConflicts) {
  // Eight workers place geometry on first use, in whatever order they meet
  // it; every record, points included, must be the one a single worker gives.
  const World world = randomWorld(800, 210);
  Group group(800);
  std::iota(group.begin(), group.end(), 0u);
  const auto sorted = [](std::list<ConflictData> conflicts) {
    std::vector<ConflictData> v(conflicts.begin(), conflicts.end());
    std::sort(v.begin(), v.end(), [](const ConflictData& x, const ConflictData& y) {
      return std::tie(x.instanceA, x.instanceB) < std::tie(y.instanceA, y.instanceB);
    });
    return v;
  };
  for (const float clearance : {0.0f, 0.3f})
    for (const std::uint32_t cacheBudget : {1000000u, 200u}) {
      std::vector<ConflictData> results[2];
      for (int run = 0; run < 2; ++run) {
        InstanceDB db(world);
        Loader loader(world);
        auto p = clashtest::parameters(clearance, run == 0 ? 1 : 8);
        p.maxNoTrianglesInCache = cacheBudget;
        std::list<ConflictData> conflicts;
        ASSERT_TRUE(clashtest::computeWithin(db, loader, group, group, p, conflicts, nullptr));
        results[run] = sorted(conflicts);
      }
      ASSERT_GT(results[0].size(), 50u) << "clearance " << clearance;
      ASSERT_EQ(results[0].size(), results[1].size()) << "clearance " << clearance << ", budget " << cacheBudget;
      for (std::size_t i = 0; i < results[0].size(); ++i) {
        const ConflictData &x = results[0][i], &y = results[1][i];
        EXPECT_TRUE(x.instanceA == y.instanceA && x.instanceB == y.instanceB && x.distance == y.distance &&
                    x.pointA == y.pointA && x.pointB == y.pointB)
            << "clearance " << clearance << ", budget " << cacheBudget << ": " << x.instanceA << ", " << x.instanceB;
      }
    }
}
