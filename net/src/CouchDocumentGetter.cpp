/*
 * Fetches CouchDB documents by id on worker threads and hands them to a callback. The id queue and
 * its counters are shared under mMutex, and GetterOps starts, waits for and stops the workers.
 */
#include "GetterOps.h"

#include <HttpKit/CouchDocumentGetter.h>
#include <HttpKit/CouchDocumentGetterWorker.h>

namespace qz::couch {

// Only the address of server is kept, so it must outlive the getter. A batchSize of 0 becomes 1,
// as workers would otherwise take no ids.
MultiThreadedDocumentGetter::MultiThreadedDocumentGetter(
    const CouchConnectionParameters& server, const std::string& db, tDocumentCallback callback,
    void* userData, tThreadDataCallback createThreadData, tThreadDataCallback deleteThreadData,
    unsigned int threads, unsigned int batchSize, DocContent content)
    : mDbName(db), mServer(&server), mCondition(std::make_unique<qzWaitCondition>()),
      mMutex(std::make_unique<qzMutex>()), mCallback(callback), mUserData(userData),
      mCreateThreadData(createThreadData), mDeleteThreadData(deleteThreadData),
      mBatchSize(std::max(batchSize, 1u)), mContent(content) {
  http::impl::GetterOps::Start<MultiThreadedDocumentGetterWorker>(*this, threads);
}

MultiThreadedDocumentGetter::~MultiThreadedDocumentGetter() { http::impl::GetterOps::Stop(*this); }

bool MultiThreadedDocumentGetter::setCallback(tDocumentCallback callback, void* userData) {
  return http::impl::GetterOps::SetCallback(*this, callback, userData);
}

// The caller must hold mMutex. Pending ids leave mQueuedCount before mPending is cleared: with 10
// queued, 4 done and 3 pending it drops to 7, which mDoneCount reaches once the 3 ids in flight
// finish.
void MultiThreadedDocumentGetter::cancelLocked() {
  mQueuedCount -= mPending.size();
  mCancelled = true;
  mPending.clear();
  mCondition->wakeAll();
}

void MultiThreadedDocumentGetter::cancel() {
  mMutex->lock();
  cancelLocked();
  mMutex->unlock();
}

bool MultiThreadedDocumentGetter::waitUntilAllJobsAreDone(const bool* cancel) {
  return http::impl::GetterOps::Wait(*this, cancel, [] {});
}

} // namespace qz::couch
