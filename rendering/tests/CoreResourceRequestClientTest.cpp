// The GPU budget client between a real engine facade (pipeline, producers,
// scene) and dynamic resources whose ids, sizes and card residency the test
// chooses. The resources' GPU requests are stand-ins (the loader tests' CPU
// request classes registered as the GPU builders of the test class): the
// client's bookkeeping is what is under test here, the GL uploads are tested
// with the real requests elsewhere.
#include "EngineTestSupport.h"
#include "RequestClientTestSupport.h"
#include "ResourceTestSupport.h"

#include <qzRendering/qzCoreResourceRequestClient.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzPointer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace {

using Base = qztest::TestBlob<2>;
using Client = qz::qzCoreResourceRequestClient;
using qz::tRequestList;

/// A resource whose presence on the card the test sets (and a delete
/// finalised takes away).
class CardBlob : public Base {
public:
  using Base::Base;
  bool isGPUResident() const override { return mOnCard; }
  bool mOnCard = false;
};

/// A GPU delete that takes the blob off the card, counting immediate
/// releases.
class CardDelete : public Base::DeleteRequest {
public:
  using Base::DeleteRequest::DeleteRequest;
  bool finalizeDynamicResourceRequest(qz::qzDynamicLoadingResource* resource, bool, bool) override {
    if (auto* blob = dynamic_cast<CardBlob*>(resource)) blob->mOnCard = false;
    ++sReleased;
    return true;
  }
  static inline std::atomic<int> sReleased{0};
};

qz::qzRequestInterfaceForDynamicResource* cardDeleteById(std::uint64_t id, qz::qzResourceRequestClientInterface* c,
                                                         const qz::qzDynamicLoadingResourceHandler&) {
  return new CardDelete(c, id, Base::msHandlerType);
}
qz::qzRequestInterfaceForDynamicResource* cardDeleteByResource(qz::qzDynamicLoadingResource* r,
                                                               qz::qzResourceRequestClientInterface* c) {
  return new CardDelete(c, r->getResourceID(), Base::msHandlerType);
}

class TestClient : public Client {
public:
  using Client::Client;
  using Client::mainthread_retrieveData;
  using Client::schedulingthread_buildRequests;
  qz::qzMutex& mutex() { return mMutex; }
  qz::qzSharedInfos* infos(std::uint64_t id) { return findInfos(id); }
};

using BlobGeometry = ResourceGeometry;
using BlobProducer = MaskedProducer;
using TestScene = ChangeScene;

class CoreResourceRequestClient : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    Base::RegisterRequests();
    qz::qzDynamicLoadingResource::RegisterGPURequestBuilder(Base::msHandlerType, &Base::LoadById, &cardDeleteById,
                                                            &Base::LoadByResource, &cardDeleteByResource);
  }

  void SetUp() override { StartTwoProducerEngine(engine, Base::msType, first, second, scene, client); }
  void TearDown() override {
    for (qz::qzRequestInterface* request : requests) delete request;
  }

  CardBlob& blob(std::uint64_t id, std::uint32_t size, bool onCard) {
    blobs.push_back(std::make_unique<CardBlob>(id, size));
    blobs.back()->mOnCard = onCard;
    return *blobs.back();
  }
  BlobGeometry* geometry(std::initializer_list<CardBlob*> resources) {
    qz::qzPointer<BlobGeometry> g = new BlobGeometry();
    for (CardBlob* b : resources) g->mBlobs.push_back(b);
    geometries.push_back(g);
    return g.get();
  }
  /// One retrieval and, when it made a list, one build; the requests made
  /// are listed as (id, load) and destroyed by the fixture.
  std::vector<std::pair<std::uint64_t, bool>> cycle() {
    std::vector<std::pair<std::uint64_t, bool>> out;
    if (!client.mainthread_retrieveData(&engine)) return out;
    tRequestList made;
    client.schedulingthread_buildRequests(made);
    for (qz::qzRequestInterface* request : made) {
      EXPECT_EQ(request->getEmitter(), &client);
      out.emplace_back(request->getID(), dynamic_cast<CardDelete*>(request) == nullptr);
      requests.push_back(request);
    }
    return out;
  }

  FakeEngine engine;
  BlobProducer* first = nullptr;
  BlobProducer* second = nullptr;
  qz::qzPointer<TestScene> scene;
  TestClient client{false};
  std::vector<std::unique_ptr<CardBlob>> blobs;
  std::vector<qz::qzPointer<BlobGeometry>> geometries;
  std::vector<qz::qzRequestInterface*> requests;
};

using Moves = std::vector<std::pair<std::uint64_t, bool>>;

TEST_F(CoreResourceRequestClient, AFreshClientReportsAnEmptyCardAndItsBudget) {
  EXPECT_EQ(client.getMaxMemory(), 2097152000);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(client.checkMemory());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Memory :0 / 2000\n");
}

TEST_F(CoreResourceRequestClient, ASharedResourceIsLoadedAndCountedOnce) {
  CardBlob& shared = blob(7, 40, false);
  CardBlob& own = blob(8, 10, false);
  BlobGeometry* a = geometry({&shared});
  BlobGeometry* b = geometry({&shared, &own});
  first->mVisible = {a, b};
  second->mVisible = {b};
  EXPECT_EQ(cycle(), (Moves{{7, true}, {8, true}}));
  EXPECT_EQ(client.getCurrentMemory(), 50);
  // The card bit counts, the main-memory bit is left to the CPU side.
  EXPECT_EQ(client.infos(7)->mFlags & 0x3u, 0x2u);
}

TEST_F(CoreResourceRequestClient, EvictsOffCardResourcesInIdOrderUntilWithinBudget) {
  CardBlob& r1 = blob(1, 30, true);
  CardBlob& r2 = blob(2, 30, true);
  CardBlob& r3 = blob(3, 30, true);
  CardBlob& fresh = blob(4, 50, false);
  first->mVisible = {geometry({&r3}), geometry({&r2}), geometry({&r1})};
  client.setMaxGPUMemory(100);
  // Resident on the card: counted from registration, nothing to request.
  EXPECT_TRUE(cycle().empty());
  EXPECT_EQ(client.getCurrentMemory(), 90);
  first->mVisible = {geometry({&fresh})};
  client.setMaxGPUMemory(100);
  // 140 projected: 1 then 2 go (80), 3 stays, and the load fits.
  EXPECT_EQ(cycle(), (Moves{{1, false}, {2, false}, {4, true}}));
  EXPECT_EQ(client.getCurrentMemory(), 80);
}

TEST_F(CoreResourceRequestClient, AResourceLeftByItsLastUserLeavesTheCardAtOnce) {
  CardBlob& r = blob(11, 20, true);
  BlobGeometry* g = geometry({&r});
  first->mVisible = {g};
  cycle();
  const int before = CardDelete::sReleased.load();
  g->mBlobs.clear();
  g->setResourcesUpToDate(false);
  scene->setChanges(0x1000);
  cycle();
  EXPECT_EQ(CardDelete::sReleased.load(), before + 1);
  EXPECT_FALSE(r.mOnCard);
  EXPECT_EQ(client.infos(11), nullptr);
  EXPECT_EQ(client.getCurrentMemory(), 0);
}

TEST_F(CoreResourceRequestClient, ARetrievalNeverWaitsForTheMutex) {
  first->mVisible = {geometry({&blob(21, 5, false)})};
  std::mutex gate;
  std::condition_variable changed;
  bool held = false, release = false;
  std::thread holder([&] {
    client.mutex().lock();
    {
      std::unique_lock<std::mutex> lock(gate);
      held = true;
      changed.notify_all();
      changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    }
    client.mutex().unlock();
  });
  {
    std::unique_lock<std::mutex> lock(gate);
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return held; }));
  }
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.mainthread_retrieveData(&engine));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  {
    std::lock_guard<std::mutex> lock(gate);
    release = true;
  }
  changed.notify_all();
  holder.join();
  // Nothing was gathered: the next retrieval does the work.
  EXPECT_EQ(cycle(), (Moves{{21, true}}));
}

/// A scheduling thread building with 8 workers executing its requests,
/// while the main thread moves the camera (the visible set changes every
/// frame) and retrieves, until 10,000 requests have been made: no build
/// ends over the budget. Run under ThreadSanitizer to check the sharing;
/// bounded by its watchdog.
TEST_F(CoreResourceRequestClient, EightWorkersAndAMovingCameraStayWithinBudget) {
  constexpr int kObjects = 64;
  std::vector<BlobGeometry*> pool;
  for (int i = 0; i < kObjects; ++i) pool.push_back(geometry({&blob(1000 + std::uint64_t(i), 8 + i % 5, false)}));
  client.setMaxGPUMemory(200);
  std::atomic<int> made{0};
  std::atomic<bool> done{false};
  std::atomic<int> overBudget{0};
  qztest::runWithin(60000, [&] {
    std::thread scheduler([&] {
      while (!done.load()) {
        bool build = false, other = false;
        client.schedulingthread_getClientStatus(build, other);
        if (!build) {
          std::this_thread::yield();
          continue;
        }
        tRequestList fresh;
        client.schedulingthread_buildRequests(fresh);
        if (client.getCurrentMemory() > 200) ++overBudget;
        made += int(fresh.size());
        // Eight workers execute the batch as the loader's would.
        std::vector<qz::qzRequestInterface*> batch(fresh.begin(), fresh.end());
        std::vector<std::thread> workers;
        for (int w = 0; w < 8; ++w)
          workers.emplace_back([&batch, w] {
            for (std::size_t i = std::size_t(w); i < batch.size(); i += 8) batch[i]->execute(nullptr);
          });
        for (std::thread& worker : workers) worker.join();
        for (qz::qzRequestInterface* request : batch) delete request;
      }
    });
    std::mt19937 random(5);
    scene->setChanges(0x1000);
    int start = 0;
    while (made.load() < 10000) {
      start = (start + 1 + int(random() % 3)) % kObjects;
      first->mVisible.clear();
      for (int i = 0; i < 16; ++i) first->mVisible.push_back(pool[std::size_t((start + i) % kObjects)]);
      client.mainthread_retrieveData(&engine);
      std::this_thread::yield();
    }
    done = true;
    scheduler.join();
  }, "GPU client stress");
  EXPECT_EQ(overBudget.load(), 0);
  EXPECT_GE(made.load(), 10000);
}

} // namespace
