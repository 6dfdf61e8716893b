#include <PgRecordStore/DocStoreRiverPgIndexAdapter.h>

#include "DocStoreContentCodec.h"
#include "PgIndexBatchData.h"
#include "PgIndexDocumentWalker.h"
#include "PgIndexLogFormat.h"

#include <PgRecordStore/DocStoreRiverPgIndexCustomizer.h>
#include <PgRecordStore/DocStoreRiverPgIndexMapping.h>

#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreAsynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreCopyCommandHelper.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzTimer.h>

#include <atomic>

namespace kv::proxy {
namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;

constexpr const char* kPrefix = "DocStoreRiverPgIndexAdapter: ";
constexpr const char* kCurrentSchema = "DocIndex";
constexpr const char* kNewSchema = "DocIndexTmp";
constexpr std::int64_t kVacuumInterval = 25000;

qz::qzLogObject Log(qz::qzLogType type, const char* qualifier = nullptr) {
  return qz::qzLogObject(type, qualifier, qz::qzLog::editPtr());
}

std::string Quoted(const std::string& schema) { return "\"" + schema + "\""; }

bool IsValid(const qz::pg::qzPostgreConnectionLocker& locker) {
  if (locker.isConnectionValid()) return true;
  Log(qz::CRITICAL) << kPrefix << "fail to open pool connection " << locker.getLastError();
  return false;
}

bool RunSynchronous(qz::pg::qzPostgreConnectionLocker& locker, const std::string& sql, std::string& error) {
  qz::pg::qzPostgreSynchronousGenericQuery query(locker);
  query.setDebugLoggingEnabled(false);
  if (query.execSynchronous(sql)) return true;
  error = query.getLastErrorMsg();
  return false;
}

/// Runs `sql` without blocking the stop flag and cancels it once `stop`
/// turns true. The COPY statements take the helper's buffers in order. False
/// after a failure (logged) or a stop.
///
/// The query waits on its socket between results, reading the flag every
/// millisecond: a poll that slept 20 ms whenever the server had not answered
/// yet cost every statement of the text that long, and a batch runs one COPY
/// per field it fills.
bool RunAndWait(qz::pg::qzPostgreConnectionLocker& locker, const std::string& sql,
                qz::pg::qzPostgreCopyCommandHelper* copies, const bool& stop, std::int64_t& elapsedMs) {
  qz::qzTimer timer(true);
  qz::pg::qzPostgreAsynchronousGenericQuery query(locker);
  query.setDebugLoggingEnabled(false);
  query.setStatement(sql);
  const bool started =
      query.execAsynchronous(false, copies ? &qz::pg::qzPostgreCopyCommandHelper::CopyFromCallback : nullptr,
                             nullptr, copies);
  if (!started) {
    Log(qz::CRITICAL) << kPrefix << "fail to start query " << query.getLastErrorMsg();
    return false;
  }
  // The river's stop flag is its atomic flag seen as a bool
  // (DocStoreRiver::DstAdapter::isStopRequested reads it the same way).
  const bool ok = query.iterateOverAsyncResult(nullptr, nullptr, reinterpret_cast<const std::atomic<bool>*>(&stop));
  if (!ok && !DocStoreRiver::DstAdapter::isStopRequested(stop))
    Log(qz::CRITICAL) << kPrefix << "query error " << query.getLastErrorMsg();
  elapsedMs = timer.getElapsedMs();
  return ok;
}

} // namespace

struct DocStoreRiverPgIndexAdapter::IndexState {
  std::int64_t nextDocId = 1;
  std::string schemaName = kCurrentSchema;
  IndexMapping mapping;
  std::int64_t lastSeq = 0;
  std::int64_t lastStatUpdateSeq = 0;
  std::int64_t lastVacuumSeq = 0;
  std::string definitionVersion;
  bool rebuild = true;
};

DocStoreRiverPgIndexAdapter::DocStoreRiverPgIndexAdapter(const qz::pg::qzPostgreConnectionParameters& indexDatabase,
                                                         qz::pg::qzPostgreConnectionPool& pool,
                                                         std::unique_ptr<IndexationCustomizerInterface>& customizer)
    : mPool(pool), mIndexDatabase(indexDatabase), mState(std::make_unique<IndexState>()),
      mCustomizer(std::move(customizer)) {}

DocStoreRiverPgIndexAdapter::~DocStoreRiverPgIndexAdapter() = default;

const char* DocStoreRiverPgIndexAdapter::getDebugDisplayName() const { return "pg index"; }

bool DocStoreRiverPgIndexAdapter::isNeedToProcessDocuments() { return true; }

bool DocStoreRiverPgIndexAdapter::ReadStoredState(qz::pg::qzPostgreConnectionLocker& locker, IndexState& state) {
  state = IndexState();
  qz::pg::qzPostgreSynchronousGenericQuery exists(locker);
  exists.setDebugLoggingEnabled(false);
  if (!exists.execSynchronous(
          "SELECT EXISTS (SELECT * FROM pg_catalog.pg_namespace WHERE nspname = 'DocIndex');")) {
    Log(qz::CRITICAL) << kPrefix << "fail to check if index schema exists " << exists.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& found = exists.getResult();
  if (found.getRowCount() != 1 || found.getValueAsText(0, 0) != "t") return true;
  qz::pg::qzPostgreSynchronousGenericQuery info(locker);
  info.setDebugLoggingEnabled(false);
  if (!info.execSynchronous("SELECT lastseq, mapping, COALESCE((SELECT max(docid) FROM \"DocIndex\".\"DocId\"),0),"
                            "laststatupdateseq,lastvacuumseq  FROM \"DocIndex\".\"IndexInfo\"")) {
    Log(qz::CRITICAL) << kPrefix << "fail to retrieve index informations " << info.getLastErrorMsg();
    return false;
  }
  const qz::pg::qzPostgreResult& row = info.getResult();
  if (row.getRowCount() != 1) return true;
  state.lastSeq = row.getValueAsInt64(0, 0);
  tMap stored;
  row.getValueAsJson(0, 1, stored);
  const qz::qzVariant version = stored.getValue("mappingdefinitionversion", qz::qzVariant());
  state.definitionVersion = version.isNull() ? std::string() : version.toString();
  const auto mapping = stored.find("mapping");
  if (mapping != stored.end() && mapping->second.getType() == qz::qzVariant::MAP)
    state.mapping.readStored(mapping->second.getMap());
  state.rebuild = stored.getValue("indexversion", qz::qzVariant(0)).toInteger() != 1;
  state.nextDocId = row.getValueAsInt64(0, 2) + 1;
  state.lastStatUpdateSeq = row.getValueAsInt64(0, 3);
  state.lastVacuumSeq = row.getValueAsInt64(0, 4);
  return true;
}

bool DocStoreRiverPgIndexAdapter::SaveState(qz::pg::qzPostgreConnectionLocker& locker, IndexState& state) {
  const std::string sql = state.mapping.buildSaveStatement(state.schemaName, state.definitionVersion, state.lastSeq,
                                                           state.lastStatUpdateSeq, state.lastVacuumSeq);
  std::string error;
  if (!RunSynchronous(locker, sql, error)) {
    Log(qz::CRITICAL) << kPrefix << "fail to update index mapping " << error;
    return false;
  }
  state.mapping.clearPendingStatements();
  return true;
}

bool DocStoreRiverPgIndexAdapter::onStartRiver(std::int64_t& seq, bool, const bool&) {
  qz::pg::qzPostgreConnectionLocker locker(mPool, mIndexDatabase, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!IsValid(locker)) return false;
  IndexState local;
  if (!ReadStoredState(locker, local)) return false;
  tMap definition;
  std::string version;
  retrieveIndexMappingDefinition(definition, version);
  const bool rebuild = local.rebuild;
  if (rebuild) {
    std::string error;
    if (!RunSynchronous(locker, "DROP SCHEMA IF EXISTS \"DocIndex\" CASCADE", error)) {
      Log(qz::CRITICAL) << kPrefix << "fail to drop schema " << error;
      return false;
    }
    if (!ReadStoredState(locker, local)) return false;
  }
  if (!rebuild && local.definitionVersion == version) {
    *mState = std::move(local);
    seq = mState->lastSeq + 1;
    return true;
  }
  // A new schema holds no document yet: it starts from the first sequence,
  // also beside a current "DocIndex" that got further.
  *mState = IndexState();
  mState->schemaName = rebuild ? kCurrentSchema : kNewSchema;
  std::string first;
  std::string second;
  if (!qz::rc::GetResource("#/server/pg_proxy_docindex_init.sql", first) ||
      !qz::rc::GetResource("#/server/pg_project_docindex_version_init.sql", second)) {
    Log(qz::CRITICAL) << kPrefix << "fail to init schema " << "the index scripts are not registered";
    return false;
  }
  std::string script = first + second;
  qz::qzStringUtils::ReplaceAllOccurences(script, IndexMapping::kSchemaPlaceholder, mState->schemaName);
  std::string error;
  if (!RunSynchronous(locker, script, error)) {
    Log(qz::CRITICAL) << kPrefix << "fail to init schema " << error;
    return false;
  }
  mState->definitionVersion = version;
  BuildIndexMappingRecurse(mState->mapping, std::string(), definition, false);
  if (!SaveState(locker, *mState)) return false;
  seq = mState->lastSeq + 1;
  return true;
}

bool DocStoreRiverPgIndexAdapter::removeDocumentsThatAreNotNeeded(
    std::list<DocStoreRiver::DocStoreEntryHeader>& headers, bool& needRestart, const bool& stop) {
  if (!mCustomizer) return true;
  if (!mCustomizer->filterDocuments(headers, needRestart, stop, mState->definitionVersion)) return false;
  if (needRestart) headers.clear();
  return true;
}

bool DocStoreRiverPgIndexAdapter::processDocument(std::list<DocStoreRiver::DocStoreEntry>& entries, const bool& stop,
                                                  std::unique_ptr<AdapterDataInterface>& data) {
  if (!dynamic_cast<BatchData*>(data.get())) data = std::make_unique<BatchData>(entries.size());
  BatchData& batch = static_cast<BatchData&>(*data);
  batch.reset();
  batch.firstDocId = mState->nextDocId;
  // The walk adds dynamic fields to the mapping itself: their identifiers
  // and tables must outlive the batch, or the next batch would create the
  // same tables again. A failed batch restarts the river, which reads the
  // stored mapping back.
  PgIndexDocumentWalker walker(mState->mapping, batch.fields);
  std::string text;
  for (DocStoreRiver::DocStoreEntry& entry : entries) {
    if (isStopRequested(stop)) break;
    const std::int64_t docId = mState->nextDocId++;
    *batch.docData.writer << qz::pg::pgStreamTupleBegin{} << static_cast<long long>(docId) << entry.doccontent
                          << qz::pg::pgStreamTupleEnd{};
    *batch.docIds.writer << qz::pg::pgStreamTupleBegin{} << static_cast<long long>(docId) << entry.docname
                         << static_cast<long long>(entry.ts) << qz::pg::pgStreamTupleEnd{};
    if (!impl::DecodeDocStoreContent(entry.doccontent.data(), entry.doccontent.size(), text)) return false;
    std::vector<char>().swap(entry.doccontent);
    tMap document;
    if (!text.empty()) qz::json::Json2Variant::Convert(text.data(), text.size(), document);
    walker.walkDocument(docId, document);
    const std::vector<std::string>& problems = walker.getProblems();
    if (!problems.empty()) {
      qz::qzLogObject line = Log(qz::WARNING);
      line << kPrefix << "got errors during processing of '" << entry.docname << "' [";
      for (std::size_t i = 0; i < problems.size(); ++i) line << (i ? ", " : "") << problems[i];
      line << "]";
    }
  }
  batch.lastDocId = mState->nextDocId - 1;
  if (isStopRequested(stop)) return false;
  if (!mState->mapping.getPendingStatements().empty()) {
    // The new fields' tables and the mapping that names them are stored with
    // the batch's rows, in its transaction.
    batch.statements = mState->mapping.getPendingStatementsFor(mState->schemaName) + "UPDATE " +
                       Quoted(mState->schemaName) + ".\"IndexInfo\" SET mapping=" +
                       qz::pg::ToQuottedAndEscapedString(mState->mapping.buildStoredDocument(mState->definitionVersion)) +
                       "::json;\n";
    mState->mapping.clearPendingStatements();
  }
  return true;
}

bool DocStoreRiverPgIndexAdapter::uploadDocuments(std::list<DocStoreRiver::DocStoreEntry>& entries,
                                                  std::int64_t lastSeq, const bool& stop,
                                                  std::unique_ptr<AdapterDataInterface>& data) {
  auto* batch = dynamic_cast<BatchData*>(data.get());
  if (!batch) return false;
  if (entries.empty()) return true;
  qz::pg::qzPostgreConnectionLocker locker(mPool, mIndexDatabase, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!IsValid(locker)) return false;
  const std::string schema = mState->schemaName;
  qz::pg::qzPostgreCopyCommandHelper copies;
  bool buffersOk = batch->docData.finish() & batch->docIds.finish();
  std::string sql = "SET LOCAL synchronous_commit TO OFF;\n";
  sql += "COPY " + Quoted(schema) + ".\"DocData\" FROM STDIN WITH BINARY;\n";
  copies.addSrcBuffer(std::move(batch->docData.data));
  sql += "COPY " + Quoted(schema) + ".\"DocId\" FROM STDIN WITH BINARY;\n";
  copies.addSrcBuffer(std::move(batch->docIds.data));
  sql += batch->statements;
  std::int64_t values = 0;
  std::int64_t fields = 0;
  for (std::unique_ptr<PgIndexFieldTable>& table : batch->fields) {
    if (!table || table->rows == 0) continue;
    buffersOk = table->buffer.finish() && buffersOk;
    sql += "COPY " + Quoted(schema) + ".\"" + IndexMapping::ChildTableName(table->entry) +
           "\" FROM STDIN WITH BINARY;\n";
    copies.addSrcBuffer(std::move(table->buffer.data));
    values += table->rows;
    ++fields;
  }
  if (!buffersOk) {
    Log(qz::CRITICAL) << kPrefix << "query error " << "a value does not fit the COPY data of the batch";
    return false;
  }
  sql += "SELECT " + Quoted(schema) + ".removeReplacedDocuments(" + std::to_string(batch->firstDocId) + "," +
         std::to_string(batch->lastDocId) + ");\n";
  sql += "UPDATE " + Quoted(schema) + ".\"IndexInfo\" SET lastseq=" + std::to_string(lastSeq) + ";\n";
  std::int64_t elapsedMs = 0;
  if (!RunAndWait(locker, sql, &copies, stop, elapsedMs)) return false;
  const double seconds = static_cast<double>(elapsedMs) / 1000.0;
  Log(qz::DEBUG, "pgindex") << mIndexDatabase.mDbName << " Index " << static_cast<std::uint64_t>(entries.size())
                            << " docs @" << impl::formatPgIndexRate(static_cast<double>(entries.size()) / seconds)
                            << "doc/s @" << impl::formatPgIndexRate(static_cast<double>(values) / seconds)
                            << "values/s (" << fields << " fields) in " << impl::formatPgIndexDuration(elapsedMs);
  return true;
}

bool DocStoreRiverPgIndexAdapter::onAllDocumentsRetrieved(std::int64_t seq, const bool& stop) {
  mState->lastSeq = seq;
  const std::string schema = Quoted(mState->schemaName);
  if (seq != mState->lastStatUpdateSeq) {
    qz::pg::qzPostgreConnectionLocker locker(mPool, mIndexDatabase, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    std::int64_t elapsedMs = 0;
    if (!IsValid(locker) ||
        !RunAndWait(locker, "REFRESH MATERIALIZED VIEW " + schema + ".\"FieldStats\";", nullptr, stop, elapsedMs))
      return false;
    Log(qz::DEBUG, "pgindex") << mIndexDatabase.mDbName << " Update stats in " << impl::formatPgIndexDuration(elapsedMs);
    mState->lastStatUpdateSeq = seq;
  }
  if (seq - mState->lastVacuumSeq > kVacuumInterval) {
    qz::pg::qzPostgreConnectionLocker locker(mPool, mIndexDatabase, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    std::int64_t elapsedMs = 0;
    if (!IsValid(locker) || !RunAndWait(locker, "VACUUM ANALYZE;", nullptr, stop, elapsedMs)) return false;
    Log(qz::DEBUG, "pgindex") << mIndexDatabase.mDbName << " Vacuum in " << impl::formatPgIndexDuration(elapsedMs);
    mState->lastVacuumSeq = seq;
  }
  qz::pg::qzPostgreConnectionLocker locker(mPool, mIndexDatabase, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (IsValid(locker)) SaveState(locker, *mState);
  return true;
}

} // namespace kv::proxy
