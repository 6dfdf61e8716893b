#include <qzClashComputationLib/DataFetcher.h>
#include <qzClashComputationLib/GeometryRef.h>
#include <qzClashComputationLib/InstanceDBInterface.h>
#include <qzClashComputationLib/SharedBVH.h>

#include "ClashDetail.h"

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzSemaphore.h>
#include <qzSystem/qzThread.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace clash {
namespace {

using Status = SrcGeometryLoaderInterface::Status;

/// The credits count triangle corners in 32 bits: three times the budget
/// must fit.
constexpr std::uint32_t kMaxCacheBudget = 0xFFFFFFFFu / 3u;

/// Pairs taken from the pair queue at once.
constexpr std::uint32_t kPairChunk = 64;

/// Gives back the references a load handed over.
void releaseLoaded(const SrcGeometryLoaderInterface::tGeometry& loaded) {
  if (loaded.mVertexBuffer != nullptr) loaded.mVertexBuffer->DecrementReferences();
  if (loaded.mIndexBuffer != nullptr) loaded.mIndexBuffer->DecrementReferences();
}

} // namespace

struct QZCLASHCOMPUTATIONLIB_NO_EXPORT DataFetcher::tInternal : qz::qzThread {
  /// A group B geometry handed to workers: how many pairs of it are still
  /// queued or being tested, and the credits it holds while that is above 0.
  struct tInUse {
    std::uint32_t users = 0;
    std::uint32_t credits = 0;
    GeometryRef geometry;
  };

  tInternal(const InstanceDBInterface* instanceDB, SrcGeometryLoaderInterface* geometryLoader, tPairQueue& pairs,
            tGeometryQueue& geometries, std::uint32_t budget)
      : pairQueue(pairs), geometryQueue(geometries), instances(instanceDB), loader(geometryLoader),
        creditSemaphore(3u * std::min(budget, kMaxCacheBudget)), cacheBudget(std::min(budget, kMaxCacheBudget)) {}

  ~tInternal() override {
    // The thread has been joined (the owner's duty); what it left goes now.
    freeCaches();
  }

  void run() override;
  /// One candidate pair: its geometries obtained and handed to the workers,
  /// or the pair dropped.
  void handlePair(std::uint32_t a, std::uint32_t b, GeometryRef& currentB);
  Status getGeometry(std::uint32_t instance, bool keep, GeometryRef& out);
  Status loadSource(std::uint32_t sourceModelId, bool keep, GeometryRef& out);
  std::uint32_t creditsFor(std::uint32_t instance) const {
    return 3u * std::min(cacheBudget, loader->getNoTriangles(instances->getSourceModelId(instance)));
  }
  void sweep();
  void decrementUserCount(std::uint32_t instance);
  void freeCaches();

  qz::qzProgressNotifierInterface* notifier = nullptr;
  std::map<std::uint32_t, GeometryRef> sourceCache;
  std::map<std::uint32_t, GeometryRef> instanceCache;
  std::map<std::uint32_t, tInUse> inUse;
  /// Instances whose in-use entry fell to 0 users since the last sweep
  /// (guarded by the mutex, like the table).
  std::vector<std::uint32_t> fallenToZero;
  tPairQueue& pairQueue;
  tGeometryQueue& geometryQueue;
  const InstanceDBInterface* instances;
  SrcGeometryLoaderInterface* loader;
  qz::qzMutex mutex;
  const qz2SATState* groupAElts = nullptr;
  std::uint32_t noWorkers = 0;
  qz::qzSemaphore creditSemaphore;
  std::uint32_t cacheBudget;
  std::atomic<Status> status{SrcGeometryLoaderInterface::ST_Running};
};

Status DataFetcher::tInternal::loadSource(std::uint32_t sourceModelId, bool keep, GeometryRef& out) {
  const auto cached = sourceCache.find(sourceModelId);
  if (cached != sourceCache.end()) {
    out = cached->second;
    return SrcGeometryLoaderInterface::ST_Ok;
  }
  SrcGeometryLoaderInterface::tGeometry loaded;
  const Status result = loader->loadGeometry(sourceModelId, loaded);
  bool usable = result != SrcGeometryLoaderInterface::ST_Error && loaded.mVertexBuffer != nullptr &&
                loaded.mIndexBuffer != nullptr;
  if (usable) {
    // The loader's data comes from outside: a triangle naming a vertex the
    // buffer does not have fails the load instead of being read past it.
    const detail::TriangleSource triangles(loaded.mVertexBuffer, loaded.mIndexBuffer);
    usable = triangles.isValid() && triangles.allIndicesValid();
  }
  if (!usable) {
    releaseLoaded(loaded);
    return SrcGeometryLoaderInterface::ST_Error;
  }
  out = GeometryRef(qzGeometryData{loaded.mVertexBuffer, loaded.mIndexBuffer, nullptr, sourceModelId});
  releaseLoaded(loaded);
  if (keep) sourceCache[sourceModelId] = out;
  return SrcGeometryLoaderInterface::ST_Ok;
}

Status DataFetcher::tInternal::getGeometry(std::uint32_t instance, bool keep, GeometryRef& out) {
  const auto cached = instanceCache.find(instance);
  if (cached != instanceCache.end()) {
    out = cached->second;
    return SrcGeometryLoaderInterface::ST_Ok;
  }
  const std::uint32_t sourceModelId = instances->getSourceModelId(instance);
  const qz::qzGenericTransformation<float> placement = instances->getTransformation(instance);
  GeometryRef source;
  if (loadSource(sourceModelId, keep, source) != SrcGeometryLoaderInterface::ST_Ok)
    return SrcGeometryLoaderInterface::ST_Error;

  // The positions' array and the hierarchy are left to the first worker that
  // tests the geometry: this thread only makes the empty records.
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  GeometryRef placed(qzGeometryData{new qz::qzVertexBuffer(attributes, 0), source.mIndexBuffer,
                                    new SharedBVH(source.mVertexBuffer, placement), instance});

  if (keep) instanceCache[instance] = placed;
  out = std::move(placed);
  return SrcGeometryLoaderInterface::ST_Ok;
}

void DataFetcher::tInternal::sweep() {
  qz::qzMutexLocker lock(mutex);
  // Only entries that fell to 0 users since the last sweep can go: visiting
  // those instead of the whole table keeps a sweep's cost to what changed.
  for (const std::uint32_t instance : fallenToZero) {
    const auto it = inUse.find(instance);
    if (it != inUse.end() && it->second.users == 0) inUse.erase(it);
  }
  fallenToZero.clear();
}

void DataFetcher::tInternal::decrementUserCount(std::uint32_t instance) {
  std::uint32_t released = 0;
  {
    qz::qzMutexLocker lock(mutex);
    const auto it = inUse.find(instance);
    if (it == inUse.end() || it->second.users == 0) return;
    if (--it->second.users == 0) {
      released = it->second.credits;
      fallenToZero.push_back(instance);
    }
  }
  if (released != 0) creditSemaphore.release(released);
}

void DataFetcher::tInternal::freeCaches() {
  instanceCache.clear();
  sourceCache.clear();
  qz::qzMutexLocker lock(mutex);
  inUse.clear();
  fallenToZero.clear();
}

void DataFetcher::tInternal::handlePair(std::uint32_t a, std::uint32_t b, GeometryRef& currentB) {
  // Dropped pairs still drain the queue up to its end marker.
  if (notifier != nullptr && notifier->shouldCancel()) return;

  GeometryRef geometryA;
  const Status statusA = getGeometry(a, true, geometryA);
  Status statusB = SrcGeometryLoaderInterface::ST_Running;

  std::uint32_t users = 0, credits = 0;
  {
    qz::qzMutexLocker lock(mutex);
    const auto it = inUse.find(b);
    if (it != inUse.end()) {
      users = ++it->second.users;
      credits = it->second.credits;
      // The entry's own geometry, which is b's even when b's pairs were not
      // consecutive (an instance listed twice in group B).
      if (currentB.mId != b) currentB = it->second.geometry;
    }
  }
  if (users == 0) credits = creditsFor(b);
  // At 1 the entry had fallen to 0 users and its credits were given back.
  if (users <= 1) creditSemaphore.acquire(credits);
  bool entered = users != 0;
  if (users == 0) {
    const bool keep = groupAElts != nullptr && groupAElts->getVar(b) != 0;
    statusB = getGeometry(b, keep, currentB);
    if (statusB != SrcGeometryLoaderInterface::ST_Error) {
      qz::qzMutexLocker lock(mutex);
      tInUse& entry = inUse[b];
      entry.users = 1;
      entry.credits = credits;
      entry.geometry = currentB;
      entered = true;
    } else {
      currentB.clear();
      creditSemaphore.release(credits);
    }
  }
  sweep();

  if (statusA == SrcGeometryLoaderInterface::ST_Error || statusB == SrcGeometryLoaderInterface::ST_Error) {
    status = SrcGeometryLoaderInterface::ST_Error;
    // The dropped pair gives back what it took: no worker will.
    if (entered) decrementUserCount(b);
  } else {
    geometryQueue.push(new std::pair<const qzGeometryData, const qzGeometryData>(geometryA.getView(),
                                                                                currentB.getView()));
  }
}

void DataFetcher::tInternal::run() {
  status = SrcGeometryLoaderInterface::ST_Running;
  // The geometry of the group B instance of the latest pairs: the scheduler
  // queues the pairs of one group B instance one after another.
  GeometryRef currentB;
  pairQueue.consumeUntilEnd(kPairChunk, [&](std::vector<std::pair<std::uint32_t, std::uint32_t>*>& items) {
    for (const auto* item : items) {
      const std::uint32_t a = item->first, b = item->second;
      delete item;
      handlePair(a, b, currentB);
    }
  });
  geometryQueue.closeAndWait(noWorkers);
  freeCaches();
  currentB.clear();
  if (status != SrcGeometryLoaderInterface::ST_Error) status = SrcGeometryLoaderInterface::ST_Ok;
}

DataFetcher::DataFetcher(const InstanceDBInterface* instances, SrcGeometryLoaderInterface* loader,
                         tPairQueue& pairQueue, tGeometryQueue& geometryQueue, std::uint32_t maxNoTrianglesInCache)
    : mInternal(std::make_unique<tInternal>(instances, loader, pairQueue, geometryQueue, maxNoTrianglesInCache)) {}

DataFetcher::~DataFetcher() = default;

void DataFetcher::setNoWorkers(std::uint32_t noWorkers) { mInternal->noWorkers = noWorkers; }
void DataFetcher::setGroupAElts(const qz2SATState* groupAElts) { mInternal->groupAElts = groupAElts; }
void DataFetcher::setProgressNotifier(qz::qzProgressNotifierInterface* notifier) { mInternal->notifier = notifier; }
void DataFetcher::start() { mInternal->startThread(nullptr); }
void DataFetcher::join() { mInternal->waitThread(qz::qzThread::kInfinite); }
SrcGeometryLoaderInterface::Status DataFetcher::getStatus() const { return mInternal->status.load(); }
void DataFetcher::decrementUserCount(std::uint32_t instance) { mInternal->decrementUserCount(instance); }
void DataFetcher::reportPlacementFailure() { mInternal->status = SrcGeometryLoaderInterface::ST_Error; }

} // namespace clash
