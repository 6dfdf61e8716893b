#include <PgRecordStore/DocStoreRiverPgAdapter.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>

namespace kv::proxy {
namespace {

constexpr unsigned int kUploadDocuments = 10000;
constexpr unsigned long long kUploadBytes = 134217728;

constexpr const char* kStartError = "Fail to get last sync seq on DocStoreRiverPgAdapter::onStartRiver : ";

qz::qzLogObject Critical() { return qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr()); }


} // namespace

DocStoreRiverPgAdapter::DocStoreRiverPgAdapter(const qz::pg::qzPostgreConnectionParameters& destination,
                                               const std::string& riverDescription,
                                               qz::pg::qzPostgreConnectionPool& pool,
                                               short (*typeCode)(const std::string&))
    : mDestinationPool(pool), mPgParameters(destination), mRiverDescription(riverDescription),
      mTester(pool, destination),
      mUploader(mUploadFailed, pool, destination, typeCode, {}, false, std::string(), kUploadDocuments,
                kUploadBytes) {}

DocStoreRiverPgAdapter::~DocStoreRiverPgAdapter() = default;

const char* DocStoreRiverPgAdapter::getDebugDisplayName() const { return "pg store"; }

bool DocStoreRiverPgAdapter::isNeedToProcessDocuments() { return false; }

bool DocStoreRiverPgAdapter::processDocument(std::list<DocStoreRiver::DocStoreEntry>&, const bool&,
                                             std::unique_ptr<AdapterDataInterface>&) {
  return false;
}

bool DocStoreRiverPgAdapter::onStartRiver(std::int64_t& seq, bool, const bool&) {
  qz::pg::qzPostgreConnectionLocker locker(mDestinationPool, mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Critical() << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery select(locker);
  select.setDebugLoggingEnabled(false);
  if (!select.setStatement("SELECT lastsyncseq FROM \"DocStore\".\"PgRiver\" WHERE (riverdescription = $1);",
                           {qz::pg::PG_TEXT}, true) ||
      !select.setParameterValueAsText(1, mRiverDescription) || !select.exec()) {
    Critical() << kStartError << select.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = select.getResult();
  if (result.getRowCount() >= 2) {
    Critical() << kStartError << "too many rows";
    return false;
  }
  if (result.getColumnCount() != 1) {
    Critical() << kStartError << "column inconsistency";
    return false;
  }
  if (result.getRowCount() == 1) {
    seq = result.getValueAsInt64(0, 0) + 1;
    return true;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery insert(locker);
  insert.setDebugLoggingEnabled(false);
  if (!insert.setStatement(
          "INSERT INTO \"DocStore\".\"PgRiver\" (riverdescription, lastsyncseq) VALUES ($1,0);",
          {qz::pg::PG_TEXT}, true) ||
      !insert.setParameterValueAsText(1, mRiverDescription) || !insert.exec()) {
    Critical() << kStartError << insert.getLastErrorMsg();
    return false;
  }
  seq = 0;
  return true;
}

bool DocStoreRiverPgAdapter::onAllDocumentsRetrieved(std::int64_t seq, const bool&) {
  qz::pg::qzPostgreConnectionLocker locker(mDestinationPool, mPgParameters,
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Critical() << "DocStoreRiverPgAdapter::onAllDocumentsRetrieved fail to open pool connection "
               << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery update(locker);
  update.setDebugLoggingEnabled(false);
  if (!update.setStatement(
          "UPDATE \"DocStore\".\"PgRiver\" SET lastsyncseq = $1 WHERE (riverdescription = $2);",
          {qz::pg::PG_INT8, qz::pg::PG_TEXT}, true) ||
      !update.setParameterValueAsInt64(1, seq) || !update.setParameterValueAsText(2, mRiverDescription) ||
      !update.exec()) {
    Critical() << "Fail to set last sync seq on DocStoreRiverPgAdapter::onAllDocumentsRetrieved : "
               << update.getLastErrorMsg();
    return false;
  }
  return true;
}

bool DocStoreRiverPgAdapter::removeDocumentsThatAreNotNeeded(
    std::list<DocStoreRiver::DocStoreEntryHeader>& headers, bool&, const bool&) {
  std::vector<std::string> names;
  names.reserve(headers.size());
  for (const DocStoreRiver::DocStoreEntryHeader& header : headers) names.push_back(header.docname);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (!mTester.getMissingDocuments(names)) return false;
  // `names` is sorted: a binary search per header keeps the erase linear-logarithmic.
  headers.remove_if([&](const DocStoreRiver::DocStoreEntryHeader& header) {
    return std::binary_search(names.begin(), names.end(), header.docname);
  });
  return true;
}

bool DocStoreRiverPgAdapter::uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries,
                                             std::int64_t lastSeq, const bool& stop,
                                             std::unique_ptr<AdapterDataInterface>&) {
  for (const DocStoreRiver::DocStoreEntry& entry : entries)
    mUploader.addCompressedDocument(entry.docname, entry.type, entry.ts, entry.doccontent);
  mUploader.uploadDocuments(true);
  if (!mUploadFailed) return onAllDocumentsRetrieved(lastSeq, stop);
  mUploadFailed = false;
  mUploader.clearBatch();
  return false;
}

bool DocStoreRiverPgAdapter::GetMaxDocumentSequence(std::int64_t& seq,
                                                    const qz::pg::qzPostgreConnectionParameters& store,
                                                    qz::pg::qzPostgreConnectionPool& pool) {
  qz::pg::qzPostgreConnectionLocker locker(pool, store, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    Critical() << "DocStoreRiverPgAdapter::GetMaxDocumentSequence fail to open pool connection "
               << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  query.setDebugLoggingEnabled(false);
  if (!query.setStatement("SELECT max(seq) FROM \"DocStore\".\"Documents\"", {}, true) || !query.exec()) {
    Critical() << "DocStoreRiverPgAdapter::GetMaxDocumentSequence fail to get max seq : "
               << query.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& result = query.getResult();
  if (result.getRowCount() >= 2 || result.getColumnCount() != 1) {
    Critical() << "DocStoreRiverPgAdapter::GetMaxDocumentSequence : result inconsistency";
    return false;
  }
  seq = result.getRowCount() == 1 ? result.getValueAsInt64(0, 0) : -1;
  return true;
}

} // namespace kv::proxy
