/*
 * Hands prepared _bulk_docs bodies to a group of worker threads through a single pending slot,
 * mPendingBody, guarded by mMutex. sendBatch fills the slot and wakes a worker through
 * mWorkCondition; sendBatch and waitForEnd then wait on mSpaceCondition, which a worker wakes when
 * it empties the slot and again when its post ends.
 */
#include <HttpKit/CouchDocumentUploader.h>
#include <HttpKit/CouchDocumentUploaderWorker.h>
#include <qzSystem/qzCancelFlag.h>

#include <algorithm>

namespace qz::couch {

namespace {
bool IsSet(const bool* flag) { return qz::qzCancelFlag::IsRaised(flag); }
} // namespace

MultiThreadedDocumentUploader::MultiThreadedDocumentUploader(
    const CouchConnectionParameters& server, const std::string& db, unsigned int threads)
    : mDbName(db), mServer(&server), mWorkCondition(std::make_unique<qzWaitCondition>()),
      mSpaceCondition(std::make_unique<qzWaitCondition>()), mMutex(std::make_unique<qzMutex>()) {
  for (unsigned int i = 0; i < std::max(threads, 1u); ++i) {
    mWorkers.push_back(std::make_unique<MultiThreadedDocumentUploaderWorker>(this));
    mWorkers.back()->startThread();
  }
}

MultiThreadedDocumentUploader::~MultiThreadedDocumentUploader() {
  for (auto& worker : mWorkers) {
    mMutex->lock();
    worker->mStop = true;
    // The condition is shared by the workers, so waking just one could reach a worker other than
    // the one told to stop.
    mWorkCondition->wakeAll();
    mMutex->unlock();
    worker->waitThread(qzThread::kInfinite);
    worker.reset();
  }
}

bool MultiThreadedDocumentUploader::sendBatch(std::string& body) {
  mMutex->lock();
  while (!mPendingBody.empty() && !mError) mSpaceCondition->wait(mMutex.get());
  const bool ok = !mError;
  if (ok) {
    mPendingBody.swap(body);
    // On success the caller gets its string back empty; after an error it keeps its content.
    body.clear();
    mWorkCondition->wakeOne();
  }
  mMutex->unlock();
  return ok;
}

bool MultiThreadedDocumentUploader::waitForEnd(const bool* cancel) {
  mMutex->lock();
  for (;;) {
    if (IsSet(cancel)) mPendingBody.clear();
    const bool busy = std::any_of(mWorkers.begin(), mWorkers.end(),
                                  [](const auto& worker) { return worker->mBusy; });
    // A worker empties the slot and sets mBusy under one lock, so a batch is never missed between
    // the two tests.
    if (mPendingBody.empty() && !busy) break;
    mSpaceCondition->wait(mMutex.get(), 250);
  }
  const bool ok = !mError && !mRejected;
  mMutex->unlock();
  return ok;
}

} // namespace qz::couch
