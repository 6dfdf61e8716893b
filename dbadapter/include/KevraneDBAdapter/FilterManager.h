#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <QObject>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace qz {
class qzMutex;
class Url;
template <typename T> class qzMultithreadTemplateHolder;
namespace http {
class HttpConnectionPool;
}
namespace pg {
class qzPostgreBinaryQueryInterface;
class qzPostgreConnectionParameters;
class qzPostgreConnectionPool;
} // namespace pg
} // namespace qz

namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
class UniversalQebDriver;
} // namespace of

namespace kv::client {
class CommonServicesInterface;
class Filter;
class InstanceIdToGeomIdCache;
} // namespace kv::client

namespace kv::kvimpl {

class ConfContextImplementationKevrane;
class FilterImplementationKevrane;
class FilterSolverImplementationKevrane;
class UseCaseImplInterface;
class UseCaseSolverImplementationKevrane;
class VisibilityContextImplementationKevrane;
class FilterManager_Private;
class kvGenericResult;

namespace filtermgrprivate {
class Task;
}

/// The one scheduler of the database adapter. Every implementation object
/// of the client query model is a server-side object registered here from
/// construction to destruction; each of its requests becomes a task that
/// is queued, ordered by dependency, run on a worker runner as one SQL call
/// in the data session's schema and finalized on the GUI thread.
///
/// Created once by the adapter's entry object (`Get`/`Edit` reach it), on
/// the GUI thread, which makes every call but the statistics. Runners call
/// back only through `pushTaskToFinalize` and `dispatchTasks`. Owns its
/// runners, its tasks, the all-part-instances filter and the instance-id
/// cache; points to the registered implementations without owning them.
class KEVRANEDBADAPTER_EXPORT FilterManager : public QObject {
  Q_OBJECT
public:
  /// The base that makes an implementation object a server-side object.
  class KEVRANEDBADAPTER_EXPORT ReferencedObjectInterface {
  public:
    using tReferencedObjectCstVector = std::set<const ReferencedObjectInterface*>;
    using tLiveSet = std::set<const ReferencedObjectInterface*>;

    /// What a task keeps of an object that it reads at dispatch: its
    /// address, and the serial that tells it from an object made later at
    /// the same address once it is gone.
    struct KEVRANEDBADAPTER_EXPORT Handle {
      Handle() = default;
      explicit Handle(const ReferencedObjectInterface* object)
          : object(object), serial(object ? object->mObjectSerial : 0) {}
      /// The object when it is in `live` and still the one taken; null
      /// otherwise. Reads the object only once it is known to be live.
      const ReferencedObjectInterface* get(const tLiveSet& live) const;

      const ReferencedObjectInterface* object = nullptr;
      std::uint64_t serial = 0;
    };

    ReferencedObjectInterface();
    /// Takes the server id over; the copy is another object, with its own
    /// serial.
    ReferencedObjectInterface(const ReferencedObjectInterface& other);
    ReferencedObjectInterface& operator=(const ReferencedObjectInterface&) = delete;
    virtual ~ReferencedObjectInterface() = default;

    /// Adds to `out` the live objects this object's requests depend on.
    virtual void appendReferencedObjects(tReferencedObjectCstVector& out, const tLiveSet& live) const = 0;

    /// "ServerId " and the server id in decimal: the debug text of every
    /// implementation of the adapter.
    std::string getServerSideIdDebugString() const;

    /// 0 until the object exists on the server.
    std::uint64_t getServerSideId() const { return mServerSideId.load(std::memory_order_acquire); }

    /// `object` when it is a member of `live`; null otherwise.
    static const ReferencedObjectInterface* GetReferencedObjectFromList(const ReferencedObjectInterface* object,
                                                                        const tLiveSet& live);

  private:
    friend class filtermgrprivate::Task;
    void setServerSideId(std::uint64_t id) { mServerSideId.store(id, std::memory_order_release); }

    // Written under the queue lock on a runner's completion, read by the GUI
    // thread for debug texts: atomic so that neither needs the other's lock.
    std::atomic<std::uint64_t> mServerSideId{0};
    // Unique over the process's life; fixed at construction.
    const std::uint64_t mObjectSerial;
  };

  using tSetupFunction = bool (*)(void* context, qz::pg::qzPostgreBinaryQueryInterface& query);
  using tProcessFunction = bool (*)(void* context, kvGenericResult& result);

  FilterManager();
  ~FilterManager() override;
  FilterManager(const FilterManager&) = delete;
  FilterManager& operator=(const FilterManager&) = delete;

  static const FilterManager* Get();
  static FilterManager* Edit();

  /// Loads the build's instance-id table, creates `workerCount` runners (at
  /// least one) and queues the manager's init task and the
  /// all-part-instances filter. The runners are PostgreSQL runners on the
  /// pool when a pooled connection for `pgParameters` opens, otherwise SQL
  /// over HTTP runners posting to `url` through `httpPool` with the bearer
  /// token of `token`. False, disconnected, when the table cannot be read
  /// or neither route is there (one CRITICAL line says so). A second call
  /// first disconnects; registered objects keep their server ids.
  bool connectToDb(const std::string& sessionId, const of::ofDMUInfo& dmuInfo, qz::pg::qzPostgreConnectionPool* pgPool,
                   const qz::pg::qzPostgreConnectionParameters& pgParameters, qz::http::HttpConnectionPool* httpPool,
                   const qz::Url& url, const qz::qzMultithreadTemplateHolder<std::string>& token,
                   const of::ofGeometricDbCache& geometricDbCache, std::uint8_t workerCount,
                   const kv::client::CommonServicesInterface* commonServices);
  /// Stops and joins the runners and deletes every queued task. Safe when
  /// not connected.
  void disconnectFromDb();

  // Registration and requests of the implementation classes.
  void onFilterCreated(FilterImplementationKevrane* filter);
  void onFilterUpdate(FilterImplementationKevrane* filter, const std::vector<std::vector<char>>& content, bool flag);
  void onFilterCanceled(FilterImplementationKevrane* filter);
  void onFilterDeleted(FilterImplementationKevrane* filter);
  void onConfContextCreated(ConfContextImplementationKevrane* context);
  void onConfContextUpdate(ConfContextImplementationKevrane* context);
  void onConfContextCancel(ConfContextImplementationKevrane* context);
  void onConfContextDeleted(ConfContextImplementationKevrane* context);
  void onSolverCreated(FilterSolverImplementationKevrane* solver);
  /// Evaluates the solver's tree as it stands now.
  void onSolverSolve(FilterSolverImplementationKevrane* solver, bool withPartInstances);
  void onSolverCancel(FilterSolverImplementationKevrane* solver);
  void onSolverDeleted(FilterSolverImplementationKevrane* solver);
  void onVisibilityContextCreated(VisibilityContextImplementationKevrane* context);
  void onVisibilityContextUpdate(VisibilityContextImplementationKevrane* context, bool initWithAllInstanced);
  void onVisibilityContextCancel(VisibilityContextImplementationKevrane* context);
  void onVisibilityContextDeleted(VisibilityContextImplementationKevrane* context);
  /// A use-case solver has no server-side object: registration only makes
  /// it live.
  void onUseCaseSolverCreated(UseCaseSolverImplementationKevrane* solver);
  /// Runs `useCase` (taken over) for the solver.
  void onUseCaseSolverUpdate(UseCaseSolverImplementationKevrane* solver, UseCaseImplInterface* useCase);
  void onUseCaseSolverCancel(UseCaseSolverImplementationKevrane* solver);
  void onUseCaseSolverDeleted(UseCaseSolverImplementationKevrane* solver);

  /// The filter of every part instance, an inverted set's complement; null
  /// while disconnected.
  const kv::client::Filter* getAllPartInstancesFilter() const;

  /// Runs one query on the calling thread through the first runner; false
  /// when not connected.
  bool executeSynchronousQuery(void* context, tSetupFunction setup, tProcessFunction process);

  const std::string& getSessionId() const;
  const std::string& getBuildId() const;
  /// "UserData_" followed by the session id, unquoted.
  std::string getSessionSchemaName() const;
  const kv::client::CommonServicesInterface* getCommonService() const;
  void getQubDriver(qz::qzMutex*& mutex, of::UniversalQebDriver*& driver);

  /// Any thread: queued = pending + incoming, running, finalizing.
  void getStatistics(std::uint64_t& queued, std::uint64_t& running, std::uint64_t& finalizing) const;
  /// Any thread: one map per statistics key (see the source for the keys).
  void getUsageStatistics(qz::qzVariant::qzVariantMapImpl& out) const;

  // Runner entry points (any thread).
  /// Ends a task: statistics, then deleted (cancelled, or its object gone)
  /// or queued for finalization on the GUI thread. `lock` false when the
  /// caller holds the queue lock.
  void pushTaskToFinalize(filtermgrprivate::Task* task, bool lock, std::int64_t duration, std::int64_t sentBytes,
                          std::int64_t receivedBytes);
  /// Hands runnable pending tasks to idle runners.
  void dispatchTasks();

private slots:
  void mainThreadDeferredUpdate();

private:
  friend class FilterManager_Private;
  friend class TaskRunnerInterface;

  const of::ofGeometricDbCache* getGeometricDbCache() const;
  const kv::client::InstanceIdToGeomIdCache* getInstanceIdToGeomIdCache() const;
  const std::vector<std::uint32_t>* getTrianglesPerGeomIdCache() const;

  void onReferencedObjectCreated(ReferencedObjectInterface* object);
  void onReferencedObjectUpdate(ReferencedObjectInterface* object, filtermgrprivate::Task* task);
  void onReferencedObjectCanceled(ReferencedObjectInterface* object);
  void onReferencedObjectDeleted(ReferencedObjectInterface* object);
  void pushTaskToPending(filtermgrprivate::Task* task);
  void postDeferredUpdate();

  FilterManager_Private* mPrivate;
  std::atomic<bool> mDeferredUpdatePosted{false};

  static FilterManager* mThis;
};

/// Adds `object` and, through its own references, everything it depends on
/// to `out`, once each; objects not in `live` are ignored. Made for the
/// objects' `appendReferencedObjects`: a call made from inside one of them
/// is completed by the outermost call, so a chain of any depth takes no
/// stack per link.
KEVRANEDBADAPTER_EXPORT void addReferencedObjectRecursive(
    FilterManager::ReferencedObjectInterface::tReferencedObjectCstVector& out,
    const FilterManager::ReferencedObjectInterface* object,
    const FilterManager::ReferencedObjectInterface::tLiveSet& live);

} // namespace kv::kvimpl
