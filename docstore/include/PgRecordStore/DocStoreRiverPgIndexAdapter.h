#pragma once

#include <PgRecordStore/DocStoreRiverDstAdapter.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzVariant.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace qz::pg {
class qzPostgreConnectionLocker;
}

namespace kv::proxy {

struct PgIndexAdapterTestAccess;

/// A river destination that keeps a field index of a document store in the
/// schema "DocIndex" of an index database: every incoming revision gets a new
/// document identifier, its content and name are stored, the values of its
/// mapped fields go to one child table per field, and each batch is loaded
/// by one asynchronous query of binary COPY statements that also removes the
/// replaced revisions and records the batch's last sequence. When the
/// mapping definition's version changes, a new index is built (beside a
/// valid current one, in "DocIndexTmp").
///
/// Every index connection is borrowed from the pool given here, for one
/// operation at a time; the pool must outlive the adapter. Failures answer
/// false after a CRITICAL line. Threads: as every adapter. onStartRiver,
/// processDocument and onAllDocumentsRetrieved change the index state and
/// never overlap; uploadDocuments reads only its batch data, the schema name
/// and the parameters, so it may run beside the next batch's processing.
class PGRECORDSTORE_EXPORT DocStoreRiverPgIndexAdapter : public DocStoreRiver::DstAdapter {
public:
  class IndexMapping;
  class IndexationCustomizerInterface;

  /// Takes the customiser out of `customizer` (which may be empty).
  DocStoreRiverPgIndexAdapter(const qz::pg::qzPostgreConnectionParameters& indexDatabase,
                              qz::pg::qzPostgreConnectionPool& pool,
                              std::unique_ptr<IndexationCustomizerInterface>& customizer);
  ~DocStoreRiverPgIndexAdapter() override;
  DocStoreRiverPgIndexAdapter(const DocStoreRiverPgIndexAdapter&) = delete;
  DocStoreRiverPgIndexAdapter& operator=(const DocStoreRiverPgIndexAdapter&) = delete;

  const char* getDebugDisplayName() const override;
  bool isNeedToProcessDocuments() override;
  bool onAllDocumentsRetrieved(std::int64_t seq, const bool& stop) override;
  bool onStartRiver(std::int64_t& seq, bool atRegistration, const bool& stop) override;
  bool removeDocumentsThatAreNotNeeded(std::list<DocStoreRiver::DocStoreEntryHeader>& headers,
                                       bool& needRestart, const bool& stop) override;
  bool processDocument(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop,
                       std::unique_ptr<AdapterDataInterface>& data) override;
  bool uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries, std::int64_t lastSeq,
                       const bool& stop, std::unique_ptr<AdapterDataInterface>& data) override;

private:
  friend struct PgIndexAdapterTestAccess;
  struct IndexState;
  class BatchData;

  /// The customiser's definition, or the default one (nothing indexed but the
  /// documents) with the version "__default__" + the library's version.
  PGRECORDSTORE_NO_EXPORT void retrieveIndexMappingDefinition(qz::qzVariant::qzVariantMapImpl& definition,
                                                              std::string& version) const;
  /// Reads the stored state of "DocIndex"; a missing schema is a new index.
  /// False (logged) when a query fails.
  PGRECORDSTORE_NO_EXPORT static bool ReadStoredState(qz::pg::qzPostgreConnectionLocker& locker, IndexState& state);
  /// Runs the pending statements and the UPDATE of "IndexInfo"; the pending
  /// statements stay for the next save when it fails (logged).
  PGRECORDSTORE_NO_EXPORT static bool SaveState(qz::pg::qzPostgreConnectionLocker& locker, IndexState& state);
  /// Adds the entries of one object level of a definition; problems are
  /// WARNING lines and the faulty member is skipped.
  PGRECORDSTORE_NO_EXPORT static void BuildIndexMappingRecurse(IndexMapping& mapping, const std::string& path,
                                                               const qz::qzVariant::qzVariantMapImpl& definition,
                                                               bool insideNested);

  qz::pg::qzPostgreConnectionPool& mPool;
  qz::pg::qzPostgreConnectionParameters mIndexDatabase;
  std::unique_ptr<IndexState> mState;
  std::unique_ptr<IndexationCustomizerInterface> mCustomizer;
};

} // namespace kv::proxy
