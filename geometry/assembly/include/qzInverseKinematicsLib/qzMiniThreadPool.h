#pragma once

#include <qzInverseKinematicsLib/qzMiniThreadPoolThread.h>
#include <qzInverseKinematicsLib/qzThreadSafeCounter.h>

#include <qzSystem/qzProgressNotifierInterface.h>

#include <cstdint>
#include <memory>

/// A fork-join loop over jobs 0 to n-1 on a fixed set of worker threads:
/// start hands the indices out one at a time in increasing order through a
/// shared counter (a thread that finishes early takes the next one), calls
/// F(job, thread index, jobs data) for each and returns once every thread
/// has been joined. The calling thread runs no job itself.
///
/// F is copied into the pool and called on all threads at once with the
/// same jobs data: jobs write disjoint results and may use per-thread
/// scratch chosen by the thread index (0 to thread count - 1). The notifier
/// (may be null) gets the job count as step maximum from setJobsData, on
/// the caller's thread, and 1 per finished job from the workers, so it must
/// tolerate calls from several threads (qz::qzProgressNotifierThreadSafeProxy).
/// Its cancel flag is not read. The jobs data and the notifier are borrowed
/// and must outlive every start. One thread owns the pool and calls its
/// operations; nothing is checked or reported.
template <typename F> class qzMiniThreadPool {
public:
  qzMiniThreadPool(const F& functor, std::uint32_t noThreads,
                   qz::qzProgressNotifierInterface* notifier)
      : mCounter(0), mNotifier(notifier), mFunctor(functor) {
    setNoThreads(noThreads);
  }
  virtual ~qzMiniThreadPool() = default;
  qzMiniThreadPool(const qzMiniThreadPool&) = delete;
  qzMiniThreadPool& operator=(const qzMiniThreadPool&) = delete;

  /// Replaces the workers by noThreads new ones; only between starts.
  void setNoThreads(std::uint32_t noThreads) {
    mThreads.reset();
    mNoThreads = noThreads;
    if (noThreads == 0) return;
    mThreads = std::make_unique<qzMiniThreadPoolThread<F>[]>(noThreads);
    for (std::uint32_t i = 0; i < noThreads; ++i)
      mThreads[i].setThreadParameters(i, &mCounter, &mFunctor, mNotifier);
  }
  /// The notifier's step maximum becomes the job count, rounded to single
  /// precision; nothing starts.
  void setJobsData(std::uint32_t noJobs, void* jobsData) {
    if (mNotifier) mNotifier->setCurrentStepMaxProgress(double(float(noJobs)));
    mNoJobs = noJobs;
    mJobsData = jobsData;
  }
  /// Runs every job once, counting from 0 on each call.
  void start() {
    mCounter.setValue(0);
    for (std::uint32_t i = 0; i < mNoThreads; ++i) {
      mThreads[i].setJobsData(mNoJobs, mNoThreads, mJobsData);
      mThreads[i].startThread();
    }
    for (std::uint32_t i = 0; i < mNoThreads; ++i) mThreads[i].waitThread(qz::qzThread::kInfinite);
  }

private:
  qzThreadSafeCounter mCounter;
  std::unique_ptr<qzMiniThreadPoolThread<F>[]> mThreads;
  qz::qzProgressNotifierInterface* mNotifier;
  F mFunctor;
  void* mJobsData = nullptr;
  std::uint32_t mNoJobs = 0;
  std::uint32_t mNoThreads = 0;
};
