#pragma once

#include <qzInverseKinematicsLib/qzThreadSafeCounter.h>

#include <qzSystem/qzProgressNotifierInterface.h>
#include <qzSystem/qzThread.h>

#include <cstdint>

/// One worker of qzMiniThreadPool: while started, it takes job indices one
/// at a time from the pool's counter, calls the pool's functor with (job,
/// thread index, jobs data) for each index below the number of jobs, and
/// advances the notifier by 1 after every job; it ends at the first index
/// that is not below it. The pool sets it up and starts and joins it; the
/// counter, functor and notifier are the pool's.
template <typename F> class qzMiniThreadPoolThread : public qz::qzThread {
public:
  qzMiniThreadPoolThread() = default;
  ~qzMiniThreadPoolThread() override = default;

  void setThreadParameters(std::uint32_t threadIndex, qzThreadSafeCounter* counter, F* functor,
                           qz::qzProgressNotifierInterface* notifier) {
    mThreadIndex = threadIndex;
    mCounter = counter;
    mFunctor = functor;
    mNotifier = notifier;
  }
  void setJobsData(std::uint32_t noJobs, std::uint32_t noThreads, void* jobsData) {
    mNoJobs = noJobs;
    mNoThreads = noThreads;
    mJobsData = jobsData;
  }

protected:
  void run() override {
    for (;;) {
      std::uint32_t job = 0;
      mCounter->getAndIncrementValue(job);
      if (job >= mNoJobs) return;
      (*mFunctor)(job, mThreadIndex, mJobsData);
      if (mNotifier) mNotifier->incrementCurrentStepProgress(1.0);
    }
  }

private:
  qzThreadSafeCounter* mCounter = nullptr;
  F* mFunctor = nullptr;
  void* mJobsData = nullptr;
  qz::qzProgressNotifierInterface* mNotifier = nullptr;
  std::uint32_t mNoJobs = 0;
  std::uint32_t mNoThreads = 0;
  std::uint32_t mThreadIndex = 0;
};
