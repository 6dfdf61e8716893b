// Streaming end to end: a visibility producer sweeps a camera over a
// synthetic build served by the test proxy (or holds it still until what it
// sees is loaded); the loader's scheduler runs the request client, its
// workers fetch through the HTTP retriever, and the GUI loop finalises into
// the geometry manager.

#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>

#include "LiveGenTestSupport.h"
#include "ProxyTestSupport.h"
#include "ResourceTestSupport.h"
#include "SchedulingTestSupport.h"

#include <HttpKit/HttpKitInit.h>
#include <qzSceneGraph/qzRC_FinalizeClock.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

namespace {

using ofLoader::Request;
using ofLoader::ResourceRequestClient;

constexpr std::uint32_t kSourceModels = 2000;
constexpr std::uint32_t kInstances = 100000;
constexpr std::uint32_t kPerVisibler = 100;
constexpr std::uint32_t kFrames = 200;
// Two source models enter the view per frame, about what the workers fetch
// from the proxy in a frame's time.
constexpr std::uint32_t kSweepStep = 100;
// The tables give every source model 24 vertices and 36 indices.
constexpr std::uint64_t kEstimate = 36 * 4 + 24 * 28;
constexpr std::uint64_t kTriangleBudget = 24000;
constexpr std::uint64_t kGpuBudget = 30 * kEstimate;

/// The visiblers whose instances lie up to 3000 ahead of x.
void showAhead(schedtest::TestProducer& producer, float x) {
  std::vector<std::uint32_t> ids;
  for (std::uint32_t v = std::uint32_t(x) / kPerVisibler; v < (std::uint32_t(x) + 3000) / kPerVisibler; ++v)
    if (v < kInstances / kPerVisibler) ids.push_back(v);
  producer.show(x - 10.f, ids, 5000.f);
}

/// Nothing queued but deferred unloads.
bool loaderIdle(const qz::qzRC_SchedulerThread& scheduler) {
  std::uint64_t pending, working, finalize, direct, deferred;
  bool building = false;
  scheduler.getRequestCount(pending, working, finalize, direct, deferred, building);
  return pending + working + finalize + direct == 0 && !building;
}

/// The client with what each build selected and each pick freed recorded.
struct WatchedClient : ResourceRequestClient {
  using ResourceRequestClient::ResourceRequestClient;
  void schedulingthread_buildRequests(qz::tRequestList& requests) override {
    ResourceRequestClient::schedulingthread_buildRequests(requests);
    std::uint64_t triangles = 0, bytes = 0;
    getLastSelection(triangles, bytes);
    maxTriangles = std::max<std::uint64_t>(maxTriangles, triangles);
    maxBytes = std::max<std::uint64_t>(maxBytes, bytes);
    for (const auto* r : requests)
      if (static_cast<const Request*>(r)->getRequestType() == Request::UNLOAD) ++unloadsEmitted;
    ++builds;
  }
  void schedulingthread_pickRequests(qz::tRequestList& out, tFinalizeList& ready, tFinalizeList& deferred) override {
    const std::uint64_t used = getGeometryManager()->getSourceModelMemoryConsumption();
    const std::size_t before = out.size();
    ResourceRequestClient::schedulingthread_pickRequests(out, ready, deferred);
    bool unloads = false;
    std::uint64_t wanted = used;
    for (auto it = std::next(out.begin(), std::ptrdiff_t(before)); it != out.end(); ++it) {
      const auto* r = static_cast<const Request*>(*it);
      if (r->getRequestType() == Request::UNLOAD) unloads = true;
      if (r->getRequestType() == Request::LOAD) ++loadPicks;
      if (r->getRequestType() == Request::LOAD)
        wanted += static_cast<const ofLoader::RequestContentGeometryLoading*>(r->getContent())->mMemoryEstimate;
    }
    if (unloads) ++unloadPicks;
    if (unloads && wanted <= kGpuBudget) ++needlessUnloadPicks;
  }
  std::atomic<std::uint64_t> maxTriangles{0}, maxBytes{0}, unloadsEmitted{0}, builds{0};
  std::uint64_t loadPicks = 0, unloadPicks = 0, needlessUnloadPicks = 0;
};

// Advanced by the GUI loop, read by the scheduler's build period too.
struct Clock : qz::qzRC_FinalizeClock {
  double nowMs() override { return now.load(); }
  std::atomic<double> now{0};
};

/// A synthetic build served by the test proxy: source model b owns the
/// instances (b - 1) n + 1 ... b n (n = instances / source models) and
/// visibler v the instances v k + 1 ... v k + k (k = instances per
/// visibler), with its build tables, visiblers and an empty dynamic
/// low-definition file in the local cache, and a geometry manager over it.
struct StreamedBuild {
  StreamedBuild(std::uint32_t sourceModels, std::uint32_t instances, std::uint32_t perVisibler)
      : proxy(sourceModels) {
    // The tables name version 1 of every source model.
    for (const livegentest::SynthModel& model : proxy.models())
      proxy.writePoolFile(model.sourceModelId, 1, "qub", proxy.qub(model.buildId));
    std::vector<std::uint32_t> models(instances);
    for (std::uint32_t i = 0; i < instances; ++i) models[i] = 1 + i / (instances / sourceModels);
    // Synthetic meshes name materials 1 to 3 of their model's list.
    graphicstest::writeBuildTables(tables.path(), models, sourceModels, {}, {}, 4);
    if (!cache.loadGeometricDbCache(tables.path())) return;
    if (!schedtest::writeSchedulingFiles(dmu, schedtest::rowVisiblers(instances, perVisibler))) return;
    table.initializeVisualStateTable(cache.getMaxGeomId());
    manager.setDMU(cache, dmu, false);
    ok = true;
  }

  const livegentest::ProxyBuild proxy;
  qztest::ScopedTempDir tables;
  of::ofGeometricDbCache cache;
  const of::ofDMUInfo dmu = proxy.dmu(proxy.cacheFolder());
  of::ofVisualStateTable table{nullptr};
  of::ofGeometryManager manager{table, 0};
  bool ok = false;
};

TEST(StreamingSweep, NearestFirstWithinBudgetsThroughTheProxy) {
  const qztest::ScopedObjectLocking objectLocking;
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  livegentest::Registry registry;
  // Source model b owns the 50 instances 50 (b - 1) + 1 ... 50 b: the sweep
  // keeps meeting new ones and must make room for them.
  StreamedBuild build(kSourceModels, kInstances, kPerVisibler);
  ASSERT_TRUE(build.ok);
  of::ofGeometricDbCache& cache = build.cache;
  of::ofGeometryManager& manager = build.manager;
  schedtest::TestProducer producer;
  Clock clock;
  ResourceRequestClient::tTokenHolder token(livegentest::ProxyBuild::kToken);
  WatchedClient client(nullptr, token, &manager, &producer, nullptr);
  client.setClock(&clock);
  client.setLoadingParameters(kTriangleBudget, kGpuBudget, FLT_MAX, 1, 0);
  client.setDMU(build.dmu, {}, &cache);
  {
    // Declared after the client: its workers' slaves go before the master.
    qz::qzRC_SchedulerThread scheduler(4);
    scheduler.setResourceRequestClients({&client});
    scheduler.startThread("streaming sweep");
    bool statesGiven = false;
    qztest::runWithin(
        60000,
        [&] {
          // A frame waits until a build has run on its visibility and the
          // loader has nothing left but deferred unloads, so that what is
          // measured does not depend on the machine's speed.
          for (std::uint32_t frame = 0; frame < kFrames; ++frame) {
            showAhead(producer, float(frame * kSweepStep));
            std::uint64_t buildsAtTake = 0;
            const bool processed = qztest::waitUntil(
                [&] {
                  if (!statesGiven) {
                    schedtest::States states(cache.getMaxGeomId());
                    statesGiven = states.copyTo(client.getBWList());
                  }
                  // Each poll is 50 ms of the throttle's clock.
                  clock.now += 50;
                  // Counted before the take: the scheduler may build on it
                  // before the call returns.
                  const bool wasFresh = producer.fresh;
                  const std::uint64_t buildsBefore = client.builds.load();
                  scheduler.mainthread_retrieveData(nullptr);
                  if (wasFresh && !producer.fresh) buildsAtTake = buildsBefore;
                  scheduler.finalizeRequests(nullptr, 5);
                  // The build running at the take (or the one on it), then the next.
                  return !producer.fresh && client.builds.load() >= buildsAtTake + 2 && loaderIdle(scheduler);
                },
                10000);
            ASSERT_TRUE(processed) << "frame " << frame << ", " << client.builds.load() << " builds, "
                                   << buildsAtTake << " at the take";
          }
          // Let the last loads land.
          ASSERT_TRUE(qztest::waitUntil(
              [&] {
                scheduler.finalizeRequests(nullptr, 20);
                ofLoader::RequestContentProcessedVisibilityInfo info(qz::Stamp::Invalid());
                bool upToDate = false;
                client.getLastProcessedInfo(info, upToDate);
                return loaderIdle(scheduler) && upToDate;
              },
              20000));
        },
        "camera sweep");
    scheduler.flushRequests();
    scheduler.stop();
  }
  qz::terminateHttpKit();

  EXPECT_GT(client.loadPicks, std::uint64_t(kFrames)) << "the sweep streamed";
  EXPECT_GT(client.builds.load(), std::uint64_t(kFrames / 2));
  EXPECT_LE(client.maxTriangles.load(), kTriangleBudget);
  EXPECT_LE(client.maxBytes.load(), kGpuBudget);
  EXPECT_GT(client.maxBytes.load(), kGpuBudget - kEstimate) << "the budget was used";
  EXPECT_TRUE(client.isOutOfBudget()) << "more was visible than fits";
  EXPECT_GT(client.unloadsEmitted.load(), 0u);
  EXPECT_GT(client.unloadPicks, 0u) << "the sweep needed room";
  EXPECT_EQ(client.needlessUnloadPicks, 0u) << "unloads wait until memory is needed";
  EXPECT_GT(manager.getStatistics().mLoadedSourceModelCount, 0u);
  EXPECT_TRUE(manager.getLoadingErrorSourceModelGeometries().empty());
  ofLoader::RequestContentProcessedVisibilityInfo info(qz::Stamp::Invalid());
  bool upToDate = false;
  client.getLastProcessedInfo(info, upToDate);
  EXPECT_TRUE(upToDate);
}


// What the quick screenshot waits for before it grabs the view: the loader
// idle and a second processed pass of the same camera that issued no
// request. It must come, and only once all that the camera sees is drawable.
TEST(StreamingSweep, AnIdlePassWithoutRequestsComesOnceTheVisibleSetIsLoaded) {
  const qztest::ScopedObjectLocking objectLocking;
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  livegentest::Registry registry;
  // Source model b owns the ten instances 10 (b - 1) + 1 ... 10 b, which are
  // also visibler b - 1.
  constexpr std::uint32_t kModels = 20, kPer = 10;
  StreamedBuild build(kModels, kModels * kPer, kPer);
  ASSERT_TRUE(build.ok);
  schedtest::TestProducer producer;
  Clock clock;
  ResourceRequestClient::tTokenHolder token(livegentest::ProxyBuild::kToken);
  ResourceRequestClient client(nullptr, token, &build.manager, &producer, nullptr);
  client.setClock(&clock);
  // Room for everything: nothing is unloaded to make space.
  client.setLoadingParameters(1000000, 100000000, FLT_MAX, 1, 0);
  client.setDMU(build.dmu, {}, &build.cache);
  struct View {
    const char* name;
    std::uint32_t visiblers; // visiblers 0 .. visiblers - 1 are seen
  };
  {
    qz::qzRC_SchedulerThread scheduler(4);
    scheduler.setResourceRequestClients({&client});
    scheduler.startThread("visible set");
    bool statesGiven = false;
    // The first view, then one that sees further: the report of the first
    // must not stand for the second.
    for (const View view : {View{"half the build", kModels / 2}, View{"the whole build", kModels}}) {
      std::vector<std::uint32_t> seen(view.visiblers);
      for (std::uint32_t v = 0; v < view.visiblers; ++v) seen[v] = v;
      producer.show(-10.f, seen, 5000.f);
      const qz::Stamp start = producer.visibility.mStamp;
      bool snapped = false, loaded = false;
      qztest::runWithin(
          30000,
          [&] {
            loaded = qztest::waitUntil(
                [&] {
                  if (!statesGiven) {
                    schedtest::States states(build.cache.getMaxGeomId());
                    statesGiven = states.copyTo(client.getBWList());
                  }
                  clock.now += 50;
                  scheduler.mainthread_retrieveData(nullptr);
                  scheduler.finalizeRequests(nullptr, 20);
                  ofLoader::RequestContentProcessedVisibilityInfo info(qz::Stamp::Invalid());
                  bool upToDate = false;
                  client.getLastProcessedInfo(info, upToDate);
                  if (!upToDate || info.mStamp < start) return false;
                  if (!loaderIdle(scheduler)) return false;
                  if (info.mRequestCount == 0 && snapped) return true;
                  // As the screenshot does: ask for one more pass of the same camera.
                  snapped = true;
                  producer.show(-10.f, seen, 5000.f);
                  return false;
                },
                20000);
          },
          view.name);
      ASSERT_TRUE(loaded) << view.name << ": no idle pass without requests";
      EXPECT_EQ(build.manager.getStatistics().mLoadedSourceModelCount, view.visiblers) << view.name;
      EXPECT_EQ(build.manager.getDrawableSourceModelGeometries().size(), view.visiblers) << view.name;
      EXPECT_TRUE(build.manager.getLoadingErrorSourceModelGeometries().empty()) << view.name;
    }
    scheduler.flushRequests();
    scheduler.stop();
  }
  qz::terminateHttpKit();
}

} // namespace
