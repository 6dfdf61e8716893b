// The measure thread over a real geometric cache (build tables written by
// the streamed-geometry tests' helper), synthetic source models read by
// LiveGen's test retriever and the real contact library.
// The scene test kit first: it uses names that Qt's keywords take over.
#include "LiveGenTestSupport.h"

#include <LumerisPlugin/MeasureThread.h>

#include "GraphicsTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "ResourceTestSupport.h"
#include "SynthBuildFiles.h"

#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <fstream>
#include <thread>

namespace {

using kv::client::MeasureThread;

kv::tGIIDVector Ids(std::vector<std::uint32_t> ids) {
  kv::tGIIDVector list;
  list.editList(kv::BuildSource) = std::move(ids);
  return list;
}

std::array<float, 12> Shifted(float x, float y, float z) { return {x, y, z, 1, 0, 0, 0, 1, 0, 0, 0, 1}; }

// Source model 1 is one planar fan at z = -7 (x from 7 to 11, y from 0 to
// 16), model 2 a node without meshes, model 3 is missing from the pack.
// Geometries 1, 2, 3, 6 and 7 place model 1 at z offsets 0, 5, 2, 1 and
// 30; 4 is model 3, 5 model 2. The cache's boxes hold the placed geometry,
// as a build's do; the missing geometry 4 has its box far away.
struct MeasureThreadTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(livegentest::writeHighPack(temp.path(), {{1, 5001, 1, 1}, {2, 5002, 1, 0}}));
    const float offsets[] = {0, 5, 2, 0, 0, 1, 30};
    std::vector<std::array<float, 12>> placements;
    for (float z : offsets) placements.push_back(Shifted(0, 0, z));
    graphicstest::writeBuildTables(temp.path(), {1, 1, 1, 3, 2, 1, 1}, 3, placements);
    std::fstream aabb(temp.path() + "/AABBAndIdsTable.bin", std::ios::in | std::ios::out | std::ios::binary);
    for (std::uint32_t id = 1; id <= 7; ++id) {
      const float z = -7.0f + offsets[id - 1];
      std::array<float, 6> box{7, 0, z, 11, 16, z};
      if (id == 4) box = {500, 0, 0, 501, 1, 1};
      if (id == 5) box = {0, 0, 0, 1, 1, 1};
      // Version, two counts and the build's box come first.
      aabb.seekp(44 + 32 * std::streamoff(id - 1));
      aabb.write(reinterpret_cast<const char*>(box.data()), sizeof box);
    }
    ASSERT_TRUE(aabb.flush());
    aabb.close();
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    master.onNewDMU({}, graphicstest::buildAt(temp.path()), {});
  }

  /// Queues one job and waits for its result.
  std::unique_ptr<MeasureThread::ResultInterface> measure(MeasureThread& thread, std::vector<std::uint32_t> a,
                                                          std::vector<std::uint32_t> b) {
    auto job = std::make_unique<MeasureThread::MeasureJob>();
    job->mIdsA = Ids(std::move(a));
    job->mIdsB = Ids(std::move(b));
    thread.addJob(std::move(job));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      bool busy = false;
      bool hasResults = false;
      thread.getStatus(busy, hasResults);
      if (!busy && hasResults) return thread.takeResult();
      if (std::chrono::steady_clock::now() > end) return nullptr;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  MeasureThread::tSourcesReader sources() {
    return [this] { return MeasureThread::Sources{&cache, nullptr, &master}; };
  }

  const qztest::ScopedObjectLocking objectLocking;
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  ofLoader::GeometricDataRetrieverTestImplementation master;
};

TEST_F(MeasureThreadTest, FindsTheShortestDistanceBetweenPlacedObjects) {
  MeasureThread thread(sources());
  thread.reset();
  struct Case {
    std::vector<std::uint32_t> a, b;
    float zA, zB;
  };
  // One pair; the closer of two objects on either side; a far object
  // beside a near one; a pair whose boxes lie farther apart than the
  // smallest union diagonal is never fetched (4's geometry is missing); an
  // unknown id's empty box bounds nothing, so the far object is measured.
  const Case cases[] = {{{1}, {2}, -7.0f, -2.0f},          {{1}, {2, 3}, -7.0f, -5.0f},
                        {{3, 2}, {1}, -5.0f, -7.0f},       {{1}, {2, 6}, -7.0f, -6.0f},
                        {{1}, {7, 2}, -7.0f, -2.0f},       {{1}, {4, 2}, -7.0f, -2.0f},
                        {{1}, {99, 7}, -7.0f, 23.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.b.front());
    qztest::LogCapture log;
    const auto result = measure(thread, c.a, c.b);
    ASSERT_TRUE(result);
    auto* measured = dynamic_cast<MeasureThread::MeasureResult*>(result.get());
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->status, 1);
    EXPECT_NEAR(measured->mPointA.Z(), c.zA, 1e-4f);
    EXPECT_NEAR(measured->mPointB.Z(), c.zB, 1e-4f);
    // The closest points face each other across the two planes.
    EXPECT_NEAR(measured->mPointA.X(), measured->mPointB.X(), 1e-4f);
    EXPECT_NEAR(measured->mPointA.Y(), measured->mPointB.Y(), 1e-4f);
    EXPECT_GE(measured->mPointA.X(), 7.0f - 1e-4f);
    EXPECT_LE(measured->mPointA.X(), 11.0f + 1e-4f);
    EXPECT_EQ(log.count("Network error: cannot retrieve geometry from proxy"), 0);
  }
}

TEST_F(MeasureThreadTest, FailuresGiveAFailedResultAndTheirLine) {
  struct Case {
    const char* name;
    bool withSources;
    std::vector<std::uint32_t> a, b;
    const char* line;
  };
  const Case cases[] = {
      {"no build", false, {1}, {2}, "MeasureThread, loader is not ready"},
      {"empty side", true, {}, {2}, nullptr},
      {"object without meshes", true, {1}, {5}, "Measure failed"},
      {"missing geometry", true, {1}, {4}, "Network error: cannot retrieve geometry from proxy"},
      {"missing first object", true, {4}, {1}, "Network error: cannot retrieve geometry from proxy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MeasureThread thread(c.withSources ? sources() : MeasureThread::tSourcesReader());
    thread.reset();
    qztest::LogCapture log;
    const auto result = measure(thread, c.a, c.b);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 0);
    if (c.line) {
      EXPECT_EQ(log.count(c.line), 1);
    }
    EXPECT_EQ(log.count("Measure failed"), c.line && std::string(c.line) == "Measure failed" ? 1 : 0);
  }
}

TEST_F(MeasureThreadTest, ALaterJobRunsAfterTheFirstAndAResetTakesTheNextBuild) {
  MeasureThread thread(sources());
  // Before any reset the thread has no build.
  auto first = measure(thread, {1}, {2});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 0);
  thread.reset();
  for (int i = 0; i < 3; ++i) {
    auto job = std::make_unique<MeasureThread::MeasureJob>();
    job->mIdsA = Ids({1});
    job->mIdsB = Ids({i % 2 ? 3u : 2u});
    thread.addJob(std::move(job));
  }
  std::vector<float> gaps;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (gaps.size() < 3 && std::chrono::steady_clock::now() < end) {
    bool busy = false;
    bool hasResults = false;
    thread.getStatus(busy, hasResults);
    if (!hasResults) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    const auto result = thread.takeResult();
    auto* measured = dynamic_cast<MeasureThread::MeasureResult*>(result.get());
    ASSERT_TRUE(measured);
    gaps.push_back(measured->mPointB.Z() - measured->mPointA.Z());
  }
  ASSERT_EQ(gaps.size(), 3u);
  EXPECT_NEAR(gaps[0], 5.0f, 1e-4f);
  EXPECT_NEAR(gaps[1], 2.0f, 1e-4f);
  EXPECT_NEAR(gaps[2], 5.0f, 1e-4f);
}

TEST_F(MeasureThreadTest, DestroyingARunningThreadWaitsForItsJob) {
  for (int round = 0; round < 5; ++round) {
    auto thread = std::make_unique<MeasureThread>(sources());
    thread->reset();
    auto job = std::make_unique<MeasureThread::MeasureJob>();
    job->mIdsA = Ids({1, 3});
    job->mIdsB = Ids({2});
    thread->addJob(std::move(job));
    // Returns once the job ended; the loaded objects go after it.
    thread.reset();
  }
}

} // namespace
