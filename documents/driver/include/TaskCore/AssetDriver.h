#pragma once

#include <TaskCore/ContainerInterface.h>
#include <TaskCore/PrivateContainer.h>
#include <TaskCore/TaskCoreExport.h>

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <KalKernel/kalFrameUpdater.h>
#include <qzSystem/qzEnumHelperInterface.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::client {
class AttributesDictionnaryInterface;
class CqlToElastic;
} // namespace kv::client

namespace kv::asset {

class ContainerInterface;

/// The storage driver of the review documents: one worker thread that runs
/// storage requests one at a time (fetch, commit, delete, search,
/// aggregation, archive export and import) against the project's CouchDB
/// database and its Elasticsearch index, and a frame updater that hands each
/// finished request back to its caller.
///
/// Threads: the request methods, onFrameUpdate, cancelTreatment and
/// setSessionInformations are called from the GUI thread; waitEndOfTask and
/// cancelCurrentRequest from any thread. createESQuery translates with the
/// driver's one query translator: one thread at a time (the GUI thread).
/// A request only installs a task and returns; its callback runs later on
/// the thread that calls onFrameUpdate or waitEndOfTask. Requests never
/// touch live containers: they carry records in and out. Requests that the
/// driver refuses answer false and never call their callback; failures
/// inside a task are reported per item in the results, never by the answer.
///
/// Ownership: the driver owns its worker, the installed task and the results
/// until the callback returns (the callback may move them out). The
/// attributes dictionary is not owned and must outlive the driver. The
/// destructor cancels a running task, waits for the worker and drops the
/// task's results without calling its callback.
class TASKCORE_EXPORT AssetDriver : public qz::qzThread, public kal::kalFrameUpdater {
public:
  /// Who works on what: copied by value into every task when it starts.
  struct TASKCORE_EXPORT SessionInformations {
    QByteArray mUserId;
    QString mUserName;
    std::vector<QByteArray> mTeams;
    qz::couch::CouchConnectionParameters mCouchParameters;
    qz::elasticsearch::ESConnectionParameters mESParameters;
    std::string mProjectId;
    /// The project id followed by "_assets".
    std::string mDatabaseName;
    std::string mBuildId;
    std::string mBuildDate;
  };

  enum RequestResultStatusType {
    RRST_Ok = 0,
    RRST_UpToDate,
    RRST_FailDueToConflict,
    RRST_NotFoundMissing,
    RRST_NotFoundDeleted,
    RRST_CriticalError,
    RRST_Canceled,
    RRST_UnknownError,
    RRST_EnumCount
  };
  /// The value-to-names map of RequestResultStatusType, parsed once from
  /// its declaration.
  static const qz::EnumHelperInterface::tEnumToStringMap&
  __GetEnumToStringMapOf_RequestResultStatusType();

  /// The outcome of one request item.
  struct TASKCORE_EXPORT RequestResultStatus {
    RequestResultStatus() = default;
    RequestResultStatus(RequestResultStatusType type, const std::string& messageUtf8);
    RequestResultStatus(RequestResultStatusType type, const QString& message);
    /// The type's name, then one blank and the message when there is one.
    QString toString() const;

    RequestResultStatusType mType = RRST_UnknownError;
    QString mMessage;
  };

  enum GetBehavior { GB_ListedRevisions = 1, GB_SkipUpToDate = 2, GB_CheckThenGetAll = 3 };

  using tRevisionInformations = ContainerInterface::tRevisionInformations;

  struct TASKCORE_EXPORT tGetResult {
    PrivateContainer mContainer;
    /// The revisions the database lists in "_conflicts", in its order.
    std::vector<QByteArray> mConflicts;
    RequestResultStatus mStatus;
  };
  struct TASKCORE_EXPORT tCommitRequest {
    PrivateContainer mContainer;
    /// Other revisions of the document that this save replaces; deleted
    /// after a successful save.
    std::vector<QByteArray> mConflictRevisions;
    bool mSkipWriteRightsCheck = false;
  };
  struct TASKCORE_EXPORT tCommitResult {
    tRevisionInformations mRevisions;
    RequestResultStatus mStatus;
  };
  struct TASKCORE_EXPORT tDeleteRequest {
    QByteArray mDocumentId;
    QByteArray mRevision;
  };
  struct TASKCORE_EXPORT tDeleteResult {
    QByteArray mDocumentId;
    QByteArray mRevision;
    RequestResultStatus mStatus;
  };
  struct TASKCORE_EXPORT tExportRequest {
    PrivateContainer mContainer;
    /// UTF-8 path of the archive to create or overwrite.
    QString mFilePath;
    bool mCompress = false;
    bool mPrettyJson = false;
  };
  struct TASKCORE_EXPORT tExportResult {
    tRevisionInformations mRevisions;
    /// The request's path once the revision records were extracted.
    QString mFilePath;
    RequestResultStatus mStatus;
  };
  struct TASKCORE_EXPORT tImportResult {
    QString mFilePath;
    PrivateContainer mContainer;
    RequestResultStatus mStatus;
  };

  /// Container id to the revisions asked for, ordered byte by byte.
  using tGetRequests = std::map<QByteArray, std::vector<QByteArray>>;
  /// Container id to its results, in the order they were filed.
  using tGetResults = std::map<QByteArray, std::list<tGetResult>>;
  using tCommitRequests = std::list<tCommitRequest>;
  using tCommitResults = std::list<tCommitResult>;
  using tDeleteRequests = std::list<tDeleteRequest>;
  using tDeleteResults = std::list<tDeleteResult>;
  using tExportRequests = std::list<tExportRequest>;
  using tExportResults = std::list<tExportResult>;
  using tImportResults = std::list<tImportResult>;

  /// Which stored containers a search or an aggregation keeps. An empty list
  /// adds no condition on its field.
  struct TASKCORE_EXPORT FilterInformations {
    /// A container matches when its "apptype" is any of them.
    QStringList mAppTypes;
    /// ... when any of them saved one of its revisions.
    QStringList mSaveUsers;
    /// ... when it carries all of them.
    QStringList mTags;
    /// The teams of the searching user.
    QStringList mTeams;
    /// The id of the searching user.
    QString mUserId;
    /// True: no access-right condition, every container is seen.
    bool mIgnoreAccessRights = false;
  };

  /// Sort field and order of a search; other values sort on the empty
  /// field name, descending.
  enum QuerySortBy : std::int32_t {
    QSB_SaveUser = 0,          // "revinfo.saveuser", ascending
    QSB_SaveDateDescending,    // "revinfo.savedate", descending
    QSB_SaveDateAscending,     // "revinfo.savedate", ascending
    QSB_AppType,               // "apptype", descending
    QSB_Name                   // "name._raw", ascending
  };

  /// Bits that may be combined in a request; the results use single bits.
  enum AggregationTerm : std::uint32_t {
    AT_Tags = 1,     // "tags"
    AT_Creator = 2,  // "creationuser"
    AT_Modifier = 4  // "revinfo.revisionhistory.saveuser"
  };

  /// Containers in hit order, without their contents and resources.
  using tSearchResults = std::list<PrivateContainer>;
  /// Per term, the bucket keys in the order the index lists them.
  using tAggregationResults = std::map<AggregationTerm, std::list<std::string>>;

  using tGetCallback = void (*)(tGetResults& results, void* userData);
  using tCommitCallback = void (*)(tCommitResults& results, void* userData);
  using tDeleteCallback = void (*)(tDeleteResults& results, void* userData);
  using tExportCallback = void (*)(tExportResults& results, void* userData);
  using tImportCallback = void (*)(tImportResults& results, void* userData);
  /// `total` is the index's hit count, which may exceed the results.
  using tSearchCallback = void (*)(tSearchResults& results, unsigned int total,
                                   RequestResultStatus status, void* userData);
  using tAggregationCallback = void (*)(tAggregationResults& results, unsigned int count,
                                        RequestResultStatus status, void* userData);

  /// The task records and the worker's context, defined inside the library.
  struct ThreadTask;
  struct ThreadCtx;

  /// Starts the worker (also when disabled). The token holder is copied: it
  /// shares the token with its source.
  AssetDriver(const kv::client::AttributesDictionnaryInterface* dictionary,
              const qz::qzMultithreadTemplateHolder<std::string>& tokenHolder, bool disabled);
  ~AssetDriver() override;
  AssetDriver(const AssetDriver&) = delete;
  AssetDriver& operator=(const AssetDriver&) = delete;

  /// Reaches the next task, never the running one. A trailing empty path
  /// segment of the server URLs is dropped, since the database refuses
  /// "//db" paths.
  void setSessionInformations(const SessionInformations& informations);

  // Requests: true when the task was installed. The request maps and lists
  // taken by non-constant reference are emptied, also when refused.
  bool getContainers(tGetRequests& requests, GetBehavior behavior, tGetCallback callback,
                     void* userData, bool interruptible);
  bool commitContainers(tCommitRequests& requests, tCommitCallback callback, void* userData);
  bool deleteContainers(tDeleteRequests& requests, tDeleteCallback callback, void* userData);
  bool exportContainers(const tExportRequests& requests, tExportCallback callback,
                        void* userData);
  bool importContainers(const QStringList& filePaths, tImportCallback callback, void* userData);
  /// Posts a body that createESQuery built to the index's "_search".
  bool searchContainers(const QByteArray& query, tSearchCallback callback, void* userData);
  /// Builds the body on the calling thread, then queues it (also when it is
  /// empty: no bit set).
  bool getAggregation(AggregationTerm terms, const FilterInformations& filter,
                      tAggregationCallback callback, void* userData);

  /// The search body: the containers that pass the filter and match the
  /// text (every one for an empty text; with `nameCheck`, those named the
  /// text in any case other than `excludedId`), sorted, at most `maxHits`.
  /// Empty when the text does not translate (logged) or a template is
  /// missing.
  QByteArray createESQuery(const QString& text, const FilterInformations& filter,
                           std::uint64_t maxHits, QuerySortBy sortBy, bool nameCheck,
                           const QString& excludedId) const;

  /// From installation until the result has been delivered.
  bool isTaskRunning() const { return mCurrentTask.load() != nullptr; }
  /// Asks the installed task to stop; false when none is installed.
  bool cancelCurrentRequest();
  /// Returns once the task installed at the call has been delivered (its
  /// callback has run, on this thread or at a frame update).
  void waitEndOfTask();

  void onFrameUpdate() override;
  void cancelTreatment() override;

  /// Stores in the container the size of its document (indented, without
  /// resources) plus its resources, when it needs an update. Calling thread.
  void estimateContainerSize(ContainerInterface* container) const;

  /// The revision records of a container tree, by container id; false when
  /// an id occurs twice (entries inserted until then stay).
  static bool ExtractRevisionInformations(const PrivateContainer& container,
                                          tRevisionInformations& informations);
  /// Logs (DEBUG "debugAsset") containers and contents that occur twice in
  /// the batch; changes nothing.
  void debugCheckContainerIndependance(const std::vector<const PrivateContainer*>& containers) const;

  static QString RequestResultStatusTypeToString(RequestResultStatusType type);

protected:
  void run() override;

private:
  friend struct AssetDriverAccess;
  using tTaskBody = std::function<void(ThreadTask& task, ThreadCtx& context)>;

  TASKCORE_NO_EXPORT bool startTask(ThreadTask* task);
  TASKCORE_NO_EXPORT void runTask(ThreadTask& task, ThreadCtx& context);

  TASKCORE_NO_EXPORT static void ProcessGetTask(ThreadTask& task, ThreadCtx& context);
  /// Files one result per requested id from a bulk "_all_docs" reply
  /// (emptied): its row's, or RRST_UnknownError for an id the reply holds
  /// no row of (every id when the reply is no object with "rows"). Rows of
  /// ids not requested, and a second row of an id, are ignored.
  TASKCORE_NO_EXPORT static void
  ReadBulkDocuments(std::string& reply, const std::set<QByteArray>& requested, tGetResults& results,
                    const kv::client::AttributesDictionnaryInterface* dictionary);
  TASKCORE_NO_EXPORT static void ProcessCommitTask(ThreadTask& task, ThreadCtx& context);
  TASKCORE_NO_EXPORT static void ProcessDeleteTask(ThreadTask& task, ThreadCtx& context);
  TASKCORE_NO_EXPORT static void ProcessExportTask(ThreadTask& task, ThreadCtx& context);
  TASKCORE_NO_EXPORT static void ProcessImportTask(ThreadTask& task, ThreadCtx& context);
  TASKCORE_NO_EXPORT static void ProcessSearchTask(ThreadTask& task, ThreadCtx& context);
  TASKCORE_NO_EXPORT static void ProcessAggregationTask(ThreadTask& task, ThreadCtx& context);
  /// The readers of the index's answers; the status tells how they went.
  TASKCORE_NO_EXPORT static void ReadSearchReply(const std::string& body, tSearchResults& results,
                                                 unsigned int& total, RequestResultStatus& status);
  TASKCORE_NO_EXPORT static void ReadAggregationReply(const std::string& body,
                                                      tAggregationResults& results,
                                                      RequestResultStatus& status);
  /// The filter clauses as a JSON array ("[]" when none); `hasClauses`
  /// tells whether there is one.
  TASKCORE_NO_EXPORT QString createESFilter(const FilterInformations& filter,
                                            bool& hasClauses) const;
  /// Empty when no bit is set or the template is missing.
  TASKCORE_NO_EXPORT QByteArray createESAggregationQuery(AggregationTerm terms,
                                                         const FilterInformations& filter);
  TASKCORE_NO_EXPORT static bool
  CheckUserWriteRights(const QByteArray& documentId, const QByteArray& revision,
                       ThreadCtx& context,
                       const kv::client::AttributesDictionnaryInterface* dictionary);
  TASKCORE_NO_EXPORT static bool
  UpdateRevisionInformationsBeforeSave(const SessionInformations& session,
                                       PrivateContainer& container, bool commit);

  /// Written under mMutex; read without it by isTaskRunning.
  std::atomic<ThreadTask*> mCurrentTask{nullptr};
  qz::qzMultithreadTemplateHolder<std::string> mTokenHolder;
  SessionInformations mSessionInformations;
  const kv::client::AttributesDictionnaryInterface* mAttributesDictionnary;
  /// Translates search texts; keeps the state of its last translation.
  std::unique_ptr<kv::client::CqlToElastic> mCqlToElastic;
  mutable qz::qzMutex mMutex;
  qz::qzWaitCondition mWaitCondition;
  const bool mDisabled;
  bool mStopRequested = false;
  /// A plain byte, since the HTTP layer polls it through a pointer; every
  /// access goes through std::atomic_ref.
  alignas(std::atomic_ref<bool>::required_alignment) bool mCancelRequested = false;
  bool mTaskFinished = false;
  /// Serial numbers of the last installed and the last delivered task, so
  /// that a wait tells its task from a later one at the same address.
  std::uint64_t mInstalledSerial = 0;
  std::atomic<std::uint64_t> mDeliveredSerial{0};
  /// The worker has warned that the token cannot go into a header line.
  bool mTokenWarned = false;
  /// Replaces the task bodies (tests only, set before the first request).
  tTaskBody mTaskBodyOverride;
};

TASKCORE_EXPORT std::ostream& operator<<(std::ostream& stream,
                                         const AssetDriver::RequestResultStatus& status);

} // namespace kv::asset
