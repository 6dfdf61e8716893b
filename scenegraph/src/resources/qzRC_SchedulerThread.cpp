#include <qzSceneGraph/qzRC_SchedulerThread.h>
#include <qzSceneGraph/qzRC_FinalizeClock.h>
#include <qzSceneGraph/qzRC_WorkingThread.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace qz {

namespace {

constexpr unsigned kFlushAllBudgetMs = 0x7fffffff;
// A worker's batch grows by one request for so many pending ones.
constexpr std::size_t kPendingPerBatchedRequest = 16;
// New requests merged with the queued ones under one lock of each list.
constexpr std::size_t kMergeSlice = 256;

} // namespace

qzRC_SchedulerThread::qzRC_SchedulerThread(unsigned workerCount) { setWorkerQty(workerCount); }

qzRC_SchedulerThread::~qzRC_SchedulerThread() {
  stop();
  for (qzRC_WorkingThread* worker : mWorkers) {
    worker->waitThread(qzThread::kInfinite);
    delete worker;
  }
  mWorkers.clear();
  waitThread(qzThread::kInfinite);
  clearRequests();
}

void qzRC_SchedulerThread::setWorkerQty(unsigned count) {
  count = std::max(count, 1u);
  const qzRC_WorkingThread::SharedState shared{&mWorkerMutex, &mWorkerCondition, &mWorkersStop,
                                                &mWorkersRunning, &mWorkerWakeCount};
  while (mWorkers.size() < count) {
    auto* worker = new qzRC_WorkingThread(this, shared);
    mWorkers.push_back(worker);
    worker->startThread("qzRC_WorkingThread");
  }
}

void qzRC_SchedulerThread::setResourceRequestClients(const std::vector<qzResourceRequestClientInterface*>& clients) {
  if (isRunning()) return;
  mClients = clients;
  mPickPosition = 0;
}

void qzRC_SchedulerThread::setMaxThreadMemory(std::uint64_t bytes) {
  mMemoryMutex.lock();
  mMaxThreadMemory = std::int64_t(bytes) < 1 ? 1 : bytes;
  mMemoryMutex.unlock();
}

void qzRC_SchedulerThread::getThreadMemoryInfo(std::uint64_t& current, std::uint64_t& max) {
  mMemoryMutex.lock();
  current = mCurrentThreadMemory;
  max = mMaxThreadMemory;
  mMemoryMutex.unlock();
}

void qzRC_SchedulerThread::getRequestCount(std::uint64_t& pending, std::uint64_t& working, std::uint64_t& finalize,
                                           std::uint64_t& directFinalize, std::uint64_t& deferred,
                                           bool& building) const {
  pending = mPendingCount.load();
  working = mWorkingCount.load();
  finalize = mFinalizeCount.load();
  directFinalize = mDirectFinalizeCount.load();
  deferred = mDeferredCount.load();
  building = mBuilding.load();
}

void qzRC_SchedulerThread::notifyScheduler() {
  mSchedulerMutex.lock();
  mSchedulerCondition.wakeAll();
  mWakePending = true;
  mSchedulerMutex.unlock();
}

void qzRC_SchedulerThread::pause() {
  mWorkerMutex.lock();
  mWorkersRunning = false;
  mWorkerMutex.unlock();
  mSchedulerMutex.lock();
  mSchedulerRunning = false;
  mSchedulerMutex.unlock();
  for (;;) {
    mSchedulerMutex.lock();
    const bool schedulerIdle = mSchedulerIdle;
    mSchedulerMutex.unlock();
    mWorkerMutex.lock();
    const bool workersIdle =
        std::all_of(mWorkers.begin(), mWorkers.end(), [](const qzRC_WorkingThread* w) { return w->isIdle(); });
    mWorkerMutex.unlock();
    if (schedulerIdle && workersIdle) return;
    qzThread::msleep(10);
  }
}

void qzRC_SchedulerThread::resume() {
  mSchedulerMutex.lock();
  mSchedulerRunning = true;
  mSchedulerCondition.wakeAll();
  mSchedulerMutex.unlock();
  mWorkerMutex.lock();
  mWorkersRunning = true;
  ++mWorkerWakeCount;
  mWorkerCondition.wakeAll();
  mWorkerMutex.unlock();
}

void qzRC_SchedulerThread::stop() {
  mSchedulerMutex.lock();
  mSchedulerStop = true;
  mSchedulerCondition.wakeAll();
  mSchedulerMutex.unlock();
  mWorkerMutex.lock();
  mWorkersStop = true;
  ++mWorkerWakeCount;
  mWorkerCondition.wakeAll();
  mWorkerMutex.unlock();
}

void qzRC_SchedulerThread::flushRequests() {
  pause();
  clearRequests();
  for (qzRC_WorkingThread* worker : mWorkers) worker->clearContext();
}

void qzRC_SchedulerThread::mainthread_onEngineUpdate(qzEngineInterface* engine) {
  for (qzResourceRequestClientInterface* client : mClients) client->mainthread_onEngineUpdate(engine);
}

void qzRC_SchedulerThread::mainthread_retrieveData(qzEngineInterface* engine) {
  bool any = false;
  for (qzResourceRequestClientInterface* client : mClients)
    if (client->mainthread_retrieveData(engine)) any = true;
  if (any) notifyScheduler();
}

void qzRC_SchedulerThread::debugFlushAllFinalize() { mFlushAllFinalize = true; }

void qzRC_SchedulerThread::debugSetBlockFinalize(bool block) { mBlockFinalize = block; }

void qzRC_SchedulerThread::setFinalizeClock(qzRC_FinalizeClock* clock) { mFinalizeClock = clock; }

// ---------------------------------------------------------------- memory

namespace {

// A request larger than the whole budget still runs when nothing is counted.
bool fitsBudget(std::uint64_t bytes, std::uint64_t current, std::uint64_t max) {
  return bytes == 0 || current == 0 || (current < max && bytes < max - current);
}

} // namespace

bool qzRC_SchedulerThread::testAndAddCurrentMemoryCounter(std::uint64_t bytes) {
  if (bytes == 0) return true;
  mMemoryMutex.lock();
  const bool fits = fitsBudget(bytes, mCurrentThreadMemory, mMaxThreadMemory);
  if (fits) mCurrentThreadMemory += bytes;
  mMemoryMutex.unlock();
  return fits;
}

void qzRC_SchedulerThread::decrementCurrentMemoryCounter(std::uint64_t bytes) {
  if (bytes == 0) return;
  mMemoryMutex.lock();
  assert(bytes <= mCurrentThreadMemory);
  mCurrentThreadMemory -= std::min(bytes, mCurrentThreadMemory);
  mMemoryMutex.unlock();
}

void qzRC_SchedulerThread::releaseRequestMemory(qzRequestInterface* request) {
  decrementCurrentMemoryCounter(request->mCountedMemory);
  request->mCountedMemory = 0;
}

// ---------------------------------------------------------------- scheduler thread

void qzRC_SchedulerThread::wakeWorkers() {
  mWorkerMutex.lock();
  ++mWorkerWakeCount;
  mWorkerCondition.wakeAll();
  mWorkerMutex.unlock();
}

void qzRC_SchedulerThread::run() {
  mSchedulerMutex.lock();
  mSchedulerIdle = true;
  for (;;) {
    while (!mSchedulerStop && !(mSchedulerRunning && mWakePending))
      mSchedulerCondition.wait(&mSchedulerMutex);
    if (mSchedulerStop) break;
    mWakePending = false;
    mSchedulerIdle = false;
    mSchedulerMutex.unlock();

    tRequestList newRequests;
    bool needUpdate = false;
    buildRequests(newRequests, needUpdate);
    if (needUpdate || !newRequests.empty()) queueNewRequests(newRequests);
    wakeWorkers();

    mSchedulerMutex.lock();
    mSchedulerIdle = true;
  }
  mSchedulerIdle = true;
  mSchedulerMutex.unlock();
}

void qzRC_SchedulerThread::queueNewRequests(tRequestList& newRequests) {
  mPendingList.lock();
  mDirectFinalizeList.lock();
  bool toPending = false, toDirect = false;
  if (mPendingList.empty()) mPendingFloor = ~std::uint64_t(0);
  // The list nodes of newList move into the lists as they are.
  while (!newRequests.empty()) {
    const tRequestList::iterator node = newRequests.begin();
    qzRequestInterface* request = *node;
    if (request->getSchedulingPolicy().getExecutionPolicy() == qzRequestInterface::EP_IMMEDIATE) {
      mDirectFinalizeList.spliceBack(newRequests, node);
      toDirect = true;
    } else {
      mPendingList.spliceBack(newRequests, node);
      mPendingFloor = std::min(mPendingFloor, request->getSchedulingPolicy().getThreadingPolicy() ==
                                                      qzRequestInterface::TP_WORKING_THREAD
                                                  ? request->getThreadCPUMemoryAllocation()
                                                  : 0);
      toPending = true;
    }
  }
  if (toDirect) {
    mDirectFinalizeList.sort();
    mDirectFinalizePending = true;
  }
  if (toPending) mPendingList.sort();
  mDirectFinalizeList.unlock();
  mPendingList.unlock();
  newRequests.clear();
  if (toDirect || toPending) recordCounts();
}

template <class List> void qzRC_SchedulerThread::mergeWith(List& list, int kind, std::vector<Merge>& slice) {
  list.lock();
  // Most new requests meet an empty list, or no queued one of their id.
  if (!list.empty())
    for (Merge& merge : slice)
      if (!merge.decided) merge.decided = mergeLocked(list, kind, *merge.position, merge.decision);
  list.unlock();
}

template <class List>
bool qzRC_SchedulerThread::mergeLocked(List& list, int kind, qzRequestInterface* request,
                                       qzRequestInterface::RequestCompareType& decision) {
  bool decided = false;
  if (const auto* found = list.findById(request->getID())) {
    // A copy: removing a queued request changes the index.
    const std::vector<typename List::iterator> positions = *found;
    for (const auto& position : positions) {
      qzRequestInterface* queued = *position;
      const qzRequestInterface::RequestCompareType verdict = request->compare(*queued);
      if (verdict == qzRequestInterface::RCT_CANCEL_BOTH || verdict == qzRequestInterface::RCT_REPLACE) {
        list.erase(position);
        if (kind == 1) {
          // Executing: its worker deletes it once execute returns.
          mHighestWorkingStale = true;
          queued->mWithdrawn = true;
          queued->cancelRequest();
          releaseRequestMemory(queued);
        } else {
          queued->onFinished(true);
          releaseRequestMemory(queued);
          delete queued;
        }
        decision = verdict;
        decided = true;
        break;
      }
      if (verdict == qzRequestInterface::RCT_DUPLICATE) {
        decision = verdict;
        decided = true;
        break;
      }
    }
  }
  return decided;
}

void qzRC_SchedulerThread::buildRequests(tRequestList& newRequests, bool& needUpdate) {
  bool anyUpdate = false;
  for (qzResourceRequestClientInterface* client : mClients) {
    bool needBuild = false, clientUpdate = false;
    client->schedulingthread_getClientStatus(needBuild, clientUpdate);
    if (needBuild) client->schedulingthread_buildRequests(newRequests);
    if (clientUpdate) anyUpdate = true;
  }

  mPendingList.lock();
  if (anyUpdate) {
    for (qzRequestInterface* request : mPendingList.getList())
      if (request->getEmitter()) request->getEmitter()->schedulingthread_updateRequest(request);
    // An update may change what a request needs or where it runs.
    mPendingFloor = 0;
    needUpdate = true;
  }
  mBuilding = !newRequests.empty();
  mPendingList.unlock();

  // A slice of new requests at a time goes through the lists in their
  // order, each list locked once for the slice instead of once per request.
  // Every request still meets the lists in that order and each list meets
  // the requests in theirs, so the decisions are those of one request at a
  // time; a list is held for no more than a slice.
  std::vector<Merge> slice;
  for (auto it = newRequests.begin(); it != newRequests.end();) {
    slice.clear();
    for (; it != newRequests.end() && slice.size() < kMergeSlice; ++it) slice.push_back({it});
    mergeWith(mPendingList, 0, slice);
    mergeWith(mWorkingList, 1, slice);
    mergeWith(mFinalizeList, 2, slice);
    mergeWith(mDirectFinalizeList, 2, slice);
    mergeWith(mDeferredList, 2, slice);
    for (const Merge& merge : slice) {
      if (merge.decided && (merge.decision == qzRequestInterface::RCT_CANCEL_BOTH ||
                            merge.decision == qzRequestInterface::RCT_DUPLICATE)) {
        qzRequestInterface* request = *merge.position;
        request->onFinished(true);
        delete request;
        newRequests.erase(merge.position);
      }
    }
  }

  mPendingList.lock();
  mBuilding = false;
  mPendingList.unlock();
  recordCounts();
}

void qzRC_SchedulerThread::recordCounts() {
  mPendingList.lock();
  mPendingCount = mPendingList.count();
  mPendingList.unlock();
  mWorkingList.lock();
  mWorkingCount = mWorkingList.count();
  mWorkingList.unlock();
  mFinalizeList.lock();
  mFinalizeCount = mFinalizeList.count();
  mFinalizeList.unlock();
  mDirectFinalizeList.lock();
  mDirectFinalizeCount = mDirectFinalizeList.count();
  mDirectFinalizeList.unlock();
  mDeferredList.lock();
  mDeferredCount = mDeferredList.count();
  mDeferredList.unlock();
}

// ---------------------------------------------------------------- workers

void qzRC_SchedulerThread::nextRequests(qzMutex& workerMutex, bool& idle, std::vector<qzRequestInterface*>& batch,
                                        std::size_t most) {
  assert(batch.empty() && most > 0);
  // Busy while the worker mutex is let go: a pause must not take this
  // worker for idle while it may still take requests.
  idle = false;
  workerMutex.unlock();
  mPendingList.lock();
  if (mPendingList.empty()) {
    mPendingList.unlock();
    workerMutex.lock();
    idle = true;
    return;
  }
  most = std::min(most, 1 + mPendingList.count() / kPendingPerBatchedRequest);

  // The walk compares sizes with the budget as it was when it began and
  // counts what it takes once at its end, so the memory lock is taken twice
  // per call, not once per request. While the pending list is locked no
  // other request can be counted, and what the main thread gives back
  // meanwhile can only make more fit: a request that fits that view fits,
  // and one that does not is met again by the next call.
  std::uint64_t current = 0, max = 0;
  getThreadMemoryInfo(current, max);
  const std::uint64_t counted = current;
  // Once nothing pending can fit, the rest of the walk would find nothing.
  const auto nothingFits = [&] {
    return mPendingFloor != 0 && current != 0 && (current >= max || max - current <= mPendingFloor);
  };
  tRequestList collected;
  // Taken requests stay in the pending list until the walk ends, then move
  // to the working list as they are (list and index nodes with them).
  std::vector<tPendingList::iterator> taken;
  bool blocked = false;
  bool sawAll = true;
  std::int32_t blockedLevel = 0;
  std::uint64_t floor = ~std::uint64_t(0);
  for (auto it = mPendingList.begin(); it != mPendingList.end();) {
    qzRequestInterface* request = *it;
    if (request->getSchedulingPolicy().getThreadingPolicy() != qzRequestInterface::TP_WORKING_THREAD) {
      it = mPendingList.erase(it);
      collected.push_back(request);
      continue;
    }
    const qzRequestInterface::RequestPriority& priority = request->getRequestPriority();
    if (blocked && (priority.mLevel != blockedLevel || nothingFits())) {
      sawAll = false;
      break;
    }
    const std::uint64_t bytes = request->getThreadCPUMemoryAllocation();
    if (fitsBudget(bytes, current, max)) {
      request->mCountedMemory = bytes;
      current += bytes;
      taken.push_back(it++);
      batch.push_back(request);
      if (batch.size() == most) {
        sawAll = false;
        break;
      }
      continue;
    }
    if (!blocked) {
      // The highest priority executing once this batch runs too.
      mWorkingList.lock();
      qzRequestInterface::RequestPriority highest = mHighestWorkingPriority;
      mWorkingList.unlock();
      for (const qzRequestInterface* taken : batch)
        if (taken->getRequestPriority() > highest) highest = taken->getRequestPriority();
      // Nothing smaller may overtake a request that outranks all running work.
      if (priority > highest) {
        sawAll = false;
        break;
      }
      blocked = true;
      blockedLevel = priority.mLevel;
    }
    floor = std::min(floor, bytes);
    ++it;
  }
  // A walk to the end saw every request left: the worker requests that
  // did not fit.
  if (sawAll) mPendingFloor = floor;

  if (!batch.empty()) {
    // Counted and filed as executing before the pending list is let go, so
    // that the next walk sees their memory and a build pass finds them.
    mMemoryMutex.lock();
    mCurrentThreadMemory += current - counted;
    mMemoryMutex.unlock();
    mWorkingList.lock();
    for (const tPendingList::iterator& position : taken) {
      noteWorkingPriority((*position)->getRequestPriority());
      mPendingList.transferBack(position, mWorkingList);
    }
    mWorkingList.unlock();
  }

  if (!collected.empty()) {
    mFinalizeList.lock();
    mDeferredList.lock();
    mPendingList.unlock();
    for (qzRequestInterface* request : collected) {
      if (request->getSchedulingPolicy().getExecutionPolicy() == qzRequestInterface::EP_DEFERRED)
        mDeferredList.pushBack(request);
      else
        mFinalizeList.pushBack(request);
    }
    mDeferredList.unlock();
    mFinalizeList.unlock();
  } else {
    mPendingList.unlock();
  }

  if (batch.empty()) {
    workerMutex.lock();
    idle = true;
  }
}

void qzRC_SchedulerThread::noteWorkingPriority(const qzRequestInterface::RequestPriority& priority) {
  if (priority > mHighestWorkingPriority) {
    mHighestWorkingPriority = priority;
    mHighestWorkingCount = 1;
  } else if (priority == mHighestWorkingPriority) {
    ++mHighestWorkingCount;
  }
}

void qzRC_SchedulerThread::recomputeHighestWorking() {
  mHighestWorkingPriority.clearPriority(qzRequestInterface::RequestPriority::PP_LOWEST);
  mHighestWorkingCount = 0;
  for (const qzRequestInterface* other : mWorkingList.getList()) noteWorkingPriority(other->getRequestPriority());
  mHighestWorkingStale = false;
}

qzRequestInterface* qzRC_SchedulerThread::nextRequest(qzMutex& workerMutex, bool& idle) {
  std::vector<qzRequestInterface*> batch;
  nextRequests(workerMutex, idle, batch, 1);
  return batch.empty() ? nullptr : batch.front();
}

void qzRC_SchedulerThread::executeRequests(const std::vector<qzRequestInterface*>& batch,
                                           qzRC_WorkingThreadContext* context) {
  // A request withdrawn before its turn gave its memory back already: reading
  // it now would hold memory beyond the budget for data nobody wants.
  for (qzRequestInterface* request : batch)
    if (!request->mWithdrawn) request->execute(context);
}

void qzRC_SchedulerThread::onRequestFinished(qzRequestInterface* request) {
  std::vector<qzRequestInterface*> batch{request};
  onRequestsFinished(batch);
}

void qzRC_SchedulerThread::onRequestsFinished(std::vector<qzRequestInterface*>& batch) {
  std::vector<qzRequestInterface*> cancelled;
  std::vector<tPendingList::iterator> positions;
  positions.reserve(batch.size());
  bool toDirect = false, toFinalize = false, toDeferred = false;
  mWorkingList.lock();
  // The highest priority moves only when the last request that held it
  // finished.
  bool recompute = mHighestWorkingStale;
  for (qzRequestInterface*& request : batch) {
    tPendingList::iterator position;
    if (!mWorkingList.find(request, position)) {
      // A build pass cancelled it while it executed; its memory went back then.
      cancelled.push_back(request);
      request = nullptr;
      continue;
    }
    positions.push_back(position);
    const qzRequestInterface::RequestPriority& priority = request->getRequestPriority();
    if (!recompute && !(mHighestWorkingPriority > priority)) {
      if (priority == mHighestWorkingPriority && mHighestWorkingCount > 1)
        --mHighestWorkingCount;
      else
        recompute = true;
    }
    switch (request->getSchedulingPolicy().getExecutionPolicy()) {
    case qzRequestInterface::EP_IMMEDIATE: toDirect = true; break;
    case qzRequestInterface::EP_DEFERRED: toDeferred = true; break;
    default: toFinalize = true; break;
    }
  }
  // Each target list is locked before the requests leave the working list,
  // so that a build pass walking the lists in order always finds a request
  // in one; in the order the main thread takes them.
  if (toDirect) mDirectFinalizeList.lock();
  if (toFinalize) mFinalizeList.lock();
  if (toDeferred) mDeferredList.lock();
  for (const tPendingList::iterator& position : positions) {
    switch ((*position)->getSchedulingPolicy().getExecutionPolicy()) {
    case qzRequestInterface::EP_IMMEDIATE: mWorkingList.transferBack(position, mDirectFinalizeList); break;
    case qzRequestInterface::EP_DEFERRED: mWorkingList.transferBack(position, mDeferredList); break;
    default: mWorkingList.transferBack(position, mFinalizeList); break;
    }
  }
  if (recompute) recomputeHighestWorking();
  mWorkingList.unlock();
  if (toDirect) mDirectFinalizePending = true;
  if (toDeferred) mDeferredList.unlock();
  if (toFinalize) mFinalizeList.unlock();
  if (toDirect) mDirectFinalizeList.unlock();
  batch.clear();
  for (qzRequestInterface* request : cancelled) {
    request->onFinished(true);
    delete request;
  }
}

// ---------------------------------------------------------------- main thread

void qzRC_SchedulerThread::finalizeRequests(qzEngineInterface* engine, unsigned budgetMs) {
  if (mBlockFinalize && !mFlushAllFinalize) return;
  std::int64_t budget = budgetMs;
  if (mFlushAllFinalize) {
    mFlushAllFinalize = false;
    budget = kFlushAllBudgetMs;
  }

  double startMs = 0.0;
  if (mFinalizeClock)
    startMs = mFinalizeClock->nowMs();
  else
    mFinalizeTimer.start();
  auto remaining = [&]() -> std::int64_t {
    const double elapsed = mFinalizeClock ? mFinalizeClock->nowMs() - startMs
                                          : mFinalizeTimer.getElapsedTimeInMilliSec();
    return budget - std::int64_t(std::floor(elapsed));
  };
  auto lockTime = [&]() -> std::uint32_t {
    const std::int64_t left = remaining();
    return left <= 0 ? 0u : std::uint32_t(std::min<std::int64_t>(left, kFlushAllBudgetMs));
  };

  bool directLocked = false;
  bool attempted = false;
  bool finalizedAny = false;
  for (;;) {
    if (mToFinalize.empty() && mDirectFinalizePending) {
      if (!directLocked) {
        if (!mDirectFinalizeList.tryLock(lockTime())) break;
        directLocked = true;
      }
      if (!mDirectFinalizeList.empty()) {
        mToFinalize.push_back(*mDirectFinalizeList.begin());
        mDirectFinalizeList.erase(mDirectFinalizeList.begin());
      }
      if (mDirectFinalizeList.empty()) mDirectFinalizePending = false;
    }
    if (mToFinalize.empty()) {
      if (!mFinalizeList.tryLock(lockTime())) break;
      if (!mDeferredList.tryLock(lockTime())) {
        mFinalizeList.unlock();
        break;
      }
      for (std::size_t asked = 0; asked < mClients.size() && mToFinalize.empty(); ++asked) {
        if (mPickPosition >= mClients.size()) mPickPosition = 0;
        mClients[mPickPosition]->schedulingthread_pickRequests(mToFinalize, mFinalizeList, mDeferredList);
        mPickPosition = (mPickPosition + 1) % mClients.size();
      }
      mDeferredList.unlock();
      mFinalizeList.unlock();
      if (mToFinalize.empty()) break;
    }
    if (attempted && remaining() < 1) break;
    attempted = true;
    qzRequestInterface* request = mToFinalize.front();
    if (request->finalizeRequest(engine)) {
      request->onFinished(false);
      releaseRequestMemory(request);
      mToFinalize.pop_front();
      delete request;
      finalizedAny = true;
    }
  }
  if (directLocked) mDirectFinalizeList.unlock();
  if (finalizedAny) {
    notifyScheduler();
    // The memory given back may let waiting workers go on: they need not
    // wait for the scheduler thread's next pass.
    wakeWorkers();
  }
}

// ---------------------------------------------------------------- clearing

template <class List> void qzRC_SchedulerThread::deleteAll(List& list) {
  list.lock();
  for (qzRequestInterface* request : list.getList()) {
    releaseRequestMemory(request);
    delete request;
  }
  list.clear();
  list.unlock();
}

void qzRC_SchedulerThread::clearRequests() {
  // The budget held by the deleted requests goes back with them, or the
  // loader would start again with memory that nothing holds.
  mWorkingList.lock();
  mHighestWorkingPriority.clearPriority(qzRequestInterface::RequestPriority::PP_LOWEST);
  mHighestWorkingCount = 0;
  mHighestWorkingStale = false;
  mWorkingList.unlock();
  deleteAll(mWorkingList);
  deleteAll(mFinalizeList);
  deleteAll(mDeferredList);
  deleteAll(mPendingList);
  deleteAll(mDirectFinalizeList);
  mDirectFinalizePending = false;
  // Picked but not yet finalized: they point at their clients, which a
  // controller deletes once it has flushed.
  for (qzRequestInterface* request : mToFinalize) {
    releaseRequestMemory(request);
    delete request;
  }
  mToFinalize.clear();
}

} // namespace qz
