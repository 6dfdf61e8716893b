#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::proxy {

/// Removes, on a worker thread of its own, the geometry files of source-model
/// pools that none of the pool's builds uses any more. A pool is the folder
/// base folder + "/" + pool name ("<project id>-<mirror version>"); one job
/// per pool, run in ascending pool-name order, each deleting through
/// `of::ofGeometryPoolManager::runPoolCleanup` what the job's builds (read
/// from their own databases) do not reference.
///
/// The connection pool is borrowed and must outlive the cleaner. Every call
/// but the constructor and destructor may come from any thread, never from
/// the worker; `startCleanupOfGeometryPool` and `cancelCleanupOfGeometryPool`
/// block while a run they must stop goes on, so the caller must hold no lock
/// that the cleanup needs. Failures are WARNING lines of the worker; none
/// stops it.
class DAEMONRELAYCORE_EXPORT GeometryPoolCleaner : public qz::qzThread {
public:
  using tBuildList = std::vector<std::pair<std::string, bool>>; // build id, has web data

  enum CancelType : std::int32_t {
    CT_ByProject = 0, ///< every job of the project
    CT_ByPool = 1,    ///< the job of the pool
  };

  GeometryPoolCleaner(const std::string& baseFolder, qz::pg::qzPostgreConnectionPool& pool,
                      const qz::pg::qzPostgreConnectionParameters& parameters);
  ~GeometryPoolCleaner() override;

  /// Queues or replaces the job of the pool. The same builds in any order
  /// change nothing; another list replaces a queued job in place, or stops
  /// the running one first (waiting for it) and queues a fresh job.
  void startCleanupOfGeometryPool(const std::string& projectId, const std::string& poolName,
                                  const tBuildList& builds);
  /// Removes the queued jobs `name` names and stops the running one,
  /// returning once none of them runs; `found`, when given, tells whether
  /// any job was named. A type outside CancelType names nothing.
  void cancelCleanupOfGeometryPool(const std::string& name, CancelType type, bool* found = nullptr);
  /// Nothing queued and nothing running.
  bool isAllCleanupDone();
  const std::string& getBaseFolder() const { return mBaseFolder; }

protected:
  void run() override;

private:
  struct Job {
    std::string mProjectId;
    std::string mPoolName;
    tBuildList mBuilds; // sorted
    bool mInProgress = false;
    // Written under the mutex, polled without it by the running cleanup:
    // every access is atomic.
    bool mCancel = false;
  };

  std::map<std::string, Job> mJobs;
  qz::pg::qzPostgreConnectionPool& mPool;
  const qz::pg::qzPostgreConnectionParameters mParameters;
  const std::string mBaseFolder;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  bool mStop = false;
};

} // namespace kv::proxy
