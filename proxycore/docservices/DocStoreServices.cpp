/*
 * Copies document contents between a project's document store and a pack file, in either
 * direction, and from one server's store to another's. Each operation takes names from an
 * iterator, with one type per batch, and tests the cancel flag between steps. Dump and restore
 * share one query, whose bytewise order lets rows be matched with sorted names without a lookup.
 * Uploads report trouble by raising a flag, which has to be read after a batch is handed over. The
 * end of a name loop does not prove success until the iterator's own state has been checked.
 */
#include <DaemonRelayCore/DocStoreServices.h>

#include <DaemonRelayCore/BuildDocumentsIteratorPg.h>
#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>

#include "DaemonRelayCoreLog.h"
#include "DocStoreContentCodec.h"
#include "FormatDuration.h"

#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <PgRecordStore/DocStoreDocumentTester.h>
#include <PgRecordStore/DocStoreUploader.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzHighResTimer.h>

#include <algorithm>
#include <map>

namespace kv::server {
namespace {

using tDocumentMap = std::map<std::string, qz::qzVariant::qzVariantMapImpl>;

// The cancel flags are raised by other threads.
bool IsSet(const bool* flag) { return qz::qzCancelFlag::IsRaised(flag); }

// Only the database name changes in the copy, so the store is reached on the same server and with
// the same other settings as the parameters passed in.
qz::pg::qzPostgreConnectionParameters DocStoreOf(const qz::pg::qzPostgreConnectionParameters& server,
                                                 const std::string& projectId) {
  qz::pg::qzPostgreConnectionParameters parameters = server;
  parameters.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(projectId);
  return parameters;
}

/// "upload N documents in 1m 5s (R doc/sec)".
std::string UploadSummary(std::uint64_t count, qzHighResTimer& timer) {
  const double elapsedMs = timer.getElapsedTimeInMilliSec();
  // A run quicker than the timer's resolution has no meaningful rate.
  const std::uint64_t rate =
      elapsedMs > 0 ? static_cast<std::uint64_t>(static_cast<double>(count) * 1000.0 / elapsedMs) : 0;
  // 7 documents in 2000 ms give 7 * 1000 / 2000 = 3.5, shown as 3 doc/sec because the cast drops
  // the fraction.
  return " : upload " + std::to_string(count) + " documents in " +
         kv::proxy::impl::formatDuration(static_cast<std::int64_t>(elapsedMs), 1, false) + " (" +
         std::to_string(rate) + " doc/sec)";
}

// The result is always false, so a caller can log the reason and leave in a single return
// statement.
bool DumpFailure(const std::string& db, const std::string& reason) {
  kv::proxy::impl::Critical() << "Failed to dump docstore build " << db << ", " << reason;
  return false;
}

// Also returns false, so the result alone does not tell a cancelled dump from a failed one; only
// the log does.
bool DumpCancelled(const std::string& db) {
  kv::proxy::impl::Debug("") << "Cancel docstore dump of build " << db;
  return false;
}

/// Sends the pending documents that the store lacks, and with
/// `compareTimestamps` those newer than the stored ones; empties both.
bool RestoreDocStoreUtf8WithTS(DocStoreUploader& uploader, std::vector<std::string>& names,
                               kv::proxy::DocType type, tDocumentMap& pending, bool compareTimestamps,
                               std::uint64_t& count, const bool* cancel) {
  qz::pg::qzPostgreConnectionLocker locker(uploader.getConnectionPool(), uploader.getDocStoreConnectionParameters(),
                                           qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) {
    kv::proxy::impl::Critical() << "RestoreDocStoreUtf8WithTS : Fail to open pg connection " << locker.getLastError();
    return false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  query.setDebugLoggingEnabled(false);
  // Without content the query gives the name in column 0 and the time stamp in column 1, as read
  // below.
  if (!GetDocStoreDocuments(query, names, type, false)) return false;
  names.clear();
  if (IsSet(cancel)) return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  const int rows = std::max(result.getRowCount(), 0);
  // Merges two sequences in the same bytewise order, the map's keys and the rows. A pending name
  // below the current row is not in the store and is sent; an equal one is decided by its time
  // stamp. With a, b and c pending and only b stored, a is sent before b is compared, and c is
  // left for the loop after the rows.
  for (int row = 0; row < rows && !pending.empty(); ++row) {
    const std::string stored = result.getValueAsText(row, 0);
    while (!pending.empty() && pending.begin()->first < stored) {
      uploader.addDocument(pending.begin()->second);
      ++count;
      pending.erase(pending.begin());
    }
    if (!pending.empty() && pending.begin()->first == stored) {
      const qz::qzVariant::qzVariantMapImpl& document = pending.begin()->second;
      const auto ts = document.find("ts");
      // Only a strictly newer document replaces a stored one: a pending ts of 20 replaces 10, but
      // 10 does not replace 10. Without an integer ts the stored document stays.
      if (compareTimestamps && ts != document.end() && ts->second.getType() == qz::qzVariant::INTEGER &&
          ts->second.toInteger() > result.getValueAsInt64(row, 1)) {
        uploader.addDocument(document);
        ++count;
      }
      pending.erase(pending.begin());
    }
    if (IsSet(cancel)) return false;
  }
  // Names above the last stored one meet no row, so they are missing from the store. When no name
  // was stored, this loop sends the whole batch.
  for (auto& [name, document] : pending) {
    uploader.addDocument(document);
    ++count;
  }
  pending.clear();
  // The result says only that the documents were handed over; the caller learns of a failed upload
  // from the uploader's flag.
  uploader.uploadDocuments(true);
  return true;
}

} // namespace

// Selects the given names of one type and leaves the rows in the query for the caller; a name the
// store lacks simply has no row. The names must be sorted bytewise, since the first and last bound
// the search: with b, a, c the range would start at b and miss a. An empty list has no bounds to
// bind and gives false with nothing logged.
bool GetDocStoreDocuments(qz::pg::qzPostgreSynchronousBinaryQuery& query, const std::vector<std::string>& names,
                          kv::proxy::DocType type, bool content) {
  if (names.empty()) return false;
  // COLLATE "C" compares bytes, as std::string does. Another collation could order the rows
  // differently, which would break the merge in RestoreDocStoreUtf8WithTS and the pairing of rows
  // with names in DumpBuildDocStoreUtf8.
  const std::string sql = std::string("SELECT ") + (content ? "doccontent" : "docname, ts") +
                          " FROM \"DocStore\".\"Documents\" WHERE docname COLLATE \"C\" >= $1 AND docname "
                          "COLLATE \"C\" <= $2 AND docname  = ANY($3) AND type=$4 ORDER BY docname COLLATE "
                          "\"C\" ASC;";
  const bool bound =
      query.setStatement(sql, {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT_ARRAY, qz::pg::PG_INT2}, true) &&
      query.setParameterValueAsText(1, names.front()) && query.setParameterValueAsText(2, names.back()) &&
      query.setParameterValueAsTextArray(3, names) &&
      (type == kv::proxy::DT_Unknown || query.setParameterValueAsInt16(4, type));
  if (!bound || !query.exec()) {
    kv::proxy::impl::Critical() << "GetDocStoreDocuments sql error " << query.getLastErrorMsg();
    return false;
  }
  return true;
}

// Names come from the build database, contents from the project's store on the same server. A
// document that is missing or cannot be decoded fails the whole dump, while one with empty content
// is skipped with a warning. True is returned only once the pack has been closed.
bool DumpBuildDocStoreUtf8(const qz::pg::qzPostgreConnectionParameters& buildDb,
                           qz::pg::qzPostgreConnectionPool& pool, const std::string& projectId,
                           const std::string& packPath, int batchSize, bool& cancel,
                           qz::qzIoDeviceDelegable::DelegableType compression, int compressionLevel) {
  const std::string& db = buildDb.mDbName;
  BuildDocumentsIteratorPg iterator(pool, 150000);
  iterator.initialize(buildDb, {db}, true);
  kv::JsonDocumentPackWriter writer;
  if (!writer.initJsonDocumentPack(packPath, compression, compressionLevel))
    return DumpFailure(db, "json writer init failure");
  const qz::pg::qzPostgreConnectionParameters docStore = DocStoreOf(buildDb, projectId);
  // A negative size becomes 0 here; cast directly, -1 would turn into the largest 64-bit count.
  const std::uint64_t maxCount = batchSize > 0 ? static_cast<std::uint64_t>(batchSize) : 0;
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  std::vector<char> stored;
  std::string text;
  while (iterator.getNextBatchOfDocuments(batch, maxCount, type)) {
    if (IsSet(&cancel)) return DumpCancelled(db);
    // GetDocStoreDocuments returns false for an empty list, which would end the dump as a failure.
    if (batch.empty()) continue;
    {
      // The inner block gives up this connection after each batch, before the iterator, which
      // works with the same pool, is asked for more names.
      qz::pg::qzPostgreConnectionLocker locker(pool, docStore, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
      if (!locker.isConnectionValid()) {
        kv::proxy::impl::Critical() << "packbuild fail to open pg db " << locker.getLastError();
        return false;
      }
      qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
      query.setDebugLoggingEnabled(false);
      if (!GetDocStoreDocuments(query, batch, type, true)) return DumpFailure(db, "cannot get doc contents");
      const qz::pg::qzPostgreResult& result = query.getResult();
      // Rows are paired with names by position, so their numbers must agree. Three names with one
      // absent from the store give two rows, and a later name could be paired with the wrong
      // content. The sign is tested first because a negative count would become huge when cast.
      if (result.getRowCount() < 0 || static_cast<std::size_t>(result.getRowCount()) != batch.size()) {
        kv::proxy::impl::Critical() << "Failed to retrieve documents";
        return false;
      }
      for (std::size_t row = 0; row < batch.size(); ++row) {
        const int r = static_cast<int>(row);
        if (!result.getValueAsBytea(r, 0, stored)) return DumpFailure(db, "cannot write doc content of " + batch[row]);
        if (!kv::proxy::impl::DecodeDocStoreContent(stored.data(), stored.size(), text))
          return DumpFailure(db, "cannot decompress content of " + batch[row]);
        // A pack cannot hold an empty record: its reader would stop there
        // and lose every later document.
        if (text.empty()) {
          kv::proxy::impl::Warning() << "Dump of docstore build " << db << " skips document " << batch[row]
                                     << ": its stored content is empty";
          continue;
        }
        if (!writer.addDocument(text.data(), text.size()))
          return DumpFailure(db, "cannot write doc content of " + batch[row]);
      }
    }
    if (IsSet(&cancel)) return DumpCancelled(db);
  }
  // The loop ends the same way after the last name and on a read error, so an incomplete list of
  // names is caught only here.
  if (!iterator.isIteratorOk()) return DumpFailure(db, "iterator test failure");
  if (!writer.closeJsonDocumentPack()) return DumpFailure(db, "json writer close failure");
  return true;
}

// Documents are read one at a time and gathered into a group of one type until the type changes or
// a limit is reached; flush then compares the group with the store and sends what is needed.
// Nothing here takes back groups already sent when a later one fails or the restore is cancelled.
bool RestoreDocStore(const std::string& packPath, qz::pg::qzPostgreConnectionPool& pool,
                     const qz::pg::qzPostgreConnectionParameters& server, const std::string& projectId,
                     bool compareTimestamps, bool verbose, std::uint64_t maxBatchBytes, std::uint32_t maxBatchDocs,
                     const bool* cancel) {
  qzHighResTimer timer;
  timer.start();
  JsonDocumentPackDocumentsIterator iterator;
  if (!iterator.initialize(packPath) || IsSet(cancel)) return false;
  const qz::pg::qzPostgreConnectionParameters docStore = DocStoreOf(server, projectId);
  // Declared before the uploader so that it outlives it; flush reads it after each group.
  bool failed = false;
  DocStoreUploader uploader(failed, pool, docStore, &kv::proxy::DocTypeFromName, {}, verbose, "add from dump",
                            maxBatchDocs, 2 * maxBatchBytes);
  std::uint64_t count = 0;
  std::vector<std::string> names;
  tDocumentMap pending;
  kv::proxy::DocType pendingType = kv::proxy::DT_Unknown;
  std::uint64_t pendingBytes = 0;
  // The uploader reports through its flag only: a failed batch must end the
  // restore instead of silently dropping every later document.
  const auto flush = [&]() {
    if (!RestoreDocStoreUtf8WithTS(uploader, names, pendingType, pending, compareTimestamps, count, cancel))
      return false;
    if (failed) {
      kv::proxy::impl::Critical() << "Restore Docstore metadata '" << docStore.mDbName
                                  << "' failed: the upload of a batch failed";
      return false;
    }
    return true;
  };
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  while (iterator.getNextBatchOfDocuments(batch, 1, type)) {
    // The limits are tested before a document is added, so the one that crosses the byte limit
    // still belongs to its group. With a limit of 100 and documents of 60 bytes, the group is sent
    // when the third arrives and holds 120 bytes. A change of type must split as well, because the
    // query takes a single type.
    if (!names.empty() && (type != pendingType || names.size() >= maxBatchDocs || pendingBytes >= maxBatchBytes)) {
      if (!flush()) return false;
      names.clear();
      pending.clear();
      // A successful flush has already emptied the names and the documents, but the byte count is
      // reset nowhere else.
      pendingBytes = 0;
    }
    if (names.empty()) pendingType = type;
    names.push_back(batch.front());
    pendingBytes += iterator.getReadBuffer().size();
    iterator.stealCurrentDocument(pending[batch.front()]);
    if (IsSet(cancel)) return false;
  }
  if (IsSet(cancel)) return false;
  // The last group has no following document to trigger its upload. A readable pack without
  // documents skips this step and succeeds with a count of 0.
  if (!pending.empty()) {
    if (!flush()) return false;
    if (IsSet(cancel)) return false;
  }
  // Everything read before a broken record is stored, but the pack was not
  // restored whole.
  if (!iterator.isIteratorOk()) {
    kv::proxy::impl::Critical() << "Restore Docstore metadata '" << docStore.mDbName
                                << "' failed: the pack " << packPath << " could not be read to its end";
    return false;
  }
  kv::proxy::impl::Info() << "Restore Docstore metadata '" << docStore.mDbName << "'" << UploadSummary(count, timer);
  return true;
}

// Fills the destination's store with documents that a build there refers to and the store lacks,
// taking them from the source's store of the same project. Each batch of names is first cut down
// to the missing ones, then the source tester is given the uploader to pass their contents to.
bool ReplicateMissingDocFromDocStore(qz::pg::qzPostgreConnectionPool& sourcePool,
                                     qz::pg::qzPostgreConnectionPool& destinationPool,
                                     const qz::pg::qzPostgreConnectionParameters& source,
                                     const qz::pg::qzPostgreConnectionParameters& destination,
                                     const std::string& buildDbName, const std::string& projectId, bool& cancel,
                                     bool verbose, std::uint64_t maxBatchBytes, std::uint32_t batchSize) {
  qzHighResTimer timer;
  timer.start();
  // The cap keeps the cast from going negative: 3000000000 would otherwise become -1294967296.
  BuildDocumentsIteratorPg iterator(destinationPool, static_cast<std::int32_t>(std::min<std::uint32_t>(batchSize, INT32_MAX)));
  iterator.initialize(destination, {buildDbName}, true);
  const qz::pg::qzPostgreConnectionParameters destinationStore = DocStoreOf(destination, projectId);
  const qz::pg::qzPostgreConnectionParameters sourceStore = DocStoreOf(source, projectId);
  bool stop = false;
  DocStoreUploader uploader(stop, destinationPool, destinationStore, &kv::proxy::DocTypeFromName, {}, verbose,
                            "add (from replication)", batchSize, 2 * maxBatchBytes);
  DocStoreDocumentTesterWithoutTimestamp sourceTester(sourcePool, sourceStore);
  DocStoreDocumentTester destinationTester(destinationPool, destinationStore);
  std::int64_t count = 0;
  std::vector<std::string> batch;
  kv::proxy::DocType type = kv::proxy::DT_Unknown;
  while (iterator.getNextBatchOfDocuments(batch, batchSize, type)) {
    if (!batch.empty()) {
      if (!destinationTester.getMissingDocuments(batch)) return false;
      // The destination tester changes the batch itself, so it can be empty by now, with nothing
      // to ask of the source.
      if (!batch.empty()) {
        if (!sourceTester.getDocumentContent(batch, uploader, count)) return false;
        uploader.uploadDocuments(true);
      }
    }
    // A failed upload shows only in this flag, so it is tested before more names are read.
    if (stop || IsSet(&cancel)) return false;
  }
  if (!iterator.isIteratorOk()) return false;
  kv::proxy::impl::Info() << "Replicate Docstore metadata '" << projectId << "'"
                          << UploadSummary(static_cast<std::uint64_t>(count), timer);
  return true;
}

} // namespace kv::server
