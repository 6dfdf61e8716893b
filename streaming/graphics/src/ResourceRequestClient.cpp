/*
 * Carries camera, build and loading settings from the GUI thread to the scheduler thread, and
 * streaming requests back to the engine. GUI calls store the newest values under the client mutex
 * and raise a flag for each kind of change. schedulingthread_getClientStatus takes these flags and
 * feeds the values to the working context, from which schedulingthread_buildRequests then makes
 * requests. schedulingthread_pickRequests later releases them one at a time, adding unloads when
 * the GPU budget would be exceeded. Where both mutexes are needed, the context mutex is taken
 * first.
 */
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ResourceRequestClient_WorkingThreadContext.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofPriorityAndStateList.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>

#include "ofLogText.h"

#include <LiveGenCore/ofDMUInfo.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzRC_FinalizeClock.h>
#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>

#include <cfloat>
#include <chrono>

namespace ofLoader {

namespace {

// Set when any client picked an unload to make room, cleared when one
// reports that its unloads ran out: one warning per exhaustion.
std::atomic<bool> gUnloadsPicked{false};

// Shortest time between two retrievals that reported pending data.
constexpr double kRetrievalPeriodMs = 200.0;

// A steady clock does not jump when the system time is changed, so differences between two
// readings stay valid.
double steadyNowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace

struct ResourceRequestClient::Private {
  Private(qz::qzEngineInterface* e, const tTokenHolder& holder, of::ofGeometryManager* m, VisibilityProducer* p,
          ResourceRequestClientStatisticCollector* c)
      : engine(e), manager(m), producer(p), collector(c), context(holder, m) {}

  double nowMs() const { return clock ? clock->nowMs() : steadyNowMs(); }

  qz::qzEngineInterface* engine;
  of::ofGeometryManager* manager;
  VisibilityProducer* producer;
  ResourceRequestClientStatisticCollector* collector;

  // Setup, status, build and priority updates of the context run under it,
  // taken before the client mutex.
  mutable qz::qzMutex contextMutex;
  ResourceRequestClient_WorkingThreadContext context;

  // The shared state, under the client mutex.
  mutable qz::qzMutex mutex;
  // Just the newest build is kept: a second one set before the scheduler takes the first replaces
  // it.
  of::ofDMUInfo pendingBuild;
  const of::ofGeometricDbCache* pendingCache = nullptr;
  GeometricDataRetrieverSettings settings;
  GeometricDataRetrieverStats stats;
  bool statsRequested = false;
  LoadingParameters parameters;
  Visibility latestVisibility;
  qz::Stamp latestStamp = qz::Stamp::Invalid();
  // Changes raised since the scheduler last took them; previousFlags holds what it took that time.
  std::uint32_t flags = 0;
  std::uint32_t previousFlags = 0;
  bool enabled = false;
  // Read by the GUI thread's picking without the mutex.
  std::atomic<std::uint64_t> gpuBudget{LoadingParameters().mGpuMemory};

  // GUI thread.
  qz::qzRC_FinalizeClock* clock = nullptr;
  // Throttling starts only after a retrieval that reported pending data, so an idle client is
  // checked on every call.
  bool throttleRunning = false;
  double throttleStartMs = 0;
  std::uint32_t gatheredSceneFlags = 0;
  RequestContentProcessedVisibilityInfo lastProcessed{qz::Stamp::Invalid()};

  // Scheduler thread writes, any thread reads.
  double lastBuildMs = -1;
  std::atomic<std::uint32_t> requestCount{0};
  std::atomic<std::uint32_t> msBetweenBuilds{0};
  std::atomic<std::uint64_t> selectedTriangles{0};
  std::atomic<std::uint64_t> selectedBytes{0};
};

ResourceRequestClient::ResourceRequestClient(qz::qzEngineInterface* engine, const tTokenHolder& tokenHolder,
                                             of::ofGeometryManager* manager, VisibilityProducer* producer,
                                             ResourceRequestClientStatisticCollector* collector)
    : d(std::make_unique<Private>(engine, tokenHolder, manager, producer, collector)) {
  // The enable flag is raised here so that the new client reports its state even before a build is
  // set.
  qz::qzMutexLocker lock(d->mutex);
  d->enabled = true;
  d->flags |= CF_Enable;
}

ResourceRequestClient::~ResourceRequestClient() = default;

// Must be called with the client mutex held. A disabled client reports just the enable change
// itself. An initialized one also counts the flags of the preceding take, which gives one more
// pass after the last change: with a single new visibility, the first pass sees it in flags, the
// second in previousFlags, and the third finds both zero. Before initialization a build is the one
// thing worth waking for.
bool ResourceRequestClient::isDataAvailableImpl() const {
  if (!d->enabled) return (d->flags & CF_Enable) != 0;
  if (d->context.isInitialized()) return d->flags != 0 || d->previousFlags != 0;
  return (d->flags & CF_Build) != 0;
}

// ---------------------------------------------------------------------------
// Scheduler thread.

void ResourceRequestClient::schedulingthread_getClientStatus(bool& wantsBuild, bool& prioritiesChanged) {
  qz::qzMutexLocker contextLock(d->contextMutex);
  ResourceRequestClient_WorkingThreadContext& context = d->context;
  std::uint32_t taken = 0;
  bool frustumChanged = false;
  of::ofDMUInfo build;
  const of::ofGeometricDbCache* cache = nullptr;
  of::ofGeometryManager::GeometryFormat format = 0;
  {
    qz::qzMutexLocker lock(d->mutex);
    // Has to come before the flags are shifted below, since it looks at both the current and the
    // preceding set.
    wantsBuild = isDataAvailableImpl();
    context.setStamp(d->latestStamp);
    // Needs a bit of the mask in two takes in a row: 0x40 followed by 0x80 gives true, while 0
    // followed by 0x40 gives false.
    prioritiesChanged = (d->previousFlags & 0xC0) != 0 && (d->flags & 0xC0) != 0;
    taken = d->flags;
    // Also lets a frustum flag from the preceding take through as far as the mask covers it, so it
    // must be computed before previousFlags is overwritten.
    frustumChanged = (((d->previousFlags & 0xC0) | taken) & CF_Frustum) != 0;
    d->previousFlags = taken;
    d->flags = 0;
    if (taken & CF_Settings) context.setRetrieverSettings(d->settings);
    // Statistics are gathered on demand. They are reset first, so without a retriever the caller
    // gets default values.
    if (d->statsRequested) {
      d->stats = GeometricDataRetrieverStats();
      if (GeometricDataRetrieverInterface* retriever = context.getRetriever()) retriever->getCurrentStats(d->stats);
      d->statsRequested = false;
    }
    if (taken & CF_Build) {
      // Copied out so that the build can be set up after the client mutex is released; GUI calls
      // that need this mutex are then not held up by it.
      build = d->pendingBuild;
      cache = d->pendingCache;
    }
    if (taken & CF_Parameters) context.setLoadingParameters(d->parameters);
    if (taken & CF_Visibility) context.editVisibility().stoleContent(d->latestVisibility);
    if (d->manager) format = d->manager->getGeometryFormat();
  }
  if (taken & CF_Build) {
    setIsInitializing(true);
    context.setupBuild(build, cache, format);
    setIsInitializing(false);
  }
  // Runs after the build setup, so the settings reach the retriever that is current from now on.
  if ((taken & CF_Settings) && context.getRetriever()) context.getRetriever()->setSettings(context.getRetrieverSettings());
  // Runs after the new parameters and visibility have been handed to the context.
  if (frustumChanged) context.updateDistanceThresholds();
  // Keeps builds coming while the loader is still initializing, even if no flag was raised.
  if (context.isLoaderInitializedPending()) wantsBuild = true;
}

void ResourceRequestClient::schedulingthread_buildRequests(qz::tRequestList& newRequests) {
  qz::qzMutexLocker contextLock(d->contextMutex);
  d->context.buildRequests(this, newRequests);
  const double now = d->nowMs();
  // The counters are separate relaxed atomics: each value is whole, but a reader may combine
  // figures from two different builds.
  d->requestCount.store(std::uint32_t(newRequests.size()), std::memory_order_relaxed);
  // A negative lastBuildMs marks that there was no earlier build, and 0 is reported. With the last
  // build at 1000 ms and this one at 1250 ms the result is 250.
  d->msBetweenBuilds.store(d->lastBuildMs < 0 ? 0 : std::uint32_t(now - d->lastBuildMs), std::memory_order_relaxed);
  d->lastBuildMs = now;
  d->selectedTriangles.store(d->context.getLastSelectedTriangles(), std::memory_order_relaxed);
  d->selectedBytes.store(d->context.getLastSelectedMemory(), std::memory_order_relaxed);
}

void ResourceRequestClient::schedulingthread_updateRequest(qz::qzRequestInterface* request) const {
  auto* streamed = dynamic_cast<Request*>(request);
  // Unloads and requests of other types keep the priority they have.
  if (!streamed || streamed->getRequestType() != Request::LOAD) return;
  qz::qzMutexLocker contextLock(d->contextMutex);
  streamed->setRequestPriority(d->context.computePriority(streamed->getSourceModelId()));
}

// Takes the client mutex alone, which the lock order allows even while the context mutex is held.
std::uint64_t ResourceRequestClient::readDynamicLowDefBudget() const {
  qz::qzMutexLocker lock(d->mutex);
  return d->parameters.mDynamicLowDefTriangles;
}

// ---------------------------------------------------------------------------
// GUI thread.

void ResourceRequestClient::mainthread_onEngineUpdate(qz::qzEngineInterface*) {}

bool ResourceRequestClient::mainthread_retrieveData(qz::qzEngineInterface* engine) {
  // Collected before the throttle and lock checks, so dirtiness seen during calls that return
  // early is kept for the next full retrieval.
  if (engine)
    if (qz::qzScene* scene = engine->getScene()) d->gatheredSceneFlags |= scene->getDirtinessFlags();
  // A call 120 ms after the last pending retrieval returns here; one after 200 ms goes on.
  if (d->throttleRunning && d->nowMs() - d->throttleStartMs < kRetrievalPeriodMs) return false;
  d->throttleRunning = false;
  // The GUI thread does not wait for the scheduler. On failure the throttle is already off, so the
  // very next call tries again.
  if (!d->mutex.tryLock()) return false;
  if (d->producer && (d->producer->hasNewVisibility() || d->context.getPriorityAndStateList().hasNewData())) {
    const Visibility& visibility = d->producer->getVisibility();
    // The comparisons need the old visibility, so they must come before it is overwritten below.
    if (!visibility.mCamera.isCameraFrameStrictlyEqual(d->latestVisibility.mCamera)) d->flags |= CF_CameraFrame;
    if (!visibility.mCamera.isCameraFrustumStrictlyEqual(d->latestVisibility.mCamera) ||
        visibility.mPixelHeight != d->latestVisibility.mPixelHeight ||
        visibility.mPixelWidth != d->latestVisibility.mPixelWidth)
      d->flags |= CF_Frustum;
    d->latestVisibility = visibility;
    d->producer->clearNewVisibility();
    d->flags |= CF_Visibility;
    d->latestStamp = visibility.mStamp;
  }
  if (d->gatheredSceneFlags & 0x04) d->flags |= CF_CameraFrame;
  if (d->gatheredSceneFlags & 0x10) d->flags |= CF_Frustum;
  if (d->gatheredSceneFlags & 0x40) d->flags |= CF_SceneCleared;
  // Evaluated while the mutex is still held, as isDataAvailableImpl requires, and after all flags
  // of this round are raised.
  const bool pending = isDataAvailableImpl();
  if (pending) {
    d->throttleRunning = true;
    d->throttleStartMs = d->nowMs();
  }
  d->mutex.unlock();
  // Cleared only once the flags have been passed on; the early returns above leave them untouched.
  d->gatheredSceneFlags = 0;
  return pending;
}

// Releases at most one ready request of this client per call. Unloads that make room for it are
// put in the output ahead of it.
void ResourceRequestClient::schedulingthread_pickRequests(qz::tRequestList& out, tFinalizeList& ready,
                                                          tFinalizeList& deferred) {
  const std::uint64_t used = d->manager ? d->manager->getSourceModelMemoryConsumption() : 0;
  const std::uint64_t budget = d->gpuBudget.load(std::memory_order_relaxed);
  auto it = ready.begin();
  while (it != ready.end() && (*it)->getEmitter() != this) ++it;
  if (it == ready.end()) {
    // With nothing ready, only an existing overrun is worked off. The comparison also keeps the
    // unsigned subtraction from wrapping.
    if (used > budget) pickRequestsToFreeMemory(used - budget, out, deferred);
    return;
  }
  if (auto* load = dynamic_cast<Request*>(*it); load && load->getRequestType() == Request::LOAD)
    if (auto* content = dynamic_cast<RequestContentGeometryLoading*>(load->getContent())) {
      // The load is charged before it happens: with a budget of 1000, 900 in use and an estimate
      // of 300, wanted is 1200 and 200 bytes must be freed.
      const std::uint64_t wanted = used + content->mMemoryEstimate;
      if (wanted > budget) pickRequestsToFreeMemory(wanted - budget, out, deferred);
    }
  // Released even if too little could be freed, so the budget is a target and not a hard limit.
  out.push_back(*it);
  ready.erase(it);
}

// Moves this client's unloads from the deferred list to the output, in list order, until their
// models add up to the wanted bytes. For 200 bytes and unloads of 150 and 80, both are taken and
// the sum is 230. Without a manager the sum stays 0, so all of them are taken.
void ResourceRequestClient::pickRequestsToFreeMemory(std::uint64_t bytes, qz::tRequestList& out,
                                                     tFinalizeList& deferred) {
  if (bytes == 0) return;
  std::uint64_t freed = 0;
  for (auto it = deferred.begin(); it != deferred.end();) {
    auto* unload = (*it)->getEmitter() == this ? dynamic_cast<Request*>(*it) : nullptr;
    if (!unload || unload->getRequestType() != Request::UNLOAD) {
      ++it;
      continue;
    }
    out.push_back(unload);
    it = deferred.erase(it);
    gUnloadsPicked.store(true, std::memory_order_relaxed);
    if (d->manager) freed += d->manager->getSourceModelMemoryConsumption(unload->getSourceModelId());
    if (freed >= bytes) return;
  }
  // Reached when the deferred list ran out before enough was freed. The exchange lets one caller
  // log and keeps later calls quiet until another unload is picked.
  if (gUnloadsPicked.exchange(false, std::memory_order_relaxed))
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "Loader emitted requests which caused to exceed the specified GPU memory budget";
}

// The build flag is raised even for an unchanged build, whereas settings are flagged only when
// they differ. The cache is kept as a plain pointer, so it must stay valid until the build has
// been set up.
void ResourceRequestClient::setDMU(const of::ofDMUInfo& dmu, const GeometricDataRetrieverSettings& settings,
                                   const of::ofGeometricDbCache* cache) {
  qz::qzMutexLocker lock(d->mutex);
  if (settings != d->settings) {
    d->settings = settings;
    d->flags |= CF_Settings;
  }
  d->pendingBuild = dmu;
  d->pendingCache = cache;
  d->flags |= CF_Build;
}

// Clearing travels the same way as a new build, with an empty build info and no cache.
void ResourceRequestClient::clearDMU() {
  qz::qzMutexLocker lock(d->mutex);
  d->pendingBuild = of::ofDMUInfo();
  d->pendingCache = nullptr;
  d->flags |= CF_Build;
}

void ResourceRequestClient::setDataRetrieverSettings(const GeometricDataRetrieverSettings& settings) {
  qz::qzMutexLocker lock(d->mutex);
  if (settings != d->settings) {
    d->settings = settings;
    d->flags |= CF_Settings;
  }
}

// Returns the statistics gathered for an earlier request and asks the scheduler for fresh ones, so
// the first call yields default values and a later call the real ones.
void ResourceRequestClient::getDataRetrieverSettings(GeometricDataRetrieverSettings& settings,
                                                     GeometricDataRetrieverStats& stats) {
  qz::qzMutexLocker lock(d->mutex);
  settings = d->settings;
  stats = d->stats;
  d->statsRequested = true;
}

// Does the scheduler's build and settings steps on the calling thread, so the returned retriever
// matches the newest requests. Without allowUpdate it returns null while either is pending and
// leaves the flags for the scheduler.
GeometricDataRetrieverInterface* ResourceRequestClient::getDataRetriever(bool allowUpdate) const {
  qz::qzMutexLocker contextLock(d->contextMutex);
  ResourceRequestClient_WorkingThreadContext& context = d->context;
  bool takeBuild = false, takeSettings = false;
  of::ofDMUInfo build;
  const of::ofGeometricDbCache* cache = nullptr;
  of::ofGeometryManager::GeometryFormat format = 0;
  {
    qz::qzMutexLocker lock(d->mutex);
    if (d->flags & CF_Build) {
      if (!allowUpdate) return nullptr;
      build = d->pendingBuild;
      cache = d->pendingCache;
      // Dropping the flag keeps the scheduler from setting up the same build again; the other
      // flags stay for it to take.
      d->flags &= ~std::uint32_t(CF_Build);
      takeBuild = true;
    }
    if (d->flags & CF_Settings) {
      if (!allowUpdate) return nullptr;
      context.setRetrieverSettings(d->settings);
      d->flags &= ~std::uint32_t(CF_Settings);
      takeSettings = true;
    }
    if (d->manager) format = d->manager->getGeometryFormat();
  }
  if (takeBuild) context.setupBuild(build, cache, format);
  if (takeSettings && context.getRetriever()) context.getRetriever()->setSettings(context.getRetrieverSettings());
  return context.getRetriever();
}

void ResourceRequestClient::setEnable(bool enable) {
  qz::qzMutexLocker lock(d->mutex);
  d->enabled = enable;
  // Needed for switching off too: a disabled client reports nothing but this flag.
  d->flags |= CF_Enable;
}

bool ResourceRequestClient::isEnable() const {
  qz::qzMutexLocker lock(d->mutex);
  return d->enabled;
}

void ResourceRequestClient::setLoadingParameters(std::uint64_t highDefTriangles, std::uint64_t gpuBytes,
                                                 float fullLoadDistance, float minProjectedSize,
                                                 std::uint64_t dynamicLowDefTriangles) {
  // Written as a negated comparison so that NaN is caught along with zero and negative values.
  if (!(fullLoadDistance > 0)) fullLoadDistance = 0;
  if (!(minProjectedSize > 0)) {
    minProjectedSize = 1.f;
    // An invalid projected size also overrides the distance the caller gave: a distance of 50 with
    // a size of 0 is stored as FLT_MAX and 1.
    fullLoadDistance = FLT_MAX;
    qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr())
        << "ofResourceRequestClient::setLoadingParameters parameters out of bounds";
  }
  qz::qzLogObject(qz::DEBUG, "ofloader", qz::qzLog::editPtr())
      << "Set loading parameters " << of::impl::formatWithUnitPrefix(highDefTriangles, 3, 1, false, true, true)
      << "trl for hd, " << of::impl::formatWithUnitPrefix(gpuBytes, 3, 1, true, true, false) << "B, "
      << of::impl::formatWithUnitPrefix(dynamicLowDefTriangles, 3, 1, false, true, true) << "trl for dynamic ld";
  qz::qzMutexLocker lock(d->mutex);
  // Must compare before the old value is replaced below.
  if (dynamicLowDefTriangles != d->parameters.mDynamicLowDefTriangles) d->context.markDynamicLowDefDirty();
  d->parameters.mHighDefTriangles = highDefTriangles;
  d->parameters.mGpuMemory = gpuBytes;
  d->parameters.mFullLoadDistance = fullLoadDistance;
  d->parameters.mMinProjectedSize = minProjectedSize;
  d->parameters.mDynamicLowDefTriangles = dynamicLowDefTriangles;
  // A copy of the budget for readers that do not take the client mutex, such as
  // schedulingthread_pickRequests; it has to be updated together with mGpuMemory.
  d->gpuBudget.store(gpuBytes, std::memory_order_relaxed);
  d->flags |= CF_Parameters;
}

void ResourceRequestClient::getLoadingParameters(std::uint64_t& highDefTriangles, std::uint64_t& gpuBytes,
                                                 float& fullLoadDistance, float& minProjectedSize,
                                                 std::uint64_t& dynamicLowDefTriangles) const {
  qz::qzMutexLocker lock(d->mutex);
  highDefTriangles = d->parameters.mHighDefTriangles;
  gpuBytes = d->parameters.mGpuMemory;
  fullLoadDistance = d->parameters.mFullLoadDistance;
  minProjectedSize = d->parameters.mMinProjectedSize;
  dynamicLowDefTriangles = d->parameters.mDynamicLowDefTriangles;
}

void ResourceRequestClient::setLoadingPolicy(LoadingPolicy policy) {
  qz::qzMutexLocker lock(d->mutex);
  d->parameters.mPolicy = policy;
  d->flags |= CF_Parameters;
}

void ResourceRequestClient::setLoadVisiblersAndDataOnNewDMU(bool load) { d->context.setLoadFlag(load); }

// The info is up to date when its stamp equals that of the newest visibility fetched from the
// producer.
void ResourceRequestClient::getLastProcessedInfo(RequestContentProcessedVisibilityInfo& info, bool& upToDate) const {
  qz::Stamp latest = qz::Stamp::Invalid();
  {
    qz::qzMutexLocker lock(d->mutex);
    latest = d->latestStamp;
  }
  info = d->lastProcessed;
  upToDate = d->lastProcessed.mStamp == latest;
}

void ResourceRequestClient::setLastProcessedInfo(const RequestContentProcessedVisibilityInfo& info) {
  d->lastProcessed = info;
}

// The interval is 0 until a second build has been made.
void ResourceRequestClient::getStatistics(std::uint32_t& msBetweenBuilds, std::uint32_t& requestCount) const {
  msBetweenBuilds = d->msBetweenBuilds.load(std::memory_order_relaxed);
  requestCount = d->requestCount.load(std::memory_order_relaxed);
}

void ResourceRequestClient::getLastSelection(std::uint64_t& triangles, std::uint64_t& gpuBytes) const {
  triangles = d->selectedTriangles.load(std::memory_order_relaxed);
  gpuBytes = d->selectedBytes.load(std::memory_order_relaxed);
}

ResourceRequestClientStatisticCollector* ResourceRequestClient::getStatisticCollector() const { return d->collector; }

PriorityAndStateList& ResourceRequestClient::getBWList() const { return d->context.editPriorityAndStateList(); }

// The clock is not owned and null selects the steady clock. Stored times can be compared only with
// times from the same clock, so it should be set before timing starts.
void ResourceRequestClient::setClock(qz::qzRC_FinalizeClock* clock) { d->clock = clock; }

of::ofGeometryManager* ResourceRequestClient::getGeometryManager() const { return d->manager; }

} // namespace ofLoader
