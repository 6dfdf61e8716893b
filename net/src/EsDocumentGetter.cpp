/*
 * Starts, cancels and awaits a group of workers that fetch documents by id. The queue, the
 * counters and the callback live in the getter and are guarded by mMutex; workers and waiters
 * share one condition.
 */
#include "GetterOps.h"

#include <HttpKit/EsDocumentGetter.h>
#include <HttpKit/EsDocumentGetterWorker.h>

#include <algorithm>

namespace qz::elasticsearch {

// Keeps the address of the server parameters, so they must outlive the getter. A batch size of 0
// becomes 1.
MultiThreadedDocumentGetter::MultiThreadedDocumentGetter(
    const ESConnectionParameters& server, tDocumentCallback callback, void* userData,
    tThreadDataCallback createThreadData, tThreadDataCallback deleteThreadData,
    unsigned int threads, unsigned int batchSize, const qzVariant& sourceFilter)
    : mServer(&server), mCondition(std::make_unique<qzWaitCondition>()),
      mMutex(std::make_unique<qzMutex>()), mCallback(callback), mUserData(userData),
      mCreateThreadData(createThreadData), mDeleteThreadData(deleteThreadData),
      mBatchSize(std::max(batchSize, 1u)), mSourceFilter(sourceFilter) {
  http::impl::GetterOps::Start<MultiThreadedDocumentGetterWorker>(*this, threads);
}

MultiThreadedDocumentGetter::~MultiThreadedDocumentGetter() { http::impl::GetterOps::Stop(*this); }

bool MultiThreadedDocumentGetter::setCallback(tDocumentCallback callback, void* userData) {
  return http::impl::GetterOps::SetCallback(*this, callback, userData);
}

void MultiThreadedDocumentGetter::cancel() {
  mMutex->lock();
  // Dropped ids leave the count before the queue is emptied: with 100 queued, 30 done and 50
  // pending, 50 remain and the 20 in flight complete it.
  mQueuedCount -= mPending.size();
  mCancelled = true;
  mPending.clear();
  mCondition->wakeAll();
  mMutex->unlock();
}

bool MultiThreadedDocumentGetter::waitUntilAllJobsAreDone(const bool* cancel,
                                                          std::uint64_t* bytes) {
  return http::impl::GetterOps::Wait(*this, cancel, [&] {
    if (bytes != nullptr && mReceivedBytes != 0) *bytes = mReceivedBytes;
  });
}

} // namespace qz::elasticsearch
