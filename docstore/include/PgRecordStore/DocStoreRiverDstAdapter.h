#pragma once

#include <PgRecordStore/DocStoreRiver.h>

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace kv::proxy {

/// One document as a river lists it before reading its content.
struct DocStoreRiver::DocStoreEntryHeader {
  std::string docname;
  std::int16_t type = 0;
  std::int64_t ts = 0;
  std::int64_t seq = 0; ///< change sequence of the last write of the document in the source
};

/// One document with its content exactly as the source stores it (compressed).
struct DocStoreRiver::DocStoreEntry {
  std::string docname;
  std::int16_t type = 0;
  std::int64_t ts = 0;
  std::int64_t seq = 0;
  std::vector<char> doccontent;
};

/// What a river writes into. The registry owns the adapter and its workers
/// call it in this order:
///  - at registration, `isNeedToProcessDocuments` once, then (when the river
///    is accepted) `onStartRiver(seq, true, ...)` under the registry lock;
///  - at every start, `onStartRiver(seq, false, ...)`: set `seq` to the first
///    change sequence still needed;
///  - per batch, `removeDocumentsThatAreNotNeeded` (headers in ascending
///    seq), `processDocument` (only when the registration answer was true),
///    `uploadDocuments` (entries in no particular order; `lastSeq` is the
///    batch's last sequence before filtering);
///  - `onAllDocumentsRetrieved(seq)` when everything up to `seq` went through.
/// A false answer fails the batch: the river waits 30 s and starts again.
///
/// Threads: calls run on worker threads without the registry lock. For one
/// river one operation never runs twice at once, but the batch operations of
/// successive batches may overlap one another. `stop` is the river's removal
/// flag and may turn true at any moment: read it with isStopRequested.
class PGRECORDSTORE_EXPORT DocStoreRiver::DstAdapter {
public:
  /// Per-batch working data that processDocument hands to uploadDocuments;
  /// the worker destroys it at the end of the batch.
  class PGRECORDSTORE_EXPORT AdapterDataInterface {
  public:
    AdapterDataInterface() = default;
    AdapterDataInterface(const AdapterDataInterface&) = default;
    AdapterDataInterface& operator=(const AdapterDataInterface&) = default;
    virtual ~AdapterDataInterface();
  };

  virtual ~DstAdapter();

  /// A constant text; any thread, any time.
  virtual const char* getDebugDisplayName() const = 0;
  virtual bool isNeedToProcessDocuments() = 0;
  virtual bool onAllDocumentsRetrieved(std::int64_t seq, const bool& stop) = 0;
  virtual bool onStartRiver(std::int64_t& seq, bool atRegistration, const bool& stop) = 0;
  virtual bool removeDocumentsThatAreNotNeeded(std::list<DocStoreEntryHeader>& headers,
                                               bool& needRestart, const bool& stop) = 0;
  virtual bool processDocument(std::list<DocStoreEntry>& entries, const bool& stop,
                               std::unique_ptr<AdapterDataInterface>& data) = 0;
  virtual bool uploadDocuments(std::list<DocStoreEntry>& entries, std::int64_t lastSeq,
                               const bool& stop, std::unique_ptr<AdapterDataInterface>& data) = 0;

  /// Reads a stop flag that another thread may set while the call runs.
  static bool isStopRequested(const bool& stop);

protected:
  DstAdapter() = default;
  DstAdapter(const DstAdapter&) = default;
  DstAdapter& operator=(const DstAdapter&) = default;

  /// The registry's pool and the river's source; set at registration.
  qz::pg::qzPostgreConnectionPool& getPgConnectionPool() const { return *mPgConnectionPool; }
  const qz::pg::qzPostgreConnectionParameters& getSrcPgParameters() const { return *mSrcPgParameters; }

private:
  friend class DocStoreRiver;

  qz::pg::qzPostgreConnectionPool* mPgConnectionPool = nullptr;
  const qz::pg::qzPostgreConnectionParameters* mSrcPgParameters = nullptr;
};

} // namespace kv::proxy
