/*
 * Keeps the registry of rivers, one per source database, and the worker threads that serve them.
 * Callers add, restart, remove and look up rivers under one mutex, mostly by setting flags on a
 * river's context, and a shared wait condition wakes the workers. A river's context owns its
 * destination adapter and listens for notifications on the source connection. Teardown runs in a
 * fixed order: workers leave first, then contexts go.
 */
#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include "DocStoreRiverContext.h"
#include "DocStoreRiverWorker.h"

#include <qzSystem/qzMutexLocker.h>

#include <algorithm>
#include <chrono>

namespace kv::proxy {
namespace {

constexpr int kMaxWorkers = 32;
constexpr std::uint32_t kRemovalWaitMs = 250;
constexpr const char* kChannel = "DocStore";

// Monotonic time, so a change of the system's wall clock cannot stretch or shorten a measured
// interval.
class SteadyClock : public impl::RiverClock {
public:
  std::int64_t nowMs() const override {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

} // namespace

const impl::RiverClock& impl::SteadyRiverClock() {
  static const SteadyClock clock;
  return clock;
}

// ---- adapter interface

DocStoreRiver::DstAdapter::AdapterDataInterface::~AdapterDataInterface() = default;
DocStoreRiver::DstAdapter::~DstAdapter() = default;

bool DocStoreRiver::DstAdapter::isStopRequested(const bool& stop) {
  // The flag is a plain bool that another thread may set, so an ordinary read could be kept in a
  // register throughout a loop. The atomic load fetches it afresh each time.
  return __atomic_load_n(&stop, __ATOMIC_ACQUIRE);
}

// ---- river context

DocStoreRiver::RiverContext::RiverContext(const qz::pg::qzPostgreConnectionParameters& src,
                                          const impl::RiverClock& clock)
    : mSrcParameters(src) {
  mLastFetchTimer.snap(clock);
  // The callback gets `this` as a raw pointer, so the context must stay at one address and
  // unregister before it dies.
  mConnection.registerNotifyCallback(kChannel, &RiverContext::OnNotify, this);
}

DocStoreRiver::RiverContext::~RiverContext() {
  mConnection.unregisterNotifyCallback(kChannel, &RiverContext::OnNotify);
}

void DocStoreRiver::RiverContext::OnNotify(const std::string& channel, const std::string& payload,
                                           void* self) {
  if (channel != kChannel) return;
  auto* river = static_cast<RiverContext*>(self);
  // A "Cleanup" payload counts as an ordinary notification too; any other payload only sets
  // mNotified.
  if (payload == "Cleanup") river->mCleanupRequested = true;
  river->mNotified = true;
}

// ---- registry

DocStoreRiver::DocStoreRiver(int nbWorkers, int batchSize, bool verbose)
    : mBatchSize(std::max(batchSize, 1)), mConnectionPool("DocStoreRiver"), mVerbose(verbose),
      mClock(&impl::SteadyRiverClock()) {
  // Zero or negative counts give one worker, and 100 gives 32. Threads start in the body, once
  // every member they reach through the registry is constructed.
  const int count = std::clamp(nbWorkers, 1, kMaxWorkers);
  for (int i = 0; i < count; ++i) {
    mWorkers.push_back(std::make_unique<Worker>(*this));
    mWorkers.back()->startThread();
  }
}

DocStoreRiver::~DocStoreRiver() {
  {
    // The block ends before the workers are destroyed, so that one still needing the mutex to
    // finish can get it.
    qz::qzMutexLocker lock(mMutex);
    mStopRequested = true;
    mWaitCondition.wakeAll();
  }
  while (!mWorkers.empty()) mWorkers.pop_front();
  // The order list holds iterators into mRivers, so it is emptied first.
  mRiverOrder.clear();
  mRivers.clear();
}

// Host h, port 5432 and database d give "h:5432/d". Parameters that differ in anything else, such
// as the user, name the same river.
std::string DocStoreRiver::ComputeRiverDescriptor(const qz::pg::qzPostgreConnectionParameters& src) {
  return src.mHost + ":" + std::to_string(src.mPort) + "/" + src.mDbName;
}

bool DocStoreRiver::addRiver(const qz::pg::qzPostgreConnectionParameters& src,
                             std::unique_ptr<DstAdapter>& adapter) {
  const std::string descriptor = ComputeRiverDescriptor(src);
  qz::qzMutexLocker lock(mMutex);
  auto context = std::make_shared<RiverContext>(src, *mClock);
  // Ownership moves here, before any check, so the caller's pointer is empty afterwards even when
  // the answer is false; a refused adapter is destroyed with its context.
  context->mAdapter = std::move(adapter);
  if (!context->mAdapter) return false;
  context->mNeedProcess = context->mAdapter->isNeedToProcessDocuments();
  context->mConnection.setParameters(src);
  // Both pointers must be set before onStartRiver, since the adapter's getters dereference them.
  // The parameters point into the context itself, which stays put on the heap.
  context->mAdapter->mPgConnectionPool = &mConnectionPool;
  context->mAdapter->mSrcPgParameters = &context->mSrcParameters;
  if (mRivers.count(descriptor) != 0) return false;

  // Lets the destination prepare itself; its answer is only acted on by the
  // first pass, which starts the river again.
  std::int64_t seq = 0;
  const bool stop = false;
  context->mAdapter->onStartRiver(seq, true, stop);

  auto inserted = mRivers.emplace(descriptor, RiverRecord{std::move(context), {}}).first;
  mRiverOrder.push_front(inserted);
  // Remembering the list position lets removeRiver unlink the river without a search.
  inserted->second.mOrder = mRiverOrder.begin();
  mWaitCondition.wakeAll();
  return true;
}

bool DocStoreRiver::isRiverRegistered(const qz::pg::qzPostgreConnectionParameters& src) {
  const std::string descriptor = ComputeRiverDescriptor(src);
  qz::qzMutexLocker lock(mMutex);
  return mRivers.count(descriptor) != 0;
}

bool DocStoreRiver::restartRiver(const qz::pg::qzPostgreConnectionParameters& src) {
  const std::string descriptor = ComputeRiverDescriptor(src);
  qz::qzMutexLocker lock(mMutex);
  const auto found = mRivers.find(descriptor);
  if (found == mRivers.end()) return false;
  // Only records the request; true means that the river exists, not that it has restarted.
  found->second.mContext->mRestartRequested = true;
  return true;
}

// Blocks until no worker is in any phase of the river. An adapter operation must not call it for
// its own river, because its phase bit would stay set and the wait would not end.
void DocStoreRiver::removeRiver(const qz::pg::qzPostgreConnectionParameters& src) {
  const std::string descriptor = ComputeRiverDescriptor(src);
  qz::qzMutexLocker lock(mMutex);
  const auto found = mRivers.find(descriptor);
  if (found == mRivers.end()) return;
  RiverContext& river = *found->second.mContext;
  river.mRemoved = true;
  mWaitCondition.wakeAll();
  // Workers hold a plain pointer to the context while any of their phase
  // bits is set; it may go only once they all left.
  while (river.mRunningPhases != 0) {
    mWaitCondition.wait(&mMutex, kRemovalWaitMs);
    river.mRemoved = true;
    mWaitCondition.wakeAll();
  }
  mConnectionPool.closeAndClearConnection(src);
  // The list position is read from the record, so this comes before the record is erased.
  mRiverOrder.erase(found->second.mOrder);
  mRivers.erase(found);
}

// The registry keeps ownership, and the lock is gone on return: the pointer is good only until the
// river is removed or the registry destroyed. Null for an unknown source.
DocStoreRiver::DstAdapter* DocStoreRiver::getDstAdapter(const qz::pg::qzPostgreConnectionParameters& src) {
  const std::string descriptor = ComputeRiverDescriptor(src);
  qz::qzMutexLocker lock(mMutex);
  const auto found = mRivers.find(descriptor);
  return found == mRivers.end() ? nullptr : found->second.mContext->mAdapter.get();
}

} // namespace kv::proxy
