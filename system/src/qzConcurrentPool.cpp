#include <qzSystem/qzConcurrentPool.h>

#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>

#include "qzConcurrentPoolGlobal.h"

#include <cassert>

namespace qz {

namespace {

// The pool whose worker runs on this thread, so that a run started from
// inside a job can tell that it would wait for itself.
thread_local const ConcurrentPool* tOwningPool = nullptr;

ConcurrentPool* gGlobalPool = nullptr;
// The process whose threads are its workers: a forked child has none.
std::uint64_t gGlobalPoolProcess = 0;

} // namespace

class ConcurrentPool::Worker : public qzThread {
public:
  explicit Worker(ConcurrentPool& pool) : mSolver(nullptr), mPool(&pool), mActive(true) {}
  // Joined here, not in the base destructor: by then run() is no longer
  // this class's, and a thread that starts late would call a pure function.
  ~Worker() override { waitThread(); }

  /// Guarded by the pool mutex.
  SolverBase* mSolver;
  ConcurrentPool* mPool;
  bool mActive;

protected:
  void run() override {
    tOwningPool = mPool;
    ConcurrentPool& pool = *mPool;
    pool.mMutex->lock();
    while (mActive) {
      if (mSolver) {
        mSolver->solve(*pool.mMutex, *pool.mSolverCondition);
        mSolver = nullptr;
        if (--pool.mBusyCount == 0) pool.mDoneCondition->wakeAll();
      } else {
        pool.mWorkCondition->wait(pool.mMutex.get(), qzWaitCondition::kInfinite);
      }
    }
    pool.mMutex->unlock();
    tOwningPool = nullptr;
  }
};

ConcurrentPool::SolverBase::SolverBase() = default;

ConcurrentPool::SolverBase::SolverBase(const SolverBase&) {}

ConcurrentPool::SolverBase& ConcurrentPool::SolverBase::operator=(const SolverBase&) {
  return *this;
}

ConcurrentPool::SolverBase::~SolverBase() = default;

ConcurrentPool::ConcurrentPool(std::uint32_t workerCount)
    : mMutex(std::make_unique<qzMutex>()), mSolverCondition(std::make_unique<qzWaitCondition>()),
      mWorkCondition(std::make_unique<qzWaitCondition>()),
      mDoneCondition(std::make_unique<qzWaitCondition>()), mBusyCount(0),
      mWorkerCount(workerCount < 1 ? 1 : workerCount), mInUse(false) {
  mWorkers.reserve(mWorkerCount);
  for (std::uint32_t i = 0; i < mWorkerCount; ++i) {
    mWorkers.push_back(new Worker(*this));
    mWorkers.back()->startThread(nullptr);
  }
}

ConcurrentPool::~ConcurrentPool() {
  assert(!mInUse && "a pool is destroyed while an operation runs");
  mMutex->lock();
  for (Worker* worker : mWorkers) worker->mActive = false;
  mWorkCondition->wakeAll();
  mMutex->unlock();
  for (Worker* worker : mWorkers) delete worker;
  mWorkers.clear();
}

void ConcurrentPool::beginOperation() {
  mMutex->lock();
  while (mInUse) mDoneCondition->wait(mMutex.get(), 100);
  mInUse = true;
}

void ConcurrentPool::dispatchAndWait(SolverBase& solver) {
  for (std::size_t i = 0; i < mWorkers.size(); ++i) {
    SolverBase* copy = solver.mSolverCopies[i].get();
    mWorkers[i]->mSolver = copy;
    copy->prepare();
  }
  mBusyCount = static_cast<std::int32_t>(mWorkers.size());
  mWorkCondition->wakeAll();
  while (mBusyCount != 0) mDoneCondition->wait(mMutex.get(), qzWaitCondition::kInfinite);
  // Callers queued in beginOperation wait on the same condition.
  mDoneCondition->wakeAll();
  mInUse = false;
  mMutex->unlock();
}

bool ConcurrentPool::isOwnWorkerThread() const { return tOwningPool == this; }

namespace concurrent {

ConcurrentPool& GetConcurrentPool() {
  assert(gGlobalPool && "the system library is not initialised in full mode");
  return *gGlobalPool;
}

ConcurrentPool* FindConcurrentPool() {
  if (gGlobalPool == nullptr || qzSystemUtils::GetCurrentProcessID() != gGlobalPoolProcess) return nullptr;
  return gGlobalPool;
}

} // namespace concurrent

namespace impl {

void CreateGlobalConcurrentPool(std::uint32_t workerCount) {
  if (gGlobalPool) return;
  gGlobalPool = new ConcurrentPool(workerCount);
  gGlobalPoolProcess = qzSystemUtils::GetCurrentProcessID();
}

void DestroyGlobalConcurrentPool() {
  delete gGlobalPool;
  gGlobalPool = nullptr;
}

} // namespace impl

} // namespace qz
