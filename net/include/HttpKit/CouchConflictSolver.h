#pragma once

#include <HttpKit/HttpKitExport.h>
#include <HttpKit/Url.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnection;
}

namespace qz::couch {

/// Removes the conflicting revisions of CouchDB documents in the background,
/// one database at a time: its thread reads a view that lists the conflicted
/// documents (rows {"id": id, "value": [winner, losers...]}) page by page,
/// and its workers delete every losing revision and write the winner back,
/// merged by the request's callback when it has one.
class HTTPKIT_EXPORT ConflictSolver : public qz::qzThread {
public:
  struct HTTPKIT_EXPORT ResolveConflictRequest {
    ResolveConflictRequest();

    /// The revisions: the winner first, then the losers in view order. True
    /// keeps what the callback wrote into `merged` (empty on entry).
    using tMergeCallback = bool (*)(const std::list<qz::qzVariant::qzVariantMapImpl>& revisions,
                                    qz::qzVariant::qzVariantMapImpl& merged,
                                    const ResolveConflictRequest& request);
    /// True when the request completed; false when cancelled or failed.
    using tStatusCallback = void (*)(bool completed, std::uint64_t processed,
                                     const ResolveConflictRequest& request);

    qz::Url couchUrl;
    std::string dbName;
    std::vector<std::string> viewPath;
    tMergeCallback mergeCallback = nullptr;
    tStatusCallback statusCallback = nullptr;
    void* userData = nullptr;
  };

  class ConflictSolverWorker;

  ConflictSolver(std::uint64_t threads, std::uint64_t viewPageSize, std::uint64_t batchSize);
  ~ConflictSolver() override;

  /// A queued request of the same database is replaced.
  void requestResolveConflicts(const ResolveConflictRequest& request);
  void cancelRequest(const std::string& db, bool wait);
  void cancelAllRequests(bool wait);

protected:
  void run() override;

private:
  friend class ConflictSolverWorker;
  void waitIdle();
  /// Under the request mutex: resets the current request after the status call.
  void finishCurrent(bool completed);

  qz::qzMutex mWorkMutex;
  qz::qzWaitCondition mWorkCondition;
  std::map<std::string, qz::qzVariant::qzVariantListImpl> mPending;
  std::list<std::unique_ptr<ConflictSolverWorker>> mWorkers;
  std::uint64_t mProcessed = 0;
  qz::qzMutex mRequestMutex;
  qz::qzWaitCondition mRequestCondition;
  std::map<std::string, ResolveConflictRequest> mQueue;
  ResolveConflictRequest mCurrent;
  bool mCancelCurrent = false;
  bool mCurrentFailed = false;
  bool mStop = false;
  std::uint64_t mViewPageSize;
  std::uint64_t mBatchSize;
};

class HTTPKIT_EXPORT ConflictSolver::ConflictSolverWorker : public qz::qzThread {
public:
  explicit ConflictSolverWorker(ConflictSolver* solver) : mSolver(solver) {}
  ~ConflictSolverWorker() override;

protected:
  void run() override;

private:
  friend class ConflictSolver;
  void resolve(std::vector<std::pair<std::string, qz::qzVariant::qzVariantListImpl>>& batch,
               const ResolveConflictRequest& request, qz::http::HttpConnection& connection);

  ConflictSolver* mSolver;
  bool mBusy = false;
  bool mStop = false;
};

} // namespace qz::couch
