#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>

#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz::http {
class HttpConnectionPool;
}
namespace qz::pg {
class qzPostgreConnectionPool;
}

namespace kv::proxy {

/// The river destination that keeps a project's search index in step with
/// its document store. The index is two physical slots P_a and P_b; the
/// master alias P names the complete one and the indexing alias P_indexing
/// the one being written (the other slot while a mapping change rebuilds
/// the index). The bookkeeping (mapping and sync sequences, cleanup fence,
/// creation descriptor) lives in the "_doc" mapping's "_meta".
///
/// Ownership and threads: the owner builds the adapter and hands it to
/// DocStoreRiver::addRiver, which owns it from then on and calls the river
/// operations from its worker thread only. The two pools are held by
/// reference and must outlive the adapter. getIndexInfoSequenceNumber may be
/// read from any thread. Failures answer false after one log line; nothing
/// throws.
class DAEMONRELAYCORE_EXPORT DocStoreRiverEsAdapter : public DocStoreRiver::DstAdapter {
public:
  /// The state of one index (or of the index behind an alias) as read back
  /// from the server. The sequences and the fence are meaningful only when
  /// neither flag is set.
  struct DAEMONRELAYCORE_EXPORT IndexInfo {
    std::string indexName;
    std::string cleanupFence;
    std::int64_t mappingSeq = 0;
    std::int64_t lastSyncSeq = 0;
    std::int64_t lastConfOrLinkMdSeq = 0;
    bool isMissing = false;
    /// The creation descriptor stored at creation differs from the live one:
    /// the index was replaced behind the system's back.
    bool shouldBeRecreated = false;

    bool isMissingOrShouldBeRecreated() const { return isMissing || shouldBeRecreated; }
  };

  /// Told of every processed document (on the river's worker thread) and,
  /// with an empty document name, of a change of the project's "conf" and
  /// "linkmetadata" documents.
  using tDocumentCallback = void (*)(const std::string& projectName, const std::string& docName,
                                     DocType type, void* userData);

  /// Searches the index for documents named in a batch of headers, in groups
  /// small enough for the server's clause limit, and hands every hit to
  /// onDocument. The buffers are reused from group to group; one thread.
  class DAEMONRELAYCORE_EXPORT RetrieveDocsFromIndexFunctorInterface {
  public:
    /// The condition on the indexed "ts" against the header's ts.
    enum TsPolicy : std::int32_t { NoTs = 0, TsLower = 1, TsLowerOrEqual = 2, TsGreaterOrEqual = 3, TsGreater = 4 };

    RetrieveDocsFromIndexFunctorInterface() = default;
    RetrieveDocsFromIndexFunctorInterface(const RetrieveDocsFromIndexFunctorInterface&) = default;
    RetrieveDocsFromIndexFunctorInterface& operator=(const RetrieveDocsFromIndexFunctorInterface&) = default;
    virtual ~RetrieveDocsFromIndexFunctorInterface();

    /// False (CRITICAL line) when a search fails or its answer cannot be
    /// read, and when onDocument asks to stop.
    bool requestDocuments(const std::list<DocStoreRiver::DocStoreEntryHeader>& headers, TsPolicy policy,
                          bool withSource, qz::http::HttpConnection& connection, const qz::Url& searchUrl);

  protected:
    /// One hit; false stops the search.
    virtual bool onDocument(std::string& id, qz::qzVariant::qzVariantMapImpl& source) = 0;

    std::vector<char> mRequestBuffer;
    std::vector<char> mResponseBuffer;
  };

  /// Collects the ids of the hits into a caller's set; stops when the
  /// caller's stop flag is raised. Both are held by reference.
  class DAEMONRELAYCORE_EXPORT RetrieveDocsFromIndexFunctor : public RetrieveDocsFromIndexFunctorInterface {
  public:
    RetrieveDocsFromIndexFunctor(const bool& stop, std::set<std::string>& foundIds);

  protected:
    bool onDocument(std::string& id, qz::qzVariant::qzVariantMapImpl& source) override;

  private:
    const bool& mStop;
    std::set<std::string>& mFoundIds;
  };

  DocStoreRiverEsAdapter(const qz::elasticsearch::ESConnectionParameters& esParameters,
                         const std::string& projectName, qz::http::HttpConnectionPool& httpPool,
                         qz::pg::qzPostgreConnectionPool& pgPool,
                         const qz::pg::qzPostgreConnectionParameters& pgParameters,
                         tDocumentCallback callback, void* callbackUserData, bool verbose);
  ~DocStoreRiverEsAdapter() override;
  DocStoreRiverEsAdapter(const DocStoreRiverEsAdapter&) = delete;
  DocStoreRiverEsAdapter& operator=(const DocStoreRiverEsAdapter&) = delete;

  const char* getDebugDisplayName() const override;
  bool isNeedToProcessDocuments() override;
  bool onAllDocumentsRetrieved(std::int64_t seq, const bool& stop) override;
  bool onStartRiver(std::int64_t& seq, bool skipCleanup, const bool& stop) override;
  bool removeDocumentsThatAreNotNeeded(std::list<DocStoreRiver::DocStoreEntryHeader>& headers, bool& needRestart,
                                       const bool& stop) override;
  bool processDocument(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop,
                       std::unique_ptr<AdapterDataInterface>& data) override;
  bool uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries, std::int64_t lastSeq, const bool& stop,
                       std::unique_ptr<AdapterDataInterface>& data) override;

  /// The sequence for which the index information document was last written
  /// or found current; -1 until then and after every start. Any thread.
  std::int64_t getIndexInfoSequenceNumber() const { return mIndexInfoSequenceNumber.load(); }

  /// Reads the state of an index or alias; a missing one is a success with
  /// isMissing set. Any thread.
  static bool RetrieveIndexInfo(const std::string& name, IndexInfo& info, qz::http::HttpConnectionPool& httpPool,
                                const qz::elasticsearch::ESConnectionParameters& server);
  /// Drops both slots of a project; true when both are gone.
  static bool RemoveEsMetadataIndex(const std::string& projectName, qz::http::HttpConnection& connection,
                                    const qz::elasticsearch::ESConnectionParameters& server);
  /// creation date + "_" + uuid of a `_settings` answer; empty when either is.
  static std::string ComputeCreationDescriptor(const qz::qzVariant::qzVariantMapImpl& settings);

private:
  friend struct DocStoreRiverEsAdapterTestAccess;
  /// Monotonic milliseconds.
  using tClock = std::int64_t (*)();

  static bool DropIndex(qz::http::HttpConnection& connection, const qz::elasticsearch::ESConnectionParameters& server,
                        const std::string& baseName, char slot);
  bool createIndex(char slot, qz::qzVariant::qzVariantMapImpl& mapping, std::int64_t mappingSeq,
                   const std::list<std::string>& aliases);
  bool retrieveIndexMapping(qz::qzVariant::qzVariantMapImpl& mapping, std::int64_t& mappingSeq);
  bool setAliasTarget(const std::string& alias, const std::string& target);
  bool getCleanupFence(std::string& fence);
  bool runIndexCleanup(IndexInfo& info, const bool& stop);
  bool updateIndexInfoDocument(const qz::qzVariant::qzVariantMapImpl& mappingAnswer, std::int64_t seq,
                               qz::http::HttpConnection& connection, const bool& stop);
  bool commitAndSync(std::int64_t seq, bool checkIndexInfo);
  /// Builds and sends the `_bulk` requests of a batch; see uploadDocuments.
  bool sendBulk(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop);
  qz::Url indexingUrl(const std::string& s1, const std::string& s2 = std::string()) const;

  std::atomic<std::int64_t> mIndexInfoSequenceNumber{-1};
  std::vector<char> mBulkBuffer;
  qz::http::HttpConnectionPool& mHttpPool;
  qz::http::HttpConnection::ConnectionParameters mBulkCallParameters;
  qz::elasticsearch::ESConnectionParameters mEsParameters;
  qz::pg::qzPostgreConnectionPool& mPgPool;
  qz::pg::qzPostgreConnectionParameters mPgParameters;
  std::string mProjectName;
  std::string mIndexingAliasName;
  tClock mClock;
  std::int64_t mCommitSnapMs = 0;
  bool mCommitTimerStarted = false;
  tDocumentCallback mDocumentCallback;
  void* mCallbackUserData;
  bool mIndexingInSecondary = false;
  bool mConfOrLinkChanged = false;
  bool mVerbose;
};

} // namespace kv::proxy
