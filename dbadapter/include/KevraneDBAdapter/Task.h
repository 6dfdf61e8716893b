#pragma once

#include <KevraneDBAdapter/FilterManager.h>
#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {
class qzPostgreBinaryQueryInterface;
}
namespace of {
class ofGeometricDbCache;
}
namespace kv::client {
class InstanceIdToGeomIdConverter;
}

namespace kv::kvimpl {
class kvGenericResult;
}

namespace kv::kvimpl::filtermgrprivate {

/// Task type codes: bit 0 creation, bit 1 update, a higher bit the object
/// kind. A mask matches a task when they share a bit.
enum TaskType : std::int32_t {
  TT_MaskInit = 1,
  TT_MaskUpdate = 2,
  TT_MaskManager = 16,
  TT_ManagerInit = 17,
  TT_MaskFilter = 32,
  TT_FilterInit = 33,
  TT_FilterUpdate = 34,
  TT_MaskSolver = 64,
  TT_SolverInit = 65,
  TT_SolverUpdate = 66,
  TT_MaskVisibilityCtx = 128,
  TT_VisibilityCtxInit = 129,
  TT_VisibilityCtxUpdate = 130,
  TT_MaskConfCtx = 256,
  TT_ConfCtxInit = 257,
  TT_ConfCtxUpdate = 258,
  TT_MaskExport = 512,
  TT_ExportUpdate = 514,
  TT_MaskUseCaseSolver = 1024,
  TT_UseCaseSolverUpdate = 1026,
};

/// The name of a code for logs; "TT_Unknown" for any other value.
KEVRANEDBADAPTER_EXPORT const char* formatTaskTypeName(std::int32_t type);

/// One request of a server-side object turned into one SQL statement on the
/// session's schema. Built on the GUI thread, resolved under the manager's
/// queue lock by dispatch, set up and given its results on its runner's
/// thread, finalized on the GUI thread; no two of these steps overlap. The
/// fields the runner reads are filled before the task is handed over; only
/// the cancel flag changes while the runner reads it. The manager's list
/// that holds a task owns it.
class KEVRANEDBADAPTER_EXPORT Task {
public:
  using tObject = FilterManager::ReferencedObjectInterface;
  using tLiveSet = tObject::tLiveSet;

  Task(std::int32_t type, bool skipExecution, const std::string& sessionId, tObject* object);
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual bool setupQueryImpl(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow);
  virtual void processResultImpl(kvGenericResult& result);
  /// Dispatch, under the queue lock: reads what the task needs of the live
  /// objects; an error found here goes to `mErrorMessage` and no query runs.
  virtual void resolveServerSideIds(const tLiveSet& live);
  /// Finalization, under the queue lock.
  virtual void onFinalizeLocked(const tLiveSet& live);
  /// GUI thread, outside the lock: the outcome goes to the implementation.
  virtual void mainThreadFinalize();
  /// Runner thread, codes of the threaded query.
  virtual void onQueryFinished(std::int32_t code, const std::string& message, std::int64_t sentBytes,
                               std::int64_t receivedBytes);

  bool setupQuery(qz::pg::qzPostgreBinaryQueryInterface& query, bool& rowByRow) {
    return setupQueryImpl(query, rowByRow);
  }
  bool isCanceled() const { return mCanceled.load(std::memory_order_acquire); }
  void setCanceled() { mCanceled.store(true, std::memory_order_release); }
  /// The cancel flag as the HTTP client's abort flag, which it reads with
  /// atomic loads: the lock-free atomic is a bool in memory.
  const bool* getAbortFlag() const {
    static_assert(sizeof(std::atomic<bool>) == sizeof(bool) && std::atomic<bool>::is_always_lock_free);
    return reinterpret_cast<const bool*>(&mCanceled);
  }
  void processResult(kvGenericResult& result) { processResultImpl(result); }

  /// The runner's processing context, set only while `processResult` runs.
  void setProcessingContext(kv::client::InstanceIdToGeomIdConverter* converter,
                            const std::vector<std::uint32_t>* trianglesPerGeomId,
                            const of::ofGeometricDbCache* geometricDbCache);
  void clearProcessingContext() { setProcessingContext(nullptr, nullptr, nullptr); }

  /// Where the statistics of this task are counted.
  virtual std::string getStatisticsKey() const;

  /// "SELECT " + the quoted session schema + "." + `call`.
  std::string makeStatement(const std::string& call) const;

  std::string mSessionId;
  std::int32_t mType;
  std::int32_t mSkipExecution;
  tObject* mObject;
  std::string mErrorMessage;
  tObject::tReferencedObjectCstVector mDependencies;
  std::int32_t mContentHash = 0;
  std::int32_t mSequenceNumber;

protected:
  /// The context's converter, or one without cache that converts nothing.
  kv::client::InstanceIdToGeomIdConverter& editConverter();
  const std::vector<std::uint32_t>* getTrianglesPerGeomId() const { return mTrianglesPerGeomId; }
  const of::ofGeometricDbCache& getGeometricDbCache() const;
  static void setServerSideId(tObject& object, std::uint64_t id) { object.setServerSideId(id); }
  /// For work that polls the cancellation on the runner thread.
  const std::atomic<bool>* canceledFlag() const { return &mCanceled; }

private:
  const std::vector<std::uint32_t>* mTrianglesPerGeomId = nullptr;
  kv::client::InstanceIdToGeomIdConverter* mConverter = nullptr;
  const of::ofGeometricDbCache* mGeometricDbCache = nullptr;
  std::atomic<bool> mCanceled{false};
};

} // namespace kv::kvimpl::filtermgrprivate
