#pragma once

#include <qzSoftwareRenderer/srThreadPoolGate.h>
#include <qzSoftwareRenderer/srThreadSafeCounter.h>

#include <qzSystem/qzProgressNotifier.h>
#include <qzSystem/qzThread.h>

#include <cstdint>

namespace sr {

/// One worker of an srThreadPool. In each batch it takes job numbers from
/// the pool's counter until they run out and calls the functor with (job,
/// thread index, jobs data); between batches it parks at the pool's gate,
/// which may also give its part of a batch to the owner (srThreadPoolGate).
template <class Functor>
class srThreadPoolThread : public qz::qzThread {
public:
  srThreadPoolThread() = default;
  ~srThreadPoolThread() override = default;

  void setThreadParameters(std::uint32_t index, srThreadSafeCounter* counter, Functor* functor,
                           qz::qzProgressNotifier* notifier) {
    threadIndex = index;
    jobCounter = counter;
    jobFunctor = functor;
    progressNotifier = notifier;
  }
  void setJobsData(std::uint32_t noJobs, std::uint32_t noThreads, void* jobsData) {
    this->noJobs = noJobs;
    this->noThreads = noThreads;
    this->jobsData = jobsData;
  }
  /// The gate it parks at and the batch it has already seen.
  void setGate(srThreadPoolGate* poolGate, std::uint64_t seenBatch) {
    gate = poolGate;
    lastBatch = seenBatch;
  }

protected:
  void run() override {
    srThreadPoolGate::shortenTimeSlice();
    while (gate->waitForBatch(lastBatch)) {
      if (!gate->claim(threadIndex, lastBatch)) continue;
      runJobs();
      gate->threadDone();
    }
  }

public:
  /// This worker's part of the current batch, on the calling thread.
  void runJobs() {
    for (;;) {
      std::uint32_t job;
      jobCounter->getAndIncrementValue(job);
      if (job >= noJobs) return;
      (*jobFunctor)(job, threadIndex, jobsData);
      if (progressNotifier) progressNotifier->incrementCurrentStepProgress(1.0);
    }
  }

private:

  srThreadSafeCounter* jobCounter = nullptr;
  Functor* jobFunctor = nullptr;
  void* jobsData = nullptr;
  qz::qzProgressNotifier* progressNotifier = nullptr;
  std::uint32_t noJobs = 0;
  std::uint32_t noThreads = 0;
  std::uint32_t threadIndex = 0;
  srThreadPoolGate* gate = nullptr;
  std::uint64_t lastBatch = 0;
};

/// A fork-join pool over a stateless functor type: `start` hands the jobs
/// 0 .. noJobs - 1 out one at a time, in increasing order, to whichever
/// worker asks next, and returns when all have run. The calling thread
/// takes jobs too, in the place of a worker that has not woken yet, under
/// that worker's index (srThreadPoolGate). Jobs must be independent;
/// they may use scratch memory indexed by the thread index. The jobs data
/// must stay valid until `start` returns.
///
/// One owner thread calls every member. The workers' system threads start
/// at the first batch and park between batches; `setNoThreads` and the
/// destructor end them. A progress notifier, when given, is called from the
/// workers and must tolerate concurrent calls.
template <class Functor>
class srThreadPool {
public:
  srThreadPool(const Functor& functor, std::uint32_t noThreads, qz::qzProgressNotifier* notifier = nullptr)
      : progressNotifier(notifier), functor(functor) {
    setNoThreads(noThreads);
  }
  virtual ~srThreadPool() { destroyThreads(); }
  srThreadPool(const srThreadPool&) = delete;
  srThreadPool& operator=(const srThreadPool&) = delete;

  void setNoThreads(std::uint32_t count) {
    destroyThreads();
    noThreads = count;
    gate.resize(count);
    if (count == 0) return;
    threads = new srThreadPoolThread<Functor>[count];
    for (std::uint32_t i = 0; i < count; ++i)
      threads[i].setThreadParameters(i, &counter, &functor, progressNotifier);
  }
  std::uint32_t getNoThreads() const { return noThreads; }

  void setJobsData(std::uint32_t count, void* data) {
    noJobs = count;
    jobsData = data;
    if (progressNotifier) progressNotifier->setCurrentStepMaxProgress(double(float(count)));
  }

  void start() {
    counter.setValue(0);
    if (noThreads == 0) return;
    for (std::uint32_t i = 0; i < noThreads; ++i) threads[i].setJobsData(noJobs, noThreads, jobsData);
    if (!workersStarted) {
      for (std::uint32_t i = 0; i < noThreads; ++i) {
        threads[i].setGate(&gate, gate.currentBatch());
        threads[i].startThread(nullptr);
      }
      workersStarted = true;
    }
    gate.releaseBatch();
    gate.waitBatchDone(counter, noJobs, &RunAs, this);
  }

  srThreadSafeCounter& editCounter() { return counter; }

private:
  static void RunAs(void* pool, std::uint32_t thread) { static_cast<srThreadPool*>(pool)->threads[thread].runJobs(); }

  void destroyThreads() {
    if (workersStarted) {
      gate.close();
      for (std::uint32_t i = 0; i < noThreads; ++i) threads[i].waitThread(qz::qzThread::kInfinite);
      gate.reopen();
      workersStarted = false;
    }
    delete[] threads;
    threads = nullptr;
  }

  srThreadSafeCounter counter;
  srThreadPoolThread<Functor>* threads = nullptr;
  qz::qzProgressNotifier* progressNotifier;
  Functor functor;
  void* jobsData = nullptr;
  std::uint32_t noJobs = 0;
  std::uint32_t noThreads = 0;
  srThreadPoolGate gate;
  bool workersStarted = false;
};

} // namespace sr
