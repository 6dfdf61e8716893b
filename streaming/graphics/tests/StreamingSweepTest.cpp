// Streaming end to end: a visibility producer sweeps a camera over a
// synthetic build served by the test proxy; the loader's scheduler runs the
// request client, its workers fetch through the HTTP retriever, and the GUI
// loop finalises into the geometry manager.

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

TEST(StreamingSweep, NearestFirstWithinBudgetsThroughTheProxy) {
  const qztest::ScopedObjectLocking objectLocking;
  qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
  livegentest::Registry registry;
  // Source model b owns the 50 instances 50 (b - 1) + 1 ... 50 b: the sweep
  // keeps meeting new ones and must make room for them.
  const livegentest::ProxyBuild proxy(kSourceModels);
  for (const livegentest::SynthModel& model : proxy.models())
    proxy.writePoolFile(model.sourceModelId, 1, "qub", proxy.qub(model.buildId));
  qztest::ScopedTempDir tables;
  std::vector<std::uint32_t> models(kInstances);
  for (std::uint32_t i = 0; i < kInstances; ++i) models[i] = 1 + i / (kInstances / kSourceModels);
  // Synthetic meshes name materials 1 to 3 of their model's list.
  graphicstest::writeBuildTables(tables.path(), models, kSourceModels, {}, {}, 4);
  of::ofGeometricDbCache cache;
  ASSERT_TRUE(cache.loadGeometricDbCache(tables.path()));
  const of::ofDMUInfo dmu = proxy.dmu(proxy.cacheFolder());
  const std::string local = dmu.getBuildLocalCacheFolderUtf8();
  std::filesystem::create_directories(local);
  std::vector<schedtest::VisiblerSpec> visiblers;
  for (std::uint32_t v = 0; v < kInstances / kPerVisibler; ++v) {
    schedtest::VisiblerSpec spec{{float(v * kPerVisibler) + 51.f, 0.5f, 0.5f}, 50.f, {}};
    for (std::uint32_t i = 1; i <= kPerVisibler; ++i) spec.ids.push_back(v * kPerVisibler + i);
    visiblers.push_back(std::move(spec));
  }
  const auto method = dmu.getBuildProperties().getCompressionMethod();
  ASSERT_TRUE(schedtest::writeVisiblers(local + "/visiblers.vis.compressed", method, visiblers));
  ASSERT_TRUE(of::DynamicLowDef::FileStreaming::SaveDynamicLowDefUtf8(
      local + "/" + of::ofGeometricDbCache::sFileNameDynamicLowDef + ".compressed", method, {}));

  of::ofVisualStateTable table(nullptr);
  table.initializeVisualStateTable(cache.getMaxGeomId());
  of::ofGeometryManager manager(table, 0);
  manager.setDMU(cache, dmu, false);
  schedtest::TestProducer producer;
  Clock clock;
  ResourceRequestClient::tTokenHolder token(livegentest::ProxyBuild::kToken);
  WatchedClient client(nullptr, token, &manager, &producer, nullptr);
  client.setClock(&clock);
  client.setLoadingParameters(kTriangleBudget, kGpuBudget, FLT_MAX, 1, 0);
  client.setDMU(dmu, {}, &cache);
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

} // namespace
