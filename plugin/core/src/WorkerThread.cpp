#include <LumerisPlugin/WorkerThread.h>

#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzProgressNotifier.h>

#include <limits>

namespace kv::client {

WorkerThread::JobInterface::~JobInterface() = default;
WorkerThread::ResultInterface::~ResultInterface() = default;

WorkerThread::WorkerThread() : mProgressNotifier(std::make_unique<qz::qzProgressNotifier>()) {}

WorkerThread::~WorkerThread() { stopThread(); }

void WorkerThread::stopThread() {
  {
    qz::qzMutexLocker locker(mMutex);
    if (mStopped) return;
    mStopped = true;
  }
  clearJobs();
  {
    qz::qzMutexLocker locker(mMutex);
    mStopRequested = true;
    mCondition.wakeAll();
  }
  waitThread(std::numeric_limits<std::int32_t>::max());
}

void WorkerThread::addJob(std::unique_ptr<JobInterface> job) {
  qz::qzMutexLocker locker(mMutex);
  // A stopped worker runs nothing more: a thread started now would outlive
  // the join of the destructors.
  if (mStopped) return;
  mJobs.push_back(std::move(job));
  mProgressNotifier->enableJob();
  // The thread starts with the first job, once the subclass is whole: a
  // thread started by this constructor would call into the object while the
  // subclass's constructor is still setting it up.
  if (!mStarted) {
    mStarted = true;
    startThread("kv::client::WorkerThread");
  }
  mCondition.wakeAll();
}

std::unique_ptr<WorkerThread::ResultInterface> WorkerThread::takeResult() {
  qz::qzMutexLocker locker(mMutex);
  if (mResults.empty()) return nullptr;
  std::unique_ptr<ResultInterface> result = std::move(mResults.front());
  mResults.pop_front();
  return result;
}

void WorkerThread::getStatus(bool& busy, bool& hasResults) {
  qz::qzMutexLocker locker(mMutex);
  busy = !mJobs.empty() || !mIdle;
  hasResults = !mResults.empty();
}

bool WorkerThread::isIdle() {
  qz::qzMutexLocker locker(mMutex);
  return mIdle;
}

void WorkerThread::clearJobs() {
  std::deque<std::unique_ptr<JobInterface>> dropped;
  bool idle = true;
  {
    qz::qzMutexLocker locker(mMutex);
    mProgressNotifier->cancelJob();
    dropped.swap(mJobs);
    idle = mIdle;
  }
  dropped.clear();
  if (!idle)
    while (!isIdle()) qz::qzThread::msleep(16);
  std::deque<std::unique_ptr<ResultInterface>> results;
  {
    qz::qzMutexLocker locker(mMutex);
    results.swap(mResults);
  }
}

void WorkerThread::reset() {
  clearJobs();
  onReset();
}

void WorkerThread::run() {
  qz::qzMutexLocker locker(mMutex);
  mIdle = false;
  while (!mStopRequested) {
    if (mJobs.empty()) {
      mIdle = true;
      mCondition.wait(&mMutex);
      mIdle = false;
      continue;
    }
    std::unique_ptr<JobInterface> job = std::move(mJobs.front());
    mJobs.pop_front();
    mProgressNotifier->setCurrentStepMaxProgress(1.0);
    locker.unlock();
    std::unique_ptr<ResultInterface> result = processJob(*job);
    locker.lock();
    // The result is queued before the callback runs, so that a callback that
    // looks for it finds it.
    mResults.push_back(std::move(result));
    if (job->callback) {
      locker.unlock();
      job->callback(job->callbackData);
      job.reset();
      locker.lock();
    }
  }
  mIdle = true;
}

} // namespace kv::client
