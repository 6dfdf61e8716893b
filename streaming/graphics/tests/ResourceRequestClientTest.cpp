/*
 * Drives a ResourceRequestClient through both of its roles, usually from one thread so that each
 * step is repeatable. The cycle is: the main-thread call takes visibility from the producer, the
 * scheduler's status call says whether a build is wanted, and the build call emits a list of
 * requests that the caller then owns. ClientFixture wraps these three steps, and most tests change
 * one input between cycles and check which requests or flags follow. PickingFixture covers the
 * later stage, where finished requests are picked for finalisation within a GPU memory budget. One
 * test runs the two roles on separate threads.
 */
#include <LiveGenGraphics/GeometricDataRetrieverTestImplementation.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ResourceRequestClientStatisticCollector.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentDynamicGeometryUpdating.h>

#include "LoadingTestSupport.h"
#include "QzTestSupport.h"
#include "QzLogCapture.h"
#include "SchedulingTestSupport.h"

#include <qzSceneGraph/qzRC_FinalizeClock.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <memory>
#include <thread>

namespace {

using ofLoader::Request;
using ofLoader::ResourceRequestClient;
using Requests = std::vector<std::unique_ptr<Request>>;

// Time stands still unless a test moves it, so the throttling of retrievals does not depend on how
// fast the machine runs.
struct TestClock : qz::qzRC_FinalizeClock {
  double nowMs() override { return now; }
  double now = 0;
};

// Holds a client for a build of six instances under three visiblers: visibler 0 stands for
// instances 1 and 2, visibler 1 for 3 and 4, visibler 2 for 5 and 6. That is why tests show {0, 1,
// 2} to make the whole build visible.
struct ClientFixture : ::testing::Test {
  ClientFixture()
      : build({1, 2, 3, 4, 5, 6}, 6,
              {{{0.5f, 0.5f, 0.5f}, 1.f, {1, 2}}, {{3.5f, 0.5f, 0.5f}, 1.f, {3, 4}}, {{5.5f, 0.5f, 0.5f}, 1.f, {5, 6}}}),
        states(6) {
    client.setClock(&clock);
  }
  bool retrieve() {
    // Steps past the 200 ms between retrievals, so a false result here means there was nothing to
    // do, not that the call came too early.
    clock.now += 250;
    return client.mainthread_retrieveData(nullptr);
  }
  void status(bool& wantsBuild, bool& prioritiesChanged) {
    client.schedulingthread_getClientStatus(wantsBuild, prioritiesChanged);
  }
  // Not a plain query: asking uses up a pending change, so two calls in a row can answer true and
  // then false. Call it once per step, before buildStep().
  bool status() {
    bool wants = false, priorities = false;
    status(wants, priorities);
    return wants;
  }
  // The client hands out raw pointers that the caller must delete. Wrapping them here means that a
  // test which ignores the result destroys the step's requests at once, without executing or
  // finalising them.
  Requests buildStep() {
    qz::tRequestList list;
    client.schedulingthread_buildRequests(list);
    Requests out;
    for (qz::qzRequestInterface* r : list) out.emplace_back(static_cast<Request*>(r));
    return out;
  }
  /// Sets the build up on the scheduler side and hands the states over.
  void open() {
    // The order counts: setDMU only leaves the build pending, and the status call sets it up, so
    // the states are copied into the client's list after that. A failing ASSERT leaves only this
    // helper, and the calling test carries on.
    client.setDMU(build.dmu, {}, &build.cache);
    producer.show(0, {0, 1, 2});
    ASSERT_TRUE(retrieve());
    ASSERT_TRUE(status());
    ASSERT_TRUE(states.copyTo(client.getBWList()));
  }
  static bool has(const Requests& requests, Request::RequestType kind) {
    for (const auto& r : requests)
      if (r->getRequestType() == kind) return true;
    return false;
  }

  schedtest::Build build;
  schedtest::States states;
  ResourceRequestClient::tTokenHolder holder;
  of::ofVisualStateTable table{nullptr};
  of::ofGeometryManager manager{table, 0};
  schedtest::TestProducer producer;
  TestClock clock;
  qztest::ScopedTempDir statsDir;
  ofLoader::ResourceRequestClientStatisticCollector collector{statsDir.path()};
  // Declared last so that it is destroyed first, while the holder, manager, producer, collector
  // and clock it was given still exist. Keep it below them.
  ResourceRequestClient client{nullptr, holder, &manager, &producer, &collector};
};

TEST_F(ClientFixture, EachStepsListReachesTheStatisticCollector) {
  EXPECT_EQ(client.getStatisticCollector(), &collector);
  open();
  collector.beginMonitoring("step");
  // Indexed by source model id, which runs from 1 to 6 here; slot 0 stays empty because the report
  // uses row 0 for the matrix batches.
  std::uint32_t loads[7] = {}, batches = 0;
  for (const auto& r : buildStep()) {
    if (r->getRequestType() == Request::LOAD) ++loads[r->getSourceModelId()];
    if (r->getRequestType() == Request::MATRIX_UPDATING_BATCH) ++batches;
  }
  collector.endMonitoring();
  // The report has one row per id from 0 up to the highest id loaded, including ids without a
  // load. With one batch and a single load of model 2, the rows would be 0;0;0;1 then 1;0;0;0 then
  // 2;1;0;0.
  std::string expected = "id;load;unload;matrix update\n";
  std::uint32_t last = 0;
  for (std::uint32_t id = 0; id < 7; ++id)
    if (loads[id]) last = id;
  ASSERT_GT(last, 0u) << "the step loads something";
  for (std::uint32_t id = 0; id <= last; ++id)
    expected += std::to_string(id) + ";" + std::to_string(loads[id]) + ";0;" + std::to_string(id ? 0 : batches) + "\n";
  EXPECT_EQ(qztest::readFile(statsDir.file("step.csv")), expected);
}

TEST_F(ClientFixture, EveryChangeCausesTwoBuildsAndTwoCameraChangesReprioritise) {
  EXPECT_TRUE(client.isOutOfBudget()) << "until a first build fits";
  open();
  buildStep();
  EXPECT_FALSE(client.isOutOfBudget());
  EXPECT_TRUE(status()) << "the build's change counts twice";
  EXPECT_FALSE(status());

  // The steps build on each other. The first camera move wants a build but keeps the priorities,
  // and the second move in a row recomputes them. The third row has no new visibility, yet the
  // second build for the last change is still due; by the fourth nothing is left.
  struct Row {
    float cameraX; // < 0: the producer has nothing new
    bool wantsBuild, prioritiesChanged;
  } rows[] = {{0.5f, true, false}, {1, true, true}, {-1, true, false}, {-1, false, false}};
  for (const Row& row : rows) {
    if (row.cameraX >= 0) producer.show(row.cameraX, {0, 1, 2});
    EXPECT_EQ(retrieve(), row.wantsBuild) << row.cameraX;
    EXPECT_FALSE(producer.fresh && row.cameraX >= 0) << "taken";
    bool wants = false, priorities = false;
    status(wants, priorities);
    EXPECT_EQ(wants, row.wantsBuild) << row.cameraX;
    EXPECT_EQ(priorities, row.prioritiesChanged) << row.cameraX;
    if (wants) buildStep();
  }

  // The last visibility taken is the one the last build reported.
  ofLoader::RequestContentProcessedVisibilityInfo info(qz::Stamp::Invalid());
  bool upToDate = false;
  // The builds so far do not count as processed, because their requests were destroyed without
  // being finalised. The info moves on only when the PROCESSED_VISIBILITY_INFO request, the last
  // in the list, is finalised below.
  client.getLastProcessedInfo(info, upToDate);
  EXPECT_FALSE(upToDate) << "nothing finalised yet";
  producer.show(2, {0});
  retrieve();
  status();
  Requests requests = buildStep();
  ASSERT_EQ(requests.back()->getRequestType(), Request::PROCESSED_VISIBILITY_INFO);
  requests.back()->finalizeRequest(nullptr);
  client.getLastProcessedInfo(info, upToDate);
  EXPECT_TRUE(upToDate);
  EXPECT_TRUE(info.mStamp == producer.visibility.mStamp);
}

TEST_F(ClientFixture, QueuedLoadsTakeTheStepsPriorityAndOthersKeepTheirs) {
  open();
  Requests requests = buildStep();
  Request* load = nullptr;
  Request* other = nullptr;
  for (const auto& r : requests) {
    if (r->getRequestType() == Request::LOAD && r->getSourceModelId() == 3) load = r.get();
    if (r->getRequestType() == Request::PROCESSED_VISIBILITY_INFO) other = r.get();
  }
  ASSERT_TRUE(load && other);
  const qz::qzRequestInterface::RequestPriority computed = load->getRequestPriority();
  // Both priorities are overwritten with values the step did not compute, so the update shows its
  // effect: the load gets its computed priority back, while the other request keeps 5 and 5.
  load->setRequestPriority({0.f, 0});
  other->setRequestPriority({5.f, 5});
  client.schedulingthread_updateRequest(load);
  client.schedulingthread_updateRequest(other);
  EXPECT_TRUE(load->getRequestPriority() == computed);
  EXPECT_EQ(load->getRequestPriority().getLevel(), 16);
  EXPECT_TRUE(other->getRequestPriority() == qz::qzRequestInterface::RequestPriority(5.f, 5));
}

TEST_F(ClientFixture, RetrievalIsThrottledToOnePer200Ms) {
  client.setDMU(build.dmu, {}, &build.cache);
  clock.now = 1000;
  struct Row {
    double at;
    bool retrieved;
  } rows[] = {{1000, true}, {1100, false}, {1199.5, false}, {1200, true}, {1201, false}};
  // The clock is set directly, since retrieve() would add 250 ms. At 1199.5 only 199.5 ms have
  // passed and the call is refused; at exactly 200 ms it is accepted. The refusal at 1201 shows
  // that the interval restarts from the last accepted call.
  for (const Row& row : rows) {
    clock.now = row.at;
    EXPECT_EQ(client.mainthread_retrieveData(nullptr), row.retrieved) << row.at;
  }
}

TEST_F(ClientFixture, APendingBuildIsLeftToTheSchedulerUnlessTakenOver) {
  client.setDMU(build.dmu, {}, &build.cache);
  // Passing false only asks for the retriever: it returns null while the build is pending and
  // leaves the setup to the scheduler's next status call. Passing true, as below, does the setup
  // on the calling thread.
  EXPECT_EQ(client.getDataRetriever(false), nullptr);
  EXPECT_TRUE(status()) << "still pending for the scheduler";
  EXPECT_NE(client.getDataRetriever(false), nullptr);

  ResourceRequestClient other(nullptr, holder, &manager, nullptr, nullptr);
  other.setDMU(build.dmu, {}, &build.cache);
  EXPECT_NE(other.getDataRetriever(true), nullptr) << "set up on the calling thread";
  EXPECT_FALSE(other.isInitializing());
  bool wants = false, priorities = false;
  other.schedulingthread_getClientStatus(wants, priorities);
  EXPECT_TRUE(wants) << "the loader notice is due";
  qz::tRequestList list;
  other.schedulingthread_buildRequests(list);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(static_cast<Request*>(list.front())->getRequestType(), Request::LOADER_INITIALIZED);
  // This list was filled without buildStep(), so its requests have to be deleted by hand.
  for (auto* r : list) delete r;
}

TEST_F(ClientFixture, ABuildRefusedBeforeItsFirstStepLeavesNoWorkBehind) {
  // Set up on the GUI thread, then replaced before the scheduler built once:
  // the refused build's notice must not keep the scheduler busy for ever.
  client.setDMU(build.dmu, {}, &build.cache);
  ASSERT_NE(client.getDataRetriever(true), nullptr);
  client.setDMU(build.dmu, {}, &build.cache);
  {
    // Capturing starts after the second setDMU, so the error counted comes from the status call,
    // where the replacement is refused.
    qztest::LogCapture log;
    status();
    EXPECT_EQ(log.count("Error for now we can't change the VAZ of the ResourceRequestClient"), 1);
  }
  EXPECT_TRUE(buildStep().empty());
  EXPECT_FALSE(status()) << "an uninitialized client with nothing pending has no work";
  EXPECT_TRUE(buildStep().empty());
}

TEST_F(ClientFixture, GuiSetupsAndSchedulerStepsDoNotOverlap) {
  // The GUI thread sets builds up through the retriever access while the
  // scheduler runs status, builds and priority updates on the same context;
  // the thread sanitizer reports any table they share unguarded.
  client.setClock(nullptr);
  std::atomic<bool> stop{false};
  // Until the join below, nothing may leave this test early: an ASSERT that returned would destroy
  // a joinable std::thread, which ends the process.
  std::thread scheduler([&] {
    while (!stop.load()) {
      bool wants = false, priorities = false;
      client.schedulingthread_getClientStatus(wants, priorities);
      qz::tRequestList list;
      if (wants) client.schedulingthread_buildRequests(list);
      for (qz::qzRequestInterface* r : list) {
        client.schedulingthread_updateRequest(r);
        delete r;
      }
    }
  });
  // The rounds mix the ways a build can be handled: even ones set it up on this thread, odd ones
  // leave it to the scheduler, and every third drops it again. The dynamic budget also changes
  // with each round.
  for (int round = 0; round < 40; ++round) {
    client.setDMU(build.dmu, {}, &build.cache);
    client.getDataRetriever(round % 2 == 0);
    producer.show(float(round % 5), {0, 1, 2});
    client.mainthread_retrieveData(nullptr);
    states.copyTo(client.getBWList());
    client.setLoadingParameters(16000000, 536870912, FLT_MAX, 1.f, std::uint64_t(round));
    if (round % 3 == 0) client.clearDMU();
  }
  stop = true;
  scheduler.join();
}

TEST_F(ClientFixture, LoadingParametersAreCorrectedAndLogged) {
  struct Case {
    float distance, size;
    float storedDistance, storedSize;
    int warnings;
  } cases[] = {{5, 0, FLT_MAX, 1, 1}, {5, -1, FLT_MAX, 1, 1}, {-3, 2, 0, 2, 0}, {7, 3, 7, 3, 0}};
  for (const Case& c : cases) {
    qztest::LogCapture log;
    client.setLoadingParameters(100, 200, c.distance, c.size, 0);
    std::uint64_t hd, gpu, dyn;
    float distance, size;
    client.getLoadingParameters(hd, gpu, distance, size, dyn);
    EXPECT_EQ(distance, c.storedDistance) << c.distance << " " << c.size;
    EXPECT_EQ(size, c.storedSize) << c.distance << " " << c.size;
    EXPECT_EQ(log.count("ofResourceRequestClient::setLoadingParameters parameters out of bounds"), c.warnings);
  }
  qztest::LogCapture log;
  // The message scales its numbers: 16000000 triangles read as 16M, and 536870912 bytes divided by
  // 1048576 give 512MB.
  client.setLoadingParameters(16000000, 536870912, FLT_MAX, 1, 0);
  EXPECT_TRUE(log.has(qz::DEBUG, "ofloader", "Set loading parameters 16Mtrl for hd, 512MB, 0trl for dynamic ld"));
}

TEST_F(ClientFixture, OnlyANewDynamicBudgetRebuildsTheDynamicBoxes) {
  open();
  EXPECT_TRUE(has(buildStep(), Request::DYNAMIC_GEOMETRY_UPDATING)) << "the first after a setup";
  client.setLoadingParameters(16000000, 536870912, FLT_MAX, 1, 0);
  status();
  EXPECT_FALSE(has(buildStep(), Request::DYNAMIC_GEOMETRY_UPDATING));
  // Only the last argument differs from the previous call, so the update request that now appears
  // is due to the dynamic budget alone.
  client.setLoadingParameters(16000000, 536870912, FLT_MAX, 1, 5000);
  status();
  Requests requests = buildStep();
  ASSERT_TRUE(has(requests, Request::DYNAMIC_GEOMETRY_UPDATING));
  for (const auto& r : requests) {
    if (r->getRequestType() != Request::DYNAMIC_GEOMETRY_UPDATING) continue;
    EXPECT_EQ(static_cast<ofLoader::RequestContentDynamicGeometryUpdating*>(r->getContent())->mTriangleBudget, 5000u);
  }
}

TEST_F(ClientFixture, TheBudgetFlagFollowsSizeAndDistanceBuilds) {
  open();
  // The full selection of 72 triangles is 12 for each of the six models, so a budget of 11 cannot
  // hold even one and nothing is selected.
  client.setLoadingParameters(11, 536870912, FLT_MAX, 1, 0);
  status();
  buildStep();
  EXPECT_TRUE(client.isOutOfBudget());
  // Starts at 1 so that the expected 0 can only come from the call.
  std::uint64_t triangles = 1, bytes = 1;
  client.getLastSelection(triangles, bytes);
  EXPECT_EQ(triangles, 0u);
  client.setLoadingParameters(24, 536870912, FLT_MAX, 1, 0);
  client.setLoadingPolicy(ResourceRequestClient::DistanceOnly);
  status();
  buildStep();
  EXPECT_TRUE(client.isOutOfBudget()) << "DistanceOnly leaves the flag alone";
  client.setLoadingPolicy(ResourceRequestClient::SizeAndDistance);
  client.setLoadingParameters(1000, 536870912, FLT_MAX, 1, 0);
  status();
  buildStep();
  EXPECT_FALSE(client.isOutOfBudget());
  client.getLastSelection(triangles, bytes);
  EXPECT_EQ(triangles, 72u);
}

TEST_F(ClientFixture, DisablingFreezesSchedulingAfterOneBuild) {
  open();
  buildStep();
  // Uses up the second build owed for the opening change, so the true after setEnable(false) is
  // caused by the disabling itself.
  status();
  client.setEnable(false);
  EXPECT_FALSE(client.isEnable());
  EXPECT_TRUE(status());
  producer.show(1, {0});
  retrieve();
  EXPECT_FALSE(status());
  client.setEnable(true);
  EXPECT_TRUE(status());
}

// ---------------------------------------------------------------------------
// Picking for finalisation.

struct PickingFixture : graphicstest::LoadingFixtureBase {
  void SetUp() override {
    setUpBuild({1, 2, 3}, 3);
    for (std::uint32_t id : {1u, 2u}) {
      std::unique_ptr<Request> loaded(load(id));
      loaded->execute(nullptr);
      loaded->finalizeRequest(nullptr);
    }
    ASSERT_GT(manager.getSourceModelMemoryConsumption(1), 0u);
  }
  Request* makeLoad(qz::qzResourceRequestClientInterface* emitter, std::uint32_t id, std::uint64_t estimate) {
    return load(id, 0, estimate, emitter);
  }
  Request* track(Request* r) {
    owned.emplace_back(r);
    return r;
  }
  std::vector<Request*> pick() {
    qz::tRequestList out;
    // Both lists stay locked for the whole pick, ready before deferred, and are released in
    // reverse order.
    ready.lock();
    deferred.lock();
    client.schedulingthread_pickRequests(out, ready, deferred);
    deferred.unlock();
    ready.unlock();
    std::vector<Request*> picked;
    for (auto* r : out) picked.push_back(static_cast<Request*>(r));
    return picked;
  }

  ResourceRequestClient::tTokenHolder holder;
  ResourceRequestClient client{nullptr, holder, &manager, nullptr, nullptr};
  ResourceRequestClient other{nullptr, holder, &manager, nullptr, nullptr};
  qz::qzResourceRequestClientInterface::tFinalizeList ready, deferred;
  std::vector<std::unique_ptr<Request>> owned;
};

TEST_F(PickingFixture, ALoadThatDoesNotFitBringsThisClientsOldestUnloadsFirst) {
  const std::uint64_t used = manager.getSourceModelMemoryConsumption();
  const std::uint64_t first = manager.getSourceModelMemoryConsumption(1);
  // The budget equals the memory in use, so no load fits without an unload. The load of model 3 is
  // estimated at the size of model 1, so unload1 alone makes room. The other client's unload is
  // older and its load stands first in ready, yet both are passed over.
  client.setLoadingParameters(16000000, used, FLT_MAX, 1, 0);
  Request* unloadOther = track(new Request(&other, &manager, 1, Request::UNLOAD, nullptr, nullptr));
  Request* unload1 = track(new Request(&client, &manager, 1, Request::UNLOAD, nullptr, nullptr));
  Request* unload2 = track(new Request(&client, &manager, 2, Request::UNLOAD, nullptr, nullptr));
  for (Request* r : {unloadOther, unload1, unload2}) deferred.pushBack(r);
  Request* foreign = track(makeLoad(&other, 3, 1u << 30));
  Request* fits = track(makeLoad(&client, 3, first));
  ready.pushBack(foreign);
  ready.pushBack(fits);

  EXPECT_EQ(pick(), (std::vector<Request*>{unload1, fits})) << "one unload frees enough";
  EXPECT_EQ(deferred.count(), 2u);

  qztest::LogCapture log;
  Request* huge = track(makeLoad(&client, 3, 1u << 30));
  ready.pushBack(huge);
  EXPECT_EQ(pick(), (std::vector<Request*>{unload2, huge})) << "every unload, then the load anyway";
  // No unload of this client is left, and the load is still picked. The budget warning appears
  // once for the two oversized loads, not once for each.
  Request* again = track(makeLoad(&client, 3, 1u << 30));
  ready.pushBack(again);
  EXPECT_EQ(pick(), (std::vector<Request*>{again}));
  EXPECT_EQ(log.count("Loader emitted requests which caused to exceed the specified GPU memory budget"), 1);
  EXPECT_EQ(deferred.count(), 1u) << "the other client's unload stays";
  EXPECT_TRUE(pick().empty()) << "nothing of this client is ready";
}

} // namespace
