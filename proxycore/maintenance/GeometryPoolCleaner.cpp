/*
 * Cleans geometry pool folders one at a time on a single background thread, fed from a map that
 * holds at most one job per pool name. Callers add or cancel jobs under mMutex; the thread takes
 * the first entry, releases the mutex for the long cleanup and erases the entry afterwards. One
 * condition variable serves both directions: it wakes the thread for new work, and it wakes
 * callers that wait for a running job to leave the map.
 */
#include <DaemonRelayCore/GeometryPoolCleaner.h>

#include "DaemonRelayCoreLog.h"
#include "FormatDuration.h"
#include "MaintenanceTestHooks.h"

#include <LiveGenCore/ofGeometryPoolManager.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <atomic>

namespace kv::proxy {
namespace {

// The flag is a plain bool that callers set under the mutex but the worker reads after releasing
// it; atomic_ref keeps that from being a data race.
void RequestCancel(bool& flag) { std::atomic_ref<bool>(flag).store(true); }
bool IsCancelled(bool& flag) { return std::atomic_ref<bool>(flag).load(); }

} // namespace

GeometryPoolCleaner::GeometryPoolCleaner(const std::string& baseFolder, qz::pg::qzPostgreConnectionPool& pool,
                                         const qz::pg::qzPostgreConnectionParameters& parameters)
    : mPool(pool), mParameters(parameters), mBaseFolder(baseFolder) {
  // The thread may enter run() before the constructor returns, so the members it uses must be
  // initialized by now.
  startThread();
}

GeometryPoolCleaner::~GeometryPoolCleaner() {
  {
    qz::qzMutexLocker lock(mMutex, true);
    for (auto at = mJobs.begin(); at != mJobs.end();) {
      if (at->second.mInProgress) {
        RequestCancel(at->second.mCancel);
        ++at;
      } else {
        at = mJobs.erase(at);
      }
    }
    mStop = true;
    mCondition.wakeAll();
  }
  // The join stays outside the lock's scope: a running job has to retake the mutex to finish, so
  // holding it here would deadlock.
  waitThread(qz::qzThread::kInfinite);
}

// Sorting makes the comparison independent of order: a request for B2, B1 matches a job for B1, B2
// and changes nothing. A queued job with another list is overwritten in place; a running one is
// flagged and waited for, so this call can block.
void GeometryPoolCleaner::startCleanupOfGeometryPool(const std::string& projectId, const std::string& poolName,
                                                     const tBuildList& builds) {
  tBuildList sorted(builds);
  std::sort(sorted.begin(), sorted.end());
  qz::qzMutexLocker lock(mMutex, true);
  for (;;) {
    const auto found = mJobs.find(poolName);
    if (found == mJobs.end()) break;
    Job& job = found->second;
    if (job.mBuilds == sorted) return;
    if (!job.mInProgress) break;
    RequestCancel(job.mCancel);
    // The wait gives up the mutex and the worker erases the entry, so `job` may dangle afterwards;
    // the loop looks the pool up afresh.
    mCondition.wait(&mMutex, qz::qzWaitCondition::kInfinite);
  }
  Job& job = mJobs[poolName];
  job.mBuilds = std::move(sorted);
  job.mProjectId = projectId;
  job.mPoolName = poolName;
  mCondition.wakeAll();
}

// Returns once no matching job is left, which means blocking while one runs. Each pass searches
// again, so a matching job added during the wait is cancelled too.
void GeometryPoolCleaner::cancelCleanupOfGeometryPool(const std::string& name, CancelType type, bool* found) {
  if (found) *found = false;
  qz::qzMutexLocker lock(mMutex, true);
  if (type == CT_ByProject) {
    for (;;) {
      bool running = false;
      for (auto at = mJobs.begin(); at != mJobs.end();) {
        Job& job = at->second;
        if (job.mProjectId != name) {
          ++at;
          continue;
        }
        if (found) *found = true;
        if (job.mInProgress) {
          RequestCancel(job.mCancel);
          running = true;
          ++at;
        } else {
          at = mJobs.erase(at);
        }
      }
      if (!running) return;
      mCondition.wait(&mMutex, qz::qzWaitCondition::kInfinite);
    }
  }
  if (type == CT_ByPool) {
    for (;;) {
      const auto at = mJobs.find(name);
      if (at == mJobs.end()) return;
      if (found) *found = true;
      if (!at->second.mInProgress) {
        mJobs.erase(at);
        return;
      }
      RequestCancel(at->second.mCancel);
      mCondition.wait(&mMutex, qz::qzWaitCondition::kInfinite);
    }
  }
}

// A running job counts as not done, since it leaves the map only after its cleanup.
bool GeometryPoolCleaner::isAllCleanupDone() {
  qz::qzMutexLocker lock(mMutex, true);
  return mJobs.empty();
}

void GeometryPoolCleaner::run() {
  qz::qzMutexLocker lock(mMutex, true);
  for (;;) {
    if (mStop) return;
    if (mJobs.empty()) {
      mCondition.wait(&mMutex, qz::qzWaitCondition::kInfinite);
      continue;
    }
    // The job stays in the map, at this address, until this run removes it:
    // the other calls only flag a job in progress.
    Job& job = mJobs.begin()->second;
    job.mInProgress = true;
    // Copied under the mutex, because the cleanup uses these values while it is released.
    const std::string poolName = job.mPoolName;
    const tBuildList builds = job.mBuilds;
    lock.unlock();

#ifdef QZ_MAINTENANCE_TEST_HOOKS
    impl::CallJobHook(impl::PoolCleanupJobHook(), poolName);
#endif
    qz::qzTimer timer(true);
    const std::string folder = mBaseFolder + "/" + poolName;
    of::ofGeometryPoolManager manager(folder);
    if (!manager.isCacheValid()) impl::Warning() << "Geometry pool cache is invalid " << folder;
    if (manager.openFolder()) {
      of::ofGeometryPoolManager::tBuildList missing;
      const bool cleaned = manager.runPoolCleanup(mPool, mParameters, builds, missing, job.mCancel);
      if (!cleaned && !IsCancelled(job.mCancel))
        impl::Warning() << "Cleanup => error during pool cleanup " << folder;
      if (!missing.empty()) {
        std::string text = "Files are missing for following builds";
        for (auto at = missing.rbegin(); at != missing.rend(); ++at) text += ", " + at->first;
        impl::Critical() << text;
      }
      manager.closeFolder();
      if (!IsCancelled(job.mCancel))
        impl::Debug("geometrypool") << "Run cleanup of '" << poolName << "' in "
                                    << impl::formatDuration(timer.getElapsedMs(), 1, false);
    } else {
      // The job is still erased below, so a folder that can't be opened is not retried.
      impl::Warning() << "Cleanup => fail to open source model pool " << folder;
    }

    lock.lock();
    mJobs.erase(poolName);
    // Wakes all waiters, as several callers may wait for different conditions; each checks the map
    // again.
    mCondition.wakeAll();
  }
}

} // namespace kv::proxy
