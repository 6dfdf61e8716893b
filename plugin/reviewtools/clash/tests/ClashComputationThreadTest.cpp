#include <LumerisPlugin/ClashComputationThread.h>
#include <LumerisPlugin/ClashInstanceDB.h>
#include <LumerisPlugin/ClashSrcGeometryLoader.h>

#include "GraphicsTestSupport.h"
#include "QueryTestSupport.h"
#include "QzTestSupport.h"
#include "ScopedSceneGraph.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <TaskCore/ConfContext.h>

#include <qzSystem/qzProgressNotifier.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using kv::client::ClashComputationThread;
using kv::client::ClashInstanceGroup;

/// Twelve instances of one synthetic source model, one unit apart along x:
/// their triangles overlap, so every pair is closer than any clearance.
struct ClashThread : ::testing::Test {
  const clashtest::ScopedSceneGraph sceneGraph;
  const qztest::ScopedObjectLocking objectLocking;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  ofLoader::GeometricDataRetrieverTestImplementation retriever;
  std::optional<kv::ClashInstanceDB> db;
  std::optional<kv::ClashSrcGeometryLoader> loader;
  qz::qzProgressNotifier notifier;
  std::optional<ClashComputationThread> thread;
  std::uint32_t idCount = 0;

  void SetUp() override {
    ASSERT_TRUE(livegentest::writeHighPack(temp.path(), livegentest::synthModels(1)));
    graphicstest::writeBuildTables(temp.path(), std::vector<std::uint32_t>(12, 1), 1);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    retriever.onNewDMU({}, graphicstest::buildAt(temp.path()), {});
    db.emplace(&cache);
    loader.emplace(&retriever, &*db);
    idCount = db->getNoInstances();
    thread.emplace();
    thread->setProgressNotifier(&notifier);
    thread->setSources(&*db, &*loader);
    thread->setLimits(2, 6000000, 1000000);
  }
  void TearDown() override { thread.reset(); }

  ClashInstanceGroup set(std::initializer_list<std::uint32_t> ids, bool allBut = false) const {
    ClashInstanceGroup group;
    group.resetInstances(idCount);
    for (std::uint32_t id : ids) group.instances->setTrue(id);
    group.kind = kv::client::InstanceSet;
    group.allBut = allBut;
    return group;
  }

  /// Starts the computation and waits for its signal; empty when it could
  /// not start.
  std::optional<bool> compute(const ClashInstanceGroup& a, const ClashInstanceGroup& b,
                              kv::client::ConfContext* conf = nullptr) {
    std::optional<bool> answer;
    QObject::connect(&*thread, &ClashComputationThread::clashComputationTerminated, [&](bool ok) { answer = ok; });
    thread->setGroups(a, b, 100.f);
    if (!thread->startComputation(nullptr, conf, idCount)) return std::nullopt;
    thread->wait();
    QObject::disconnect(&*thread, nullptr, nullptr, nullptr);
    return answer;
  }
};

TEST_F(ClashThread, ConflictsComeOutSortedByBothIds) {
  ASSERT_EQ(compute(set({7, 2}), set({9, 3, 4})), std::optional<bool>(true));
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& c : thread->getResults()) pairs.emplace_back(c.instanceA, c.instanceB);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted = {{2, 3}, {2, 4}, {2, 9},
                                                                       {7, 3}, {7, 4}, {7, 9}};
  EXPECT_EQ(pairs, sorted);
}

TEST_F(ClashThread, GroupsThatGiveNoIdAnswerFalse) {
  // A successful run first: the failures below keep its results.
  ASSERT_EQ(compute(set({2}), set({3})), std::optional<bool>(true));
  ClashInstanceGroup all;
  all.kind = kv::client::AllInstances;
  // An empty set; all instances with neither context; a set holding every
  // visible instance turned round by allBut (no solver: nothing visible).
  EXPECT_EQ(compute(set({}), all), std::optional<bool>(false));
  EXPECT_EQ(compute(set({2}), all), std::optional<bool>(false));
  EXPECT_EQ(compute(set({2}), set({1, 2, 3}, true)), std::optional<bool>(false));
  EXPECT_EQ(thread->getResults().size(), 1u);
}

TEST_F(ClashThread, TheIdZeroNeverReachesTheLibrary) {
  // Its source model 0 cannot be fetched: were it passed, the run would fail.
  ASSERT_EQ(compute(set({0, 1}), set({2})), std::optional<bool>(true));
  ASSERT_EQ(thread->getResults().size(), 1u);
  EXPECT_EQ(thread->getResults()[0].instanceA, 1u);
}

TEST_F(ClashThread, UnusableGroupsDoNotStart) {
  ClashInstanceGroup none;
  ClashInstanceGroup noSet;
  noSet.kind = kv::client::InstanceSet;
  ClashInstanceGroup noObjectGroup;
  noObjectGroup.kind = kv::client::ObjectGroup;
  for (const ClashInstanceGroup* group : {&none, &noSet, &noObjectGroup})
    EXPECT_EQ(compute(set({1}), *group), std::nullopt);
  thread->setSources(nullptr, &*loader);
  EXPECT_EQ(compute(set({1}), set({2})), std::nullopt);
}

TEST_F(ClashThread, AllInstancesAreTheConfigurationsVisibleOnes) {
  // A real configuration context; only its backend, which would query the
  // build's server, is the documents tests' stand-in.
  kv::client::ConfContext conf;
  auto* backend = querytest::Attach<querytest::FakeConfImplementation>(conf);
  conf.setActiveConfs({"C"});
  // Id 0 and ids past the build never enter the group.
  backend->mGeometryInstances = querytest::IdsOf<kv::tGIIDVector>({5, 0, 1, 3, idCount, 0xFFFFFFFFu});
  backend->complete();
  ASSERT_TRUE(querytest::PumpUntil([&] { return conf.isAsyncDocumentReady(); }));
  ClashInstanceGroup all;
  all.kind = kv::client::AllInstances;
  ASSERT_EQ(compute(all, set({2}), &conf), true);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  for (const auto& c : thread->getResults()) pairs.emplace_back(c.instanceA, c.instanceB);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{1, 2}, {3, 2}, {5, 2}};
  EXPECT_EQ(pairs, expected);
}

TEST_F(ClashThread, ACancelledRunAnswersTrueAndStoresWhatItFound) {
  ASSERT_EQ(compute(set({1}), set({2})), true);
  ASSERT_EQ(thread->getResults().size(), 1u);
  notifier.cancelJob();
  // The library stops at once and answers true: its (empty) list replaces
  // the previous results like any other answer.
  EXPECT_EQ(compute(set({1}), set({2})), true);
  EXPECT_TRUE(thread->getResults().empty());
}

TEST_F(ClashThread, AStartDuringARunIsRefused) {
  ClashInstanceGroup a = set({});
  ClashInstanceGroup b = set({});
  for (std::uint32_t id = 1; id < idCount; ++id) (id % 2 ? a : b).instances->setTrue(id);
  thread->setGroups(a, b, 100.f);
  ASSERT_TRUE(thread->startComputation(nullptr, nullptr, idCount));
  // The run reads the snapshots the second start would replace.
  EXPECT_FALSE(thread->startComputation(nullptr, nullptr, idCount));
  thread->wait();
}

TEST_F(ClashThread, DestroyingARunningThreadWaitsForTheLibrary) {
  ClashInstanceGroup a = set({});
  ClashInstanceGroup b = set({});
  for (std::uint32_t id = 1; id < idCount; ++id) (id % 2 ? a : b).instances->setTrue(id);
  thread->setGroups(a, b, 100.f);
  ASSERT_TRUE(thread->startComputation(nullptr, nullptr, idCount));
  // The loader and the database go right after: a library still running
  // would use them freed.
  thread.reset();
  loader.reset();
  db.reset();
}

} // namespace
