#pragma once

// Requests, clients and resources of the loader tests (and benchmark). The requests and the
// client are test doubles of what the engines' clients and resource classes
// provide; the file reads, threads and locks under them are the real ones.

#include <qzSceneGraph/qzBaseStream.h>
#include <qzSceneGraph/qzDynamicLoadingResource.h>
#include <qzSceneGraph/qzDynamicResourceCPURequest.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzRC_FinalizeClock.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzResourceRequestClientInterface.h>
#include <qzSceneGraph/qzRtti.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzSystemInit.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qztest {

using Request = qz::qzRequestInterface;

/// Scene objects numbered under the library's mutex while it lives, as the
/// programs install at start-up: loader workers that build meshes create
/// objects at the same time.
struct ScopedObjectLocking {
  ScopedObjectLocking() {
    qz::qzObject::createObjectMutex();
    qz::qzObject::setMutexLockFunctions();
  }
  ~ScopedObjectLocking() { qz::qzObject::setDefaultLockFunctions(); }
  ScopedObjectLocking(const ScopedObjectLocking&) = delete;
  ScopedObjectLocking& operator=(const ScopedObjectLocking&) = delete;
};

/// Polls `done` every millisecond; false after `timeoutMs`.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

/// Runs `work` and ends the process when it has not returned in time: a
/// blocking loader call must fail the run, not hang it.
inline void runWithin(int timeoutMs, const std::function<void()>& work, const char* what) {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return done; })) {
      std::fprintf(stderr, "timed out: %s\n", what);
      std::_Exit(3);
    }
  });
  work();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  finished.notify_all();
  watchdog.join();
}

/// What happened to the test requests, shared by all of them.
struct Journal {
  std::atomic<int> created{0};
  std::atomic<int> destroyed{0};
  std::atomic<int> executed{0};
  std::atomic<int> finalized{0};
  std::atomic<int> finishedDropped{0};
  std::atomic<int> finishedDone{0};
  std::atomic<int> cancelled{0};
};

/// A request whose verdict, memory and behaviour the test sets.
class TestRequest : public Request {
public:
  TestRequest(Journal& journal, std::uint64_t id, std::uint64_t memory = 0,
              ThreadingPolicy threading = TP_WORKING_THREAD, ExecutionPolicy execution = EP_STANDARD,
              RequestCompareType verdict = RCT_UNRELATED, qz::qzResourceRequestClientInterface* emitter = nullptr)
      : Request(emitter, SchedulingPolicy(execution, threading)), mJournal(journal), mMemory(memory),
        mVerdict(verdict) {
    setID(id);
    ++mJournal.created;
  }
  ~TestRequest() override { ++mJournal.destroyed; }

  void execute(qz::qzRC_WorkingThreadContext*) override {
    mExecuting = true;
    if (mGate) mGate->wait();
    ++mJournal.executed;
    mExecuted = true;
  }
  RequestCompareType compare(const Request&) const override { return mVerdict; }
  std::uint64_t getThreadCPUMemoryAllocation() const override { return mMemory; }
  void cancelRequest() override {
    mCancelled = true;
    ++mJournal.cancelled;
  }
  bool finalizeRequest(qz::qzEngineInterface*) override {
    if (mOnFinalize) mOnFinalize();
    ++mJournal.finalized;
    return true;
  }
  void onFinished(bool dropped) override { ++(dropped ? mJournal.finishedDropped : mJournal.finishedDone); }

  /// Holds `execute` until opened.
  struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    void wait() {
      std::unique_lock<std::mutex> lock(mutex);
      opened.wait_for(lock, std::chrono::seconds(10), [&] { return open; });
    }
    void release() {
      {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
      }
      opened.notify_all();
    }
  };

  Journal& mJournal;
  std::uint64_t mMemory;
  RequestCompareType mVerdict;
  Gate* mGate = nullptr;
  std::function<void()> mOnFinalize;
  std::atomic<bool> mExecuting{false};
  std::atomic<bool> mExecuted{false};
  std::atomic<bool> mCancelled{false};
};

/// A client that hands out what the test queues and lets every finished
/// request be finalized at once.
class TestClient : public qz::qzResourceRequestClientInterface {
public:
  void add(Request* request) {
    std::lock_guard<std::mutex> lock(mMutex);
    mQueue.push_back(request);
  }
  void schedulingthread_buildRequests(qz::tRequestList& newRequests) override {
    std::lock_guard<std::mutex> lock(mMutex);
    newRequests.splice(newRequests.end(), mQueue);
  }
  void schedulingthread_getClientStatus(bool& needBuild, bool& needUpdate) override {
    std::lock_guard<std::mutex> lock(mMutex);
    needBuild = !mQueue.empty();
    needUpdate = mAskUpdate.exchange(false);
  }
  void mainthread_onEngineUpdate(qz::qzEngineInterface*) override {}
  bool mainthread_retrieveData(qz::qzEngineInterface*) override {
    std::lock_guard<std::mutex> lock(mMutex);
    return !mQueue.empty();
  }
  void schedulingthread_updateRequest(Request* request) const override {
    if (mUpdate) mUpdate(request);
  }
  void schedulingthread_pickRequests(qz::tRequestList& toFinalize, tFinalizeList& finalizeList,
                                     tFinalizeList& deferredList) override {
    finalizeList.moveAllTo(toFinalize);
    deferredList.moveAllTo(toFinalize);
  }

  std::atomic<bool> mAskUpdate{false};
  std::function<void(Request*)> mUpdate;

private:
  std::mutex mMutex;
  qz::tRequestList mQueue;
};

/// The loader with its protected steps reachable, for tests that drive a
/// build pass and a worker's look-up themselves.
class OpenScheduler : public qz::qzRC_SchedulerThread {
public:
  using qz::qzRC_SchedulerThread::qzRC_SchedulerThread;
  using qz::qzRC_SchedulerThread::buildRequests;
  using qz::qzRC_SchedulerThread::queueNewRequests;

  /// One build pass filed into the lists, as the scheduler thread does it.
  void buildPass() {
    qz::tRequestList fresh;
    bool needUpdate = false;
    buildRequests(fresh, needUpdate);
    queueNewRequests(fresh);
  }
  /// A worker's look-up: dispatches the unthreaded requests, may start up
  /// to `most`.
  std::vector<qz::qzRequestInterface*> takeBatch(std::size_t most) {
    qz::qzMutex mutex;
    bool idle = true;
    mutex.lock();
    std::vector<qz::qzRequestInterface*> batch;
    nextRequests(mutex, idle, batch, most);
    if (batch.empty()) mutex.unlock();
    return batch;
  }
  Request* takeNext() {
    qz::qzMutex mutex;
    bool idle = true;
    mutex.lock();
    Request* request = nextRequest(mutex, idle);
    if (!request) mutex.unlock();
    return request;
  }
  std::uint64_t memory() {
    std::uint64_t current = 0, max = 0;
    getThreadMemoryInfo(current, max);
    return current;
  }
  std::uint64_t pending() {
    std::uint64_t p, w, f, d, e;
    bool building;
    getRequestCount(p, w, f, d, e, building);
    return p;
  }
};

/// A clock the test moves by hand.
class DrivenClock : public qz::qzRC_FinalizeClock {
public:
  double nowMs() override { return mNow; }
  double mNow = 1000.0;
};

// ------------------------------------------------------------------ resources

/// A resource whose data is one block of a file; N makes distinct classes
/// with their own type bit and handler number.
template <int N> class TestBlob : public qz::qzDynamicLoadingResource {
public:
  struct Handler : qz::qzDynamicLoadingDataHandler {
    qz::qzDynamicLoadingResourceHandler* clone() const override { return new Handler(*this); }
    std::uint32_t getResourceHandlerType() const override { return msHandlerType; }
  };

  class LoadRequest : public qz::qzDynamicResourceCPULoadRequest {
  public:
    using qz::qzDynamicResourceCPULoadRequest::qzDynamicResourceCPULoadRequest;

  protected:
    void handOver(qz::qzDynamicLoadingResource& resource, std::unique_ptr<std::byte[]> block, bool) override {
      static_cast<TestBlob&>(resource).mData = std::move(block);
    }
  };

  class DeleteRequest : public qz::qzDynamicResourceCPUDeleteRequest {
  public:
    using qz::qzDynamicResourceCPUDeleteRequest::qzDynamicResourceCPUDeleteRequest;

  protected:
    void freeData(qz::qzDynamicLoadingResource& resource) override { static_cast<TestBlob&>(resource).mData.reset(); }
  };

  TestBlob(std::uint64_t id, std::uint32_t cpuSize) : mId(id), mCPUSize(cpuSize) {}

  /// Points the resource at a block of a file, as a stream load does.
  void placeIn(const std::string& path, std::uint64_t offset) {
    qz::qzBaseStream stream;
    stream.setFilenameToLoad(path);
    storeStreamInfo(stream);
    mOffset = offset;
  }

  std::uint64_t getResourceID() const override { return mId; }
  qz::qzDynamicLoadingResourceHandler* createHandler() const override {
    auto* handler = new Handler();
    handler->mCPUSize = mCPUSize;
    handler->mGPUSize = mCPUSize;
    handler->mStreamOffset = mOffset;
    handler->mResourceFilePath = getResourceFilePath();
    return handler;
  }
  std::uint32_t getResourceType() const override { return msType; }
  std::uint32_t getResourceHandlerType() const override { return msHandlerType; }
  std::uint32_t getGPUSize() const override { return mCPUSize; }
  bool isGPUResident() const override { return false; }
  bool isGPUFreeable() const override { return true; }
  std::uint32_t getCPUSize() const override { return mCPUSize; }
  bool isCPUResident() const override { return mData != nullptr; }
  bool isCPUFreeable() const override { return true; }
  std::string getTypeName() const override { return TYPE.GetName(); }

  static qz::qzRequestInterfaceForDynamicResource* LoadById(std::uint64_t id, qz::qzResourceRequestClientInterface* c,
                                                            const qz::qzDynamicLoadingResourceHandler& h) {
    return new LoadRequest(c, id, static_cast<Handler*>(h.clone()), false);
  }
  static qz::qzRequestInterfaceForDynamicResource* DeleteById(std::uint64_t id,
                                                              qz::qzResourceRequestClientInterface* c,
                                                              const qz::qzDynamicLoadingResourceHandler&) {
    return new DeleteRequest(c, id, msHandlerType);
  }
  static qz::qzRequestInterfaceForDynamicResource* LoadByResource(qz::qzDynamicLoadingResource* r,
                                                                  qz::qzResourceRequestClientInterface* c) {
    return new LoadRequest(c, r->getResourceID(), static_cast<Handler*>(r->createHandler()), r->isCPUResident());
  }
  static qz::qzRequestInterfaceForDynamicResource* DeleteByResource(qz::qzDynamicLoadingResource* r,
                                                                    qz::qzResourceRequestClientInterface* c) {
    return new DeleteRequest(c, r->getResourceID(), msHandlerType);
  }

  static bool RegisterRequests() {
    if (msType == 0) {
      msType = GetNextResourceIdentifier();
      msHandlerType = GetNextHandlerIdentifier();
    }
    return RegisterCPURequestBuilder(msHandlerType, &LoadById, &DeleteById, &LoadByResource, &DeleteByResource);
  }

  static const qz::qzRtti TYPE;
  static std::uint32_t msType;
  static std::uint32_t msHandlerType;

  std::uint64_t mId;
  std::uint32_t mCPUSize;
  std::uint64_t mOffset = 0;
  std::unique_ptr<std::byte[]> mData;
};

inline constexpr const char* kBlobTypeNames[] = {"qzCore.qzTestBlobA", "qzCore.qzTestBlobB", "qzCore.qzTestBlobC"};
template <int N> const qz::qzRtti TestBlob<N>::TYPE(kBlobTypeNames[N], nullptr);
template <int N> std::uint32_t TestBlob<N>::msType = 0;
template <int N> std::uint32_t TestBlob<N>::msHandlerType = 0;

} // namespace qztest
