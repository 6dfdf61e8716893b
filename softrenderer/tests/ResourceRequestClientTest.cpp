// The CPU budget client between a real engine facade (pipeline, producers,
// scene) and real dynamic resources whose ids, sizes and residency the test
// chooses (the loader tests' blobs, with their registered request builders).
#include "EngineTestSupport.h"
#include "RequestClientTestSupport.h"
#include "ResourceTestSupport.h"

#include <qzSoftwareRenderer/qzSoftwareRendererResourceRequestClient.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <qzSystem/qzLog.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Blob = qztest::TestBlob<0>;
using Client = qz::qzSoftwareRendererResourceRequestClient;
using qz::tRequestList;

/// The client with its protected operations in reach.
class TestClient : public Client {
public:
  using Client::Client;
  using Client::addDeleteRequest;
  using Client::mainthread_retrieveData;
  using Client::schedulingthread_buildRequests;
  using Client::schedulingthread_pickRequests;

  /// The shared infos of a known resource, null otherwise.
  qz::qzSharedInfos* infos(std::uint64_t id) {
    const auto entry = mResources.find(id);
    return entry == mResources.end() ? nullptr : static_cast<qz::qzSharedInfos*>(entry->second.mOwned.get());
  }
  std::size_t objects() const { return mRenderables.size(); }
};

using BlobGeometry = ResourceGeometry;
using BlobProducer = MaskedProducer;
using TestScene = ChangeScene;

class ResourceRequestClient : public ::testing::Test {
protected:
  static void SetUpTestSuite() { Blob::RegisterRequests(); }

  void SetUp() override { StartTwoProducerEngine(engine, Blob::msType, first, second, scene, client); }
  void TearDown() override {
    for (qz::qzRequestInterface* request : requests) delete request;
  }

  Blob& blob(std::uint64_t id, std::uint32_t size, bool resident) {
    blobs.push_back(std::make_unique<Blob>(id, size));
    if (resident) blobs.back()->mData = std::make_unique<std::byte[]>(size);
    return *blobs.back();
  }
  qz::qzPointer<BlobGeometry> geometry(std::initializer_list<Blob*> resources) {
    qz::qzPointer<BlobGeometry> g = new BlobGeometry();
    for (Blob* b : resources) g->mBlobs.push_back(b);
    geometries.push_back(g);
    return g;
  }
  /// One main-thread pass and, when it made a list, one scheduling pass;
  /// the requests made go to `requests` (and are destroyed by the fixture).
  bool cycle() {
    const bool ready = client.mainthread_retrieveData(&engine);
    bool build = false, other = true;
    client.schedulingthread_getClientStatus(build, other);
    EXPECT_EQ(build, ready);
    EXPECT_FALSE(other);
    if (!build) return false;
    tRequestList made;
    client.schedulingthread_buildRequests(made);
    last.assign(made.begin(), made.end());
    requests.insert(requests.end(), made.begin(), made.end());
    return true;
  }
  /// Whether the last scheduling pass asked to load (true) or delete (false)
  /// each id, in order.
  std::vector<std::pair<std::uint64_t, bool>> lastRequests() const {
    std::vector<std::pair<std::uint64_t, bool>> out;
    for (qz::qzRequestInterface* request : last) {
      EXPECT_EQ(request->getEmitter(), &client);
      EXPECT_EQ(request->getSchedulingPolicy().getThreadingPolicy(), qz::qzRequestInterface::TP_WORKING_THREAD);
      const bool load = dynamic_cast<Blob::LoadRequest*>(request) != nullptr;
      EXPECT_EQ(request->getSchedulingPolicy().getExecutionPolicy(),
                load ? qz::qzRequestInterface::EP_STANDARD : qz::qzRequestInterface::EP_IMMEDIATE);
      out.emplace_back(request->getID(), load);
    }
    return out;
  }
  std::string checkMemoryText(bool& result) {
    testing::internal::CaptureStdout();
    result = client.checkMemory();
    return testing::internal::GetCapturedStdout();
  }

  FakeEngine engine;
  BlobProducer* first = nullptr;
  BlobProducer* second = nullptr;
  qz::qzPointer<TestScene> scene;
  TestClient client{false};
  std::vector<std::unique_ptr<Blob>> blobs;
  std::vector<qz::qzPointer<BlobGeometry>> geometries;
  std::vector<qz::qzRequestInterface*> requests;
  std::vector<qz::qzRequestInterface*> last;
};

using Moves = std::vector<std::pair<std::uint64_t, bool>>;

TEST_F(ResourceRequestClient, FreshClientAndItsReport) {
  EXPECT_EQ(client.getMaxMemory(), 2097152000);
  EXPECT_EQ(client.getCurrentMemory(), 0);
  bool ok = false;
  EXPECT_EQ(checkMemoryText(ok), "Memory :0 / 2000\n");
  EXPECT_TRUE(ok);
  EXPECT_FALSE(Client::onObject(nullptr));
  EXPECT_TRUE(Client::onObject(geometry({}).get()));
  EXPECT_FALSE(Client::onObject(scene.get()));
  EXPECT_EQ(Client::getScene(&engine), scene.get());
}

TEST_F(ResourceRequestClient, EvictsUnpinnedResidentDataInIdOrderUntilTheLoadFits) {
  Blob& a = blob(1, 60, true);
  Blob& b = blob(2, 50, true);
  Blob& c = blob(3, 80, false);
  const auto old = geometry({&a, &b});
  const auto fresh = geometry({&c});
  client.setMaxCPUMemory(100);
  first->mVisible = {old.get()};
  ASSERT_TRUE(cycle());
  // Resident data counts at once; visible, it is pinned and stays.
  EXPECT_EQ(client.getCurrentMemory(), 110);
  EXPECT_TRUE(last.empty());

  first->mVisible = {fresh.get()};
  client.setMaxCPUMemory(100);
  ASSERT_TRUE(cycle());
  EXPECT_EQ(lastRequests(), (Moves{{1, false}, {2, false}, {3, true}}));
  EXPECT_EQ(client.getCurrentMemory(), 80);
  EXPECT_EQ(client.infos(1)->mFlags & 0x5u, 0x4u);
  EXPECT_EQ(client.infos(3)->mFlags & 0x5u, 0x5u);
  EXPECT_EQ(client.infos(3)->mFlags >> 3, Blob::msType);
}

TEST_F(ResourceRequestClient, CountsSharedAndResidentResourcesOnceAndSkipsWhatDoesNotFit) {
  Blob& shared = blob(5, 40, false);
  Blob& resident = blob(6, 30, true);
  Blob& huge = blob(7, 500, false);
  Blob& small = blob(8, 20, false);
  const auto g1 = geometry({&shared, &resident});
  const auto g2 = geometry({&shared});
  const auto g3 = geometry({&huge, &small});
  client.setMaxCPUMemory(100);
  first->mVisible = {g1.get(), g2.get()};
  second->mVisible = {g3.get()};
  ASSERT_TRUE(cycle());
  // One load of the shared resource, none of the resident one, none of the
  // one larger than the budget, and the smaller one after it still loads.
  EXPECT_EQ(lastRequests(), (Moves{{5, true}, {8, true}}));
  EXPECT_EQ(client.getCurrentMemory(), 90);
  bool ok = true;
  // The blobs did not really load: the report says so.
  EXPECT_EQ(checkMemoryText(ok),
            "One handler resident state mismatch with its resource\nMemory calculation is innacurate\nMemory :0 / 0\n");
  EXPECT_FALSE(ok);
  // A producer whose mask names another type asks for nothing.
  second->mMask = 0x80000000u;
  client.setMaxCPUMemory(1000);
  ASSERT_TRUE(cycle());
  EXPECT_TRUE(last.empty());
}

TEST_F(ResourceRequestClient, OneListAtATimeAndNewBudgetsRebuild) {
  Blob& a = blob(11, 10, false);
  const auto g = geometry({&a});
  first->mVisible = {g.get()};
  EXPECT_TRUE(client.mainthread_retrieveData(&engine));
  // Before the scheduling thread took the list, a second pass leaves it.
  first->mVisible.clear();
  EXPECT_FALSE(client.mainthread_retrieveData(&engine));
  bool build = false, other = false;
  client.schedulingthread_getClientStatus(build, other);
  ASSERT_TRUE(build);
  tRequestList made;
  client.schedulingthread_buildRequests(made);
  ASSERT_EQ(made.size(), 1u);
  requests.insert(requests.end(), made.begin(), made.end());

  // Nothing changed: no new list. A new budget rebuilds it.
  first->mVisible = {g.get()};
  EXPECT_FALSE(cycle());
  client.setMaxCPUMemory(5);
  EXPECT_TRUE(cycle());
  EXPECT_EQ(client.getMaxMemory(), 5);
  // Already counted as resident: it is kept, not loaded again.
  EXPECT_TRUE(last.empty());
}

TEST_F(ResourceRequestClient, DeletesOnlyResidentUnpinnedDataAndNeedsARequestBuilder) {
  Blob& a = blob(21, 64, true);
  const auto g = geometry({&a});
  first->mVisible = {g.get()};
  ASSERT_TRUE(cycle());
  qz::qzSharedInfos& infos = *client.infos(21);
  tRequestList made;
  infos.mFlags &= ~qz::qzSharedInfos::sDeletable;
  EXPECT_FALSE(client.addDeleteRequest({&infos, 21}, made));
  EXPECT_EQ(client.getCurrentMemory(), 64);
  EXPECT_EQ(infos.mFlags & 0x5u, 0x1u);
  infos.mFlags |= qz::qzSharedInfos::sDeletable;

  // Without a builder for the handler's type no request can be made: none
  // is appended, and memory and flags stay.
  ASSERT_TRUE(qz::qzDynamicLoadingResource::UnregisterRequestBuilder(Blob::msHandlerType));
  EXPECT_FALSE(client.addDeleteRequest({&infos, 21}, made));
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(client.getCurrentMemory(), 64);
  EXPECT_EQ(infos.mFlags & 0x5u, 0x5u);
  Blob& b = blob(22, 8, false);
  const auto h = geometry({&b});
  first->mVisible = {h.get()};
  client.setMaxCPUMemory(1000);
  ASSERT_TRUE(cycle());
  EXPECT_TRUE(last.empty());
  EXPECT_EQ(client.getCurrentMemory(), 64);
  EXPECT_EQ(client.infos(22)->mFlags & 0x1u, 0u);
  Blob::RegisterRequests();

  EXPECT_TRUE(client.addDeleteRequest({&infos, 21}, made));
  requests.insert(requests.end(), made.begin(), made.end());
  EXPECT_EQ(client.getCurrentMemory(), 0);
}

TEST_F(ResourceRequestClient, HandsOverOneOwnRequestPerCallFirstListFirst) {
  qztest::Journal journal;
  Client::tFinalizeList pending, deferred;
  qz::qzResourceRequestClientInterface* foreign = nullptr;
  auto* a = new qztest::TestRequest(journal, 1, 0, qz::qzRequestInterface::TP_WORKING_THREAD,
                                    qz::qzRequestInterface::EP_STANDARD, qz::qzRequestInterface::RCT_UNRELATED, &client);
  auto* b = new qztest::TestRequest(journal, 2, 0, qz::qzRequestInterface::TP_WORKING_THREAD,
                                    qz::qzRequestInterface::EP_STANDARD, qz::qzRequestInterface::RCT_UNRELATED, &client);
  auto* c = new qztest::TestRequest(journal, 3, 0, qz::qzRequestInterface::TP_WORKING_THREAD,
                                    qz::qzRequestInterface::EP_STANDARD, qz::qzRequestInterface::RCT_UNRELATED, &client);
  auto* x = new qztest::TestRequest(journal, 2, 0, qz::qzRequestInterface::TP_WORKING_THREAD,
                                    qz::qzRequestInterface::EP_STANDARD, qz::qzRequestInterface::RCT_UNRELATED, foreign);
  pending.pushBack(x);
  pending.pushBack(a);
  pending.pushBack(b);
  deferred.pushBack(c);
  tRequestList out;
  for (int call = 0; call < 4; ++call) client.schedulingthread_pickRequests(out, pending, deferred);
  EXPECT_EQ(std::vector<qz::qzRequestInterface*>(out.begin(), out.end()),
            (std::vector<qz::qzRequestInterface*>{a, b, c}));
  EXPECT_EQ(pending.count(), 1u);
  EXPECT_TRUE(deferred.empty());
  // The index by id lost the moved requests (id 2 keeps the foreign one).
  EXPECT_EQ(pending.findById(1), nullptr);
  ASSERT_NE(pending.findById(2), nullptr);
  EXPECT_EQ(pending.findById(2)->size(), 1u);
  EXPECT_EQ(deferred.findById(3), nullptr);
  pending.clear();
  for (qz::qzRequestInterface* r : {a, b, c, x}) delete r;
}

TEST_F(ResourceRequestClient, ALongRegistrationStopsAndResumes) {
  DrivenEngineClock clock;
  std::vector<std::string> lines;
  qz::qzLog& log = qz::qzLog::edit();
  const bool debugWas = log.isLogTypeEnabled(qz::DEBUG);
  log.setLogTypeEnabled(qz::DEBUG, true);
  log.installCustomHandler(
      [](const std::string& message, qz::qzLogType type, const std::string&, void* out) {
        if (type == qz::DEBUG) static_cast<std::vector<std::string>*>(out)->push_back(message);
      },
      &lines);
  // Every registration takes 0.2 ms of the driven clock.
  for (std::uint64_t i = 0; i < 150; ++i) {
    const auto g = geometry({&blob(1000 + i, 1, false)});
    g->mOnGather = [&clock] { clock.advance(0.2); };
    first->mVisible.push_back(g.get());
  }
  client.setMaxCPUMemory(1 << 20);
  // 100 registrations take 20 ms: the pass stops at the 101st.
  EXPECT_FALSE(cycle());
  EXPECT_EQ(client.objects(), 100u);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Resource controller stopped : too long"), std::string::npos);
  // The change bits stayed: the next pass rebuilds, and the renderables
  // registered already do not count against its budget.
  EXPECT_TRUE(cycle());
  EXPECT_EQ(client.objects(), 150u);
  EXPECT_EQ(last.size(), 150u);
  EXPECT_EQ(client.getCurrentMemory(), 150);
  EXPECT_EQ(lines.size(), 1u);
  log.installCustomHandler(nullptr, nullptr);
  log.setLogTypeEnabled(qz::DEBUG, debugWas);
}

TEST_F(ResourceRequestClient, SweepsRenderablesOnlyTheClientStillHolds) {
  Blob& a = blob(31, 16, false);
  Blob& kept = blob(32, 16, false);
  auto gone = geometry({&a});
  const auto stays = geometry({&kept});
  first->mVisible = {gone.get(), stays.get()};
  ASSERT_TRUE(cycle());
  EXPECT_EQ(client.getCurrentMemory(), 32);
  first->mVisible = {stays.get()};
  geometries.erase(geometries.begin());
  gone = nullptr;
  // The clear bit rebuilds the list and sweeps: the renderable held by the
  // client alone leaves, with its resource and its memory.
  scene->setChanges(0x40);
  EXPECT_TRUE(cycle());
  EXPECT_EQ(client.objects(), 1u);
  EXPECT_EQ(client.infos(31), nullptr);
  EXPECT_NE(client.infos(32), nullptr);
  EXPECT_EQ(client.getCurrentMemory(), 16);

  // A client made with the flag empties the visible sets instead.
  TestClient clearing(true);
  clearing.mainthread_onEngineUpdate(&engine);
  Blob& c = blob(33, 16, true);
  first->mVisible = {geometry({&c}).get()};
  scene->setChanges(0);
  EXPECT_TRUE(clearing.mainthread_retrieveData(&engine));
  bool build = false, other = false;
  clearing.schedulingthread_getClientStatus(build, other);
  tRequestList made;
  clearing.schedulingthread_buildRequests(made);
  EXPECT_TRUE(made.empty());
  EXPECT_EQ(clearing.getCurrentMemory(), 16);
  scene->setChanges(0x40);
  EXPECT_FALSE(clearing.mainthread_retrieveData(&engine));
  EXPECT_TRUE(first->mVisible.empty());
  EXPECT_EQ(clearing.objects(), 1u);
}

} // namespace

namespace {

/// The main thread registering and handing over lists while the scheduling
/// thread consumes them: no pass that loads ends over the budget, and the
/// count of resident bytes matches the flags at the end. Bounded by its
/// iterations.
TEST_F(ResourceRequestClient, MainAndSchedulingThreadsShareTheBookkeeping) {
  constexpr int kObjects = 40;
  std::vector<qz::qzPointer<BlobGeometry>> pool;
  for (int i = 0; i < kObjects; ++i) pool.push_back(geometry({&blob(500 + std::uint64_t(i), 10 + i, i % 3 == 0)}));
  // Everything registered first: from then on only the scheduling thread
  // changes the count, and its check after each pass is exact.
  for (const auto& g : pool) first->mVisible.push_back(g.get());
  ASSERT_TRUE(cycle());
  client.setMaxCPUMemory(250);
  std::atomic<bool> done{false};
  std::atomic<int> overBudget{0};
  std::thread scheduler([&] {
    while (!done.load()) {
      bool build = false, other = false;
      client.schedulingthread_getClientStatus(build, other);
      if (!build) {
        std::this_thread::yield();
        continue;
      }
      tRequestList made;
      client.schedulingthread_buildRequests(made);
      bool loaded = false;
      for (qz::qzRequestInterface* request : made) {
        loaded |= dynamic_cast<Blob::LoadRequest*>(request) != nullptr;
        delete request;
      }
      // A load is issued only when it fits.
      if (loaded && client.getCurrentMemory() > 250) ++overBudget;
    }
  });
  // Every pass rebuilds the visible list.
  scene->setChanges(0x1000);
  std::mt19937 random(9);
  for (int pass = 0; pass < 2000; ++pass) {
    first->mVisible.clear();
    for (int i = 0; i < kObjects; ++i)
      if (random() % 3 == 0) first->mVisible.push_back(pool[std::size_t(i)].get());
    client.mainthread_retrieveData(&engine);
  }
  done = true;
  scheduler.join();
  EXPECT_EQ(overBudget.load(), 0);
  std::int64_t flagged = 0;
  for (int i = 0; i < kObjects; ++i)
    if (const qz::qzSharedInfos* infos = client.infos(500 + std::uint64_t(i)); infos && (infos->mFlags & 1u))
      flagged += 10 + i;
  EXPECT_EQ(flagged, client.getCurrentMemory());
}

} // namespace
