#pragma once

#include <HttpKit/CouchChangesListener.h>
#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>

namespace qz::couch {

/// Feeds Elasticsearch indexes from CouchDB databases: each index keeps in
/// its "_meta" what it was made from and the sequence it has been fed up to.
class HTTPKIT_EXPORT CouchToEsRiverManager {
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

  /// Deletes the index and waits, in 100 ms steps up to `timeoutMs`, until
  /// the server reports it gone. True when it is gone (also when it never
  /// existed).
  static bool DeleteIndex(const std::string& indexName, qz::http::HttpConnection& connection,
                          const qz::elasticsearch::ESConnectionParameters& es, int timeoutMs);
  /// The managed indexes by the source database their meta names.
  static bool GetIndexList(qz::http::HttpConnection& connection,
                           const qz::elasticsearch::ESConnectionParameters& es,
                           std::map<std::string, std::list<std::string>>& indexesBySourceDb);
};

} // namespace qz::couch
