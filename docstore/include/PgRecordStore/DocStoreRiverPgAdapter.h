#pragma once

#include <PgRecordStore/DocStoreDocumentTester.h>
#include <PgRecordStore/DocStoreRiverDstAdapter.h>
#include <PgRecordStore/DocStoreUploader.h>

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>

namespace kv::proxy {

/// A river destination that keeps a second document store in step with the
/// source: it takes the newer revisions of the documents the destination
/// already holds (the others are dropped from every batch) and records how
/// far it got in the destination's "DocStore"."PgRiver" row named by the
/// river description, so a restarted river resumes there.
///
/// Every destination connection is borrowed from the pool given here, for
/// one operation at a time. The pool must outlive the adapter. Failures
/// answer false after a CRITICAL line. Threads: as every adapter (the filter
/// of one batch may run beside the upload of the previous one; they share
/// no state).
class PGRECORDSTORE_EXPORT DocStoreRiverPgAdapter : public DocStoreRiver::DstAdapter {
public:
  DocStoreRiverPgAdapter(const qz::pg::qzPostgreConnectionParameters& destination,
                         const std::string& riverDescription, qz::pg::qzPostgreConnectionPool& pool,
                         short (*typeCode)(const std::string&));
  ~DocStoreRiverPgAdapter() override;

  const std::string& getRiverDescription() const { return mRiverDescription; }

  /// The highest change sequence of `store`: 0 when it holds no document.
  static bool GetMaxDocumentSequence(std::int64_t& seq, const qz::pg::qzPostgreConnectionParameters& store,
                                     qz::pg::qzPostgreConnectionPool& pool);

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
  qz::pg::qzPostgreConnectionPool& mDestinationPool;
  qz::pg::qzPostgreConnectionParameters mPgParameters;
  std::string mRiverDescription;
  kv::server::DocStoreDocumentTester mTester;
  kv::server::DocStoreUploader mUploader;
  bool mUploadFailed = false;
};

} // namespace kv::proxy
