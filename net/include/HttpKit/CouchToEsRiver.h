#pragma once

#include <HttpKit/CouchChangesListener.h>
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace qz::couch {

namespace impl {
struct SourceDb;
} // namespace impl

/// Feeds Elasticsearch indexes from CouchDB databases: each index keeps in
/// its "_meta" what it was made from and the sequence it has been fed up to.
///
/// One manager thread follows the change feeds and prepares the indexes; a
/// fixed set of worker threads fetch the changed documents and write them
/// with `_bulk` requests. Every public operation may be called from any
/// thread; the object is created and destroyed by its owner's thread. A
/// failure anywhere restarts the database from the checkpoint its indexes
/// store; nothing throws.
class HTTPKIT_EXPORT CouchToEsRiverManager : public qz::qzThread {
public:
  struct HTTPKIT_EXPORT Parameters {
    using tDocumentFilter = bool (*)(qz::qzVariant::qzVariantMapImpl& document,
                                     std::string& indexName);

    Parameters();
    Parameters(const Parameters& other);
    Parameters(Parameters&& other) noexcept;
    Parameters& operator=(const Parameters& other);
    Parameters& operator=(Parameters&& other) noexcept;
    ~Parameters();

    std::int32_t mWorkerCount = 6;
    std::int32_t mParallelFetches = 16;
    std::int32_t mMaxChangesPerJob = 7500;
    std::int32_t mRefreshIntervalSec = 60;
    std::int32_t mMaxQueuedChanges = 250000;
    std::uint32_t mMaxBatchBytes = 104857600;
    tDocumentFilter mDocumentFilter = nullptr;
    ChangesListener::tCallback mChangeObserver = nullptr;
    void* mChangeObserverData = nullptr;
    CouchConnectionParameters mCouchParameters;
    qz::elasticsearch::ESConnectionParameters mESParameters;
  };

  struct HTTPKIT_EXPORT IndexDefinition {
    IndexDefinition();
    IndexDefinition(const IndexDefinition& other);
    IndexDefinition(IndexDefinition&& other) noexcept;
    IndexDefinition& operator=(const IndexDefinition& other);
    IndexDefinition& operator=(IndexDefinition&& other) noexcept;
    ~IndexDefinition();

    std::string mSourceDbName;
    std::string mIndexName;
    /// The content of "mappings/_doc" of the index.
    qz::qzVariant::qzVariantMapImpl mMapping;
    qz::qzVariant::qzVariantMapImpl mSettings;
    std::string mApplicationVersion;
    std::string mMappingRevision;
  };

  class Worker;

  /// Starts max(1, mWorkerCount) workers and the manager thread.
  explicit CouchToEsRiverManager(Parameters parameters);
  /// Removes every index (without dropping it), then stops every thread.
  ~CouchToEsRiverManager() override;
  CouchToEsRiverManager(const CouchToEsRiverManager&) = delete;
  CouchToEsRiverManager& operator=(const CouchToEsRiverManager&) = delete;

  /// Registers the index, or replaces the definition registered under the
  /// same database and index name; the database is prepared again.
  void addIndex(const IndexDefinition& definition);
  /// Unregisters the index and returns once no worker works on it; with
  /// `drop` the index is also deleted (also when it was not registered) and
  /// the deletion's result returned, otherwise true.
  bool removeIndex(const std::string& indexName, bool drop);
  /// False when no index of that name is registered; each output may be null.
  bool getIndexInfo(const std::string& indexName, std::string* mappingRevision,
                    std::uint64_t* lastSeq, std::string* creationDescriptor);
  /// Removes every index without dropping it and stops the manager thread.
  void closeManager();
  /// How long a restarted database rests before it is fed again (60 s) and
  /// how often the indexes of a database are checked (30 s): a seam for tests.
  void setDelays(std::int64_t restartBackOffMs, std::int64_t healthCheckMs);

  /// Deletes the index and waits, in 100 ms steps up to `timeoutMs`, until
  /// the server reports it gone. True when it is gone (also when it never
  /// existed).
  static bool DeleteIndex(const std::string& indexName, qz::http::HttpConnection& connection,
                          const qz::elasticsearch::ESConnectionParameters& es, int timeoutMs);
  /// The managed indexes by the source database their meta names.
  static bool GetIndexList(qz::http::HttpConnection& connection,
                           const qz::elasticsearch::ESConnectionParameters& es,
                           std::map<std::string, std::list<std::string>>& indexesBySourceDb);

protected:
  void run() override;

private:
  friend class Worker;
  using tSourceDbs = std::map<std::string, impl::SourceDb>;
  HTTPKIT_NO_EXPORT void cancelJobAndWait(const std::string& sourceDb);
  /// Whether a worker holds a job of the database taken under another
  /// generation than its current one (any job, once it is unregistered).
  HTTPKIT_NO_EXPORT bool holdsOlderJob(const std::string& sourceDb) const;

  Parameters mParameters;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  std::unique_ptr<tSourceDbs> mSourceDbs;
  std::list<std::unique_ptr<Worker>> mWorkers;
  bool mStop = false;
  /// Every generation a database gets is new: a job taken before a failure
  /// or a registration change never matches its database again, also once
  /// the failure's 0 was replaced or the database was erased and added back.
  std::uint64_t mLastGeneration = 0;
  std::int64_t mBackOffMs = 60000;
  std::int64_t mHealthCheckMs = 30000;
};

} // namespace qz::couch
