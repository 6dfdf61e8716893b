#include <qzSystem/qzWorkThread.h>

#include <qzSystem/qzJob.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

namespace qz {

qzWorkThread::qzWorkThread()
    : mCondition(std::make_unique<qzWaitCondition>()), mQueueMutex(std::make_unique<qzMutex>()),
      mJobMutex(std::make_unique<qzMutex>()), mMustStop(false), mIdle(true) {}

qzWorkThread::~qzWorkThread() = default;

void qzWorkThread::addJob(qzJob* job) { mQueue.push_back(job); }

void qzWorkThread::beginWake() { mQueueMutex->lock(); }

void qzWorkThread::lock() { mQueueMutex->lock(); }

void qzWorkThread::endWake() {
  // The worker holds the job mutex for a whole job: taking it here waits
  // for the job in progress.
  mJobMutex->lock();
  mJobMutex->unlock();
  mIdle = false;
  mQueueMutex->unlock();
  mCondition->wakeAll();
}

void qzWorkThread::unlock() { mQueueMutex->unlock(); }

void qzWorkThread::clearJobs() {
  for (qzJob* job : mQueue) job->onDelete();
  mQueue.clear();
}

void qzWorkThread::stop() {
  mQueueMutex->lock();
  mMustStop = true;
  mQueueMutex->unlock();
  mCondition->wakeAll();
  waitThread(kInfinite);
}

// Both flags are atomic so that processJob may read and set them while a
// producer holds the queue lock in endWake, waiting for that very job.
bool qzWorkThread::mustStop() const { return mMustStop; }

void qzWorkThread::setIdle(bool idle) { mIdle = idle; }

void qzWorkThread::run() {
  if (mustStop()) return;
  for (;;) {
    mQueueMutex->lock();
    // Loop on the predicate: a wake may come while the thread is busy, and
    // a wait may end without one.
    while ((mQueue.empty() || mIdle) && !mMustStop) {
      mIdle = true;
      mCondition->wait(mQueueMutex.get(), qzWaitCondition::kInfinite);
    }
    if (mMustStop) {
      mQueueMutex->unlock();
      return;
    }
    qzJob* job = mQueue.front();
    mQueue.pop_front();
    // The job mutex is taken before the queue is released, so that an
    // endWake coming in between waits for this job too.
    mJobMutex->lock();
    mQueueMutex->unlock();
    processJob(job);
    mJobMutex->unlock();
  }
}

} // namespace qz
