#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::proxy {

class DocStoreCleanerWorker;

/// Purges projects' document stores of the documents that no kept build
/// lists, in the background. One operation per project: its documents are
/// walked type by type in name order against the builds' own
/// "Metadata"."JsonDocuments", and what none lists is deleted from
/// "DocStore"."Documents". Every run is bracketed by the store's cleanup
/// fence: startts when it starts; when it ends, endts moves to now (documents
/// went, the previous run was interrupted, or the run failed) or startts
/// moves back to endts (nothing changed). A cancelled run leaves startts
/// after endts, so that the next one reads it as interrupted.
///
/// A fixed pool of workers shares the operations; idle workers join the
/// running one with the fewest holders. Every operation leaves the table in
/// the end, failed ones included, so `isAllCleanupOpDone` turns true.
///
/// The pool is borrowed and must outlive the cleaner. Every public call may
/// come from any thread; the destructor from the owner's, never a worker's.
class DAEMONRELAYCORE_EXPORT DocStoreCleaner {
public:
  /// Starts max(1, `workerCount`) workers. `parameters` name the server of
  /// the stores and of the build databases (the database name is replaced).
  DocStoreCleaner(qz::pg::qzPostgreConnectionPool& pool,
                  const qz::pg::qzPostgreConnectionParameters& parameters,
                  std::uint64_t workerCount, bool verbose);
  /// Cancels every operation (no fence written) and joins the workers after
  /// the batches in hand.
  virtual ~DocStoreCleaner();
  DocStoreCleaner(const DocStoreCleaner&) = delete;
  DocStoreCleaner& operator=(const DocStoreCleaner&) = delete;

  /// Queues a cleanup of the project's store keeping what `buildIds` (the
  /// builds' database names, in any order) list. The same builds again
  /// change nothing; other builds cancel the queued or running operation
  /// first, waiting until its workers leave it.
  void startDocStoreCleanup(const std::string& projectId, const std::vector<std::string>& buildIds);
  /// Removes the project's operation once no worker holds it; `found`, when
  /// given, tells whether there was one.
  void cancelDocStoreCleanup(const std::string& projectId, bool* found = nullptr);
  bool isAllCleanupOpDone();

private:
  friend class DocStoreCleanerWorker;
  struct CleanupOp;
  struct Hold;
  using tOperations = std::map<std::string, std::unique_ptr<CleanupOp>>;

  /// The body of every worker thread.
  DAEMONRELAYCORE_NO_EXPORT void runWorker();
  /// Under the mutex: the operation a worker should take, or null.
  DAEMONRELAYCORE_NO_EXPORT CleanupOp* chooseOperation();
  DAEMONRELAYCORE_NO_EXPORT bool startOperation(CleanupOp& op, Hold& hold);
  DAEMONRELAYCORE_NO_EXPORT void processBatches(CleanupOp& op, Hold& hold);
  DAEMONRELAYCORE_NO_EXPORT void releaseHold(CleanupOp& op, Hold& hold);
  DAEMONRELAYCORE_NO_EXPORT void eraseOperation(CleanupOp& op);

  qz::pg::qzPostgreConnectionPool& mPool;
  const qz::pg::qzPostgreConnectionParameters mParameters;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mWait;
  std::vector<DocStoreCleanerWorker*> mWorkers;
  tOperations mOperations;
  std::atomic<bool> mStop{false};
  const bool mVerbose;
};

} // namespace kv::proxy
