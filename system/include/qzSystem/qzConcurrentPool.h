#pragma once

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzSystemExport.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace qz {

/// A fixed set of worker threads that runs one parallel operation at a
/// time. The caller hands over a list of jobs and a solver; every worker
/// runs its own copy of the solver, the copies take jobs from one shared
/// queue in batches, a job may emit further jobs, and the caller's thread
/// blocks until no job is left.
///
/// Jobs are taken from the back of the queue in batches of the workers' fair
/// share of what is left (at least one, at most the batch limit): emitted
/// jobs are handled first, depth first, and the last jobs spread over all
/// workers.
///
/// Threads: run may be called from any thread; concurrent callers run one
/// after the other. A run started from inside a job of the same pool (on one
/// of its workers) is run entirely on that worker's thread, in the same
/// order, since the pool cannot take a second operation while the first
/// waits for that job.
///
/// The process-wide pool is created by qz::initializeQzSystem in full mode,
/// with one worker per logical processor (concurrent::GetConcurrentPool).
class QZSYSTEM_EXPORT ConcurrentPool {
public:
  class Worker;

  /// The base of every solver. The pool makes one copy of the caller's
  /// solver per worker, keeps them in the solver's list and deletes them
  /// with it.
  class QZSYSTEM_EXPORT SolverBase {
  public:
    SolverBase();
    /// A copy starts with no copies of its own.
    SolverBase(const SolverBase&);
    SolverBase& operator=(const SolverBase&);
    virtual ~SolverBase();

    /// A worker's loop over the queue. poolMutex is locked on entry and on
    /// return; the solver unlocks it while it works and sleeps on
    /// solverCondition while it has nothing to do.
    virtual void solve(qzMutex& poolMutex, qzWaitCondition& solverCondition) = 0;
    /// Called on each copy, under the pool mutex, before the workers start.
    virtual void prepare() {}

  protected:
    friend class ConcurrentPool;
    std::vector<std::unique_ptr<SolverBase>> mSolverCopies;
  };

  template <class tJob, class tReduce, class tSolver> class RecursiveSolverInterface;

  /// Starts the workers at once; 0 and 1 give one worker.
  explicit ConcurrentPool(std::uint32_t workerCount);
  /// Stops and joins the workers. No operation may be running.
  ~ConcurrentPool();
  ConcurrentPool(const ConcurrentPool&) = delete;
  ConcurrentPool& operator=(const ConcurrentPool&) = delete;

  std::uint32_t getWorkerCount() const { return mWorkerCount; }

  /// Runs the jobs through copies of solver on the workers and returns when
  /// none is left: true unless the solver stopped the operation (the jobs
  /// still queued are then deleted unrun). The jobs are taken over: the
  /// list is left empty and every job is deleted once processed.
  /// maxBatch 0 means no limit on a batch.
  template <class tJob, class tReduce, class tSolver>
  bool run(std::vector<tJob*>& jobs, RecursiveSolverInterface<tJob, tReduce, tSolver>& solver,
           std::uint64_t maxBatch);

private:
  /// Locks the pool mutex and waits for the pool to be free; the mutex
  /// stays locked.
  void beginOperation();
  /// Hands the copies to the workers, waits until all are done and frees
  /// the pool; the mutex is unlocked on return.
  void dispatchAndWait(SolverBase& solver);
  /// True on a worker thread of this pool.
  bool isOwnWorkerThread() const;

  std::vector<Worker*> mWorkers;
  std::unique_ptr<qzMutex> mMutex;
  std::unique_ptr<qzWaitCondition> mSolverCondition;
  std::unique_ptr<qzWaitCondition> mWorkCondition;
  std::unique_ptr<qzWaitCondition> mDoneCondition;
  std::int32_t mBusyCount;
  std::uint32_t mWorkerCount;
  bool mInUse;
};

/// The solver of a recursive operation over jobs of type tJob. tSolver is
/// the class deriving from it (it must be copyable) and provides
///   void processJob(tJob* job, std::vector<tJob*>& emitted);
/// which handles one job without the pool mutex and may append new jobs to
/// emitted. tReduce is called as tReduce()(solver, copy) on the caller's
/// thread for every worker's copy after the operation, to gather what the
/// copies accumulated into the caller's solver.
template <class tJob, class tReduce, class tSolver>
class ConcurrentPool::RecursiveSolverInterface : public ConcurrentPool::SolverBase {
public:
  /// What the copies of one solver share; guarded by the pool mutex.
  struct SolverContext {
    std::vector<tJob*> mQueue;
    std::uint64_t mInFlight = 0;
    std::uint64_t mDivisor = 1;
    std::uint64_t mWaiting = 0;
    std::uint64_t mMaxBatch = 0;
    bool mStop = false;
  };

  RecursiveSolverInterface() : mContext(std::make_shared<SolverContext>()) {}
  /// A copy is a solver of its own: it may run at the same time as the
  /// original, on another pool or nested in one of its jobs. Only the pool's
  /// per-worker copies share the original's context.
  RecursiveSolverInterface(const RecursiveSolverInterface& other)
      : SolverBase(other), mContext(std::make_shared<SolverContext>()), mStopRequested(false) {}
  /// Keeps this solver's own context.
  RecursiveSolverInterface& operator=(const RecursiveSolverInterface& other) {
    SolverBase::operator=(other);
    mStopRequested = false;
    return *this;
  }
  ~RecursiveSolverInterface() override {
    for (tJob* job : mContext->mQueue) delete job;
    mContext->mQueue.clear();
  }

  void solve(qzMutex& poolMutex, qzWaitCondition& solverCondition) override;

protected:
  /// Ends the operation after the current batch; the jobs still queued are
  /// deleted unrun and run returns false.
  void requestStop() { mStopRequested = true; }

private:
  friend class ConcurrentPool;

  void resetContext(std::vector<tJob*>& jobs, std::uint64_t divisor, std::uint64_t maxBatch) {
    SolverContext& c = *mContext;
    c.mInFlight = 0;
    c.mWaiting = 0;
    c.mStop = false;
    c.mDivisor = divisor;
    c.mQueue = std::move(jobs);
    jobs.clear();
    c.mMaxBatch = maxBatch;
  }

  /// Makes this worker copy take its jobs from origin's queue.
  void shareContextOf(const RecursiveSolverInterface& origin) { mContext = origin.mContext; }

  std::shared_ptr<SolverContext> mContext;
  bool mStopRequested = false;
};

namespace concurrent {

/// The process-wide pool; exists from the library's full initialisation to
/// its termination.
QZSYSTEM_EXPORT ConcurrentPool& GetConcurrentPool();
/// The process-wide pool, or null outside the library's full
/// initialisation and in a process forked after it (the workers stayed in
/// the parent): for libraries that run on the calling thread alone when
/// their program has no pool.
QZSYSTEM_EXPORT ConcurrentPool* FindConcurrentPool();

} // namespace concurrent

namespace concurrentImpl {

/// The reduction of a solver whose copies gather nothing.
struct ReduceDummy {
  template <class tSolver> void operator()(tSolver&, const tSolver&) const {}
};

} // namespace concurrentImpl

template <class tJob, class tReduce, class tSolver>
void ConcurrentPool::RecursiveSolverInterface<tJob, tReduce, tSolver>::solve(
    qzMutex& poolMutex, qzWaitCondition& solverCondition) {
  SolverContext& c = *mContext;
  std::vector<tJob*> batch;
  std::vector<tJob*> emitted;
  for (;;) {
    if (c.mStop) {
      for (tJob* job : c.mQueue) delete job;
      c.mQueue.clear();
    }
    if (c.mQueue.empty()) {
      if (c.mInFlight == 0) {
        solverCondition.wakeAll();
        return;
      }
      ++c.mWaiting;
      solverCondition.wait(&poolMutex, qzWaitCondition::kInfinite);
      --c.mWaiting;
      continue;
    }

    const std::uint64_t queued = c.mQueue.size();
    std::uint64_t n = (c.mInFlight + queued) / c.mDivisor;
    if (n > queued) n = queued;
    if (n < 1) n = 1;
    if (c.mMaxBatch != 0 && n > c.mMaxBatch) n = c.mMaxBatch;
    batch.assign(c.mQueue.end() - static_cast<std::ptrdiff_t>(n), c.mQueue.end());
    c.mQueue.resize(queued - n);
    c.mInFlight += n;
    if (!c.mQueue.empty() && c.mWaiting > 0) solverCondition.wakeOne();

    poolMutex.unlock();
    tSolver& self = static_cast<tSolver&>(*this);
    for (tJob* job : batch) self.processJob(job, emitted);
    for (tJob* job : batch) delete job;
    batch.clear();
    poolMutex.lock();

    c.mInFlight -= n;
    c.mQueue.insert(c.mQueue.end(), emitted.begin(), emitted.end());
    emitted.clear();
    if (mStopRequested) {
      c.mStop = true;
      mStopRequested = false;
      // Waiters must see the stop and the emptied queue.
      solverCondition.wakeAll();
    }
  }
}

template <class tJob, class tReduce, class tSolver>
bool ConcurrentPool::run(std::vector<tJob*>& jobs,
                         RecursiveSolverInterface<tJob, tReduce, tSolver>& solver,
                         std::uint64_t maxBatch) {
  using tInterface = RecursiveSolverInterface<tJob, tReduce, tSolver>;
  if (isOwnWorkerThread()) {
    // Every other worker may be busy with the operation that called us: run
    // the nested one here, alone, with the same algorithm.
    qzMutex localMutex;
    qzWaitCondition localCondition;
    localMutex.lock();
    solver.resetContext(jobs, 1, maxBatch);
    solver.prepare();
    solver.solve(localMutex, localCondition);
    const bool stopped = solver.mContext->mStop;
    localMutex.unlock();
    return !stopped;
  }

  beginOperation();
  while (solver.mSolverCopies.size() < mWorkerCount) {
    auto copy =
        std::make_unique<tSolver>(static_cast<const tSolver&>(static_cast<tInterface&>(solver)));
    static_cast<tInterface&>(*copy).shareContextOf(solver);
    solver.mSolverCopies.push_back(std::move(copy));
  }
  solver.resetContext(jobs, solver.mSolverCopies.size(), maxBatch);
  dispatchAndWait(solver);

  tReduce reduce;
  for (const std::unique_ptr<SolverBase>& copy : solver.mSolverCopies)
    reduce(static_cast<tSolver&>(solver), static_cast<const tSolver&>(*copy));
  return !solver.mContext->mStop;
}

} // namespace qz
