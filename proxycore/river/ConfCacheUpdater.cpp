/*
 * Brings the cached configurations of one build up to date with the documents in its project's
 * store. The build's database names the project, the project's search index gives the current
 * sequence number, and each listed configuration cached under another number, or not at all, is
 * refreshed. Stale names and store rows are both read in byte order and walked side by side, which
 * separates documents to write from names without a document. The cached rows of the latter are
 * deleted at the end, after the walk is complete.
 */
#include <DaemonRelayCore/ConfCacheUpdater.h>

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <TaskCore/ConfQueries.h>

#include "DaemonRelayCoreLog.h"
#include "DocStoreContentCodec.h"

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzStringUtils.h>

#include <cstring>
#include <utility>
#include <vector>

namespace kv::conf {

namespace {

using kv::proxy::impl::Critical;
using kv::proxy::impl::Warning;

// The type code of configuration documents in a document store.
constexpr std::int16_t kConfDocType = 5;

// Always returns false, so a caller can log and leave in one statement.
bool failOpen(const std::string& buildId, const qz::pg::qzPostgreConnectionLocker& locker) {
  Critical() << "Fail to update conf of build '" << buildId << "', fail to open db " << locker.getLastError();
  return false;
}

// Names a and b give "[a, b]"; an empty list gives "[]".
std::string joined(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) text += (i ? ", " : "") + names[i];
  return text + "]";
}

} // namespace

ConfCacheUpdater::ConfCacheUpdater(const qz::pg::qzPostgreConnectionParameters& pgParameters,
                                   qz::pg::qzPostgreConnectionPool& pgPool,
                                   const qz::elasticsearch::ESConnectionParameters& esParameters,
                                   qz::http::HttpConnectionPool& httpPool)
    : mPgParameters(pgParameters), mPgPool(pgPool), mEsParameters(esParameters), mHttpPool(httpPool) {}

ConfCacheUpdater::~ConfCacheUpdater() = default;

// False means a step concerning the whole build failed. A single document that cannot be decoded
// or written is only logged, and the result can still be true.
bool ConfCacheUpdater::updateConfOfBuild(const std::string& buildId) {
  qz::pg::qzPostgreConnectionParameters buildParameters = mPgParameters;
  buildParameters.mDbName = buildId;
  qz::pg::qzPostgreConnectionLocker build(mPgPool, buildParameters, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!build.isConnectionValid()) return failOpen(buildId, build);

  std::string projectId;
  {
    qz::pg::qzPostgreSynchronousBinaryQuery query(build);
    if (query.execSynchronous("SELECT jsondata->>'projectid' FROM \"ZeRirAro\".\"BuildProperties\" WHERE id=1") &&
        query.getResult().getRowCount() == 1)
      projectId = query.getResult().getValueAsText(0, 0);
  }
  // One test covers a failed query, an absent row and a project id that is null or empty, since
  // each of them leaves the text empty.
  if (projectId.empty()) {
    Critical() << "Fail to update conf of build '" << buildId << "', fail to retrieve project id";
    return false;
  }

  kv::proxy::DocStoreRiverEsAdapter::IndexInfo index;
  if (!kv::proxy::DocStoreRiverEsAdapter::RetrieveIndexInfo(projectId, index, mHttpPool, mEsParameters)) {
    Critical() << "Fail to retrieve index info to update confs";
    return false;
  }
  if (index.isMissingOrShouldBeRecreated()) {
    Critical() << "Could not update conf, index is missing or invalid";
    return false;
  }
  // This number marks a cached row as current. If it is 42, a row cached at 40 is listed for
  // refresh and a row at 42 is not.
  const std::int64_t currentSeq = index.lastConfOrLinkMdSeq;

  std::vector<std::string> listed;
  {
    qz::pg::qzPostgreSynchronousBinaryQuery query(build);
    // The separate IS NULL test is needed because comparing NULL with a number yields NULL, which
    // would drop the configurations that were never cached. The "C" collation has to stay: the
    // first and last names bound the fetch below, and the merge relies on byte order.
    if (!query.execSynchronous(
            "SELECT docname, confdocseq, lastconforlinkmdseq FROM \"Metadata\".\"JsonConfDocuments\" LEFT JOIN "
            "\"MetadataCache\".\"Confs\" ON (docname=confid) WHERE (lastconforlinkmdseq IS NULL) OR "
            "(lastconforlinkmdseq !=" +
            qz::qzStringUtils::fromInt64(currentSeq) + ") ORDER BY docname COLLATE \"C\" ASC")) {
      Critical() << "Fail to retrieve conf list " << query.getLastErrorMsg();
      return false;
    }
    const auto& result = query.getResult();
    listed.reserve(static_cast<std::size_t>(result.getRowCount()));
    for (int row = 0; row < result.getRowCount(); ++row) {
      // The list has no key and no NOT NULL: a NULL name (last in the
      // server's order, read as "") would end the fetched range below the
      // first name and make every configuration missing, and a name listed
      // twice (adjacent, the list being ordered) would count as missing once
      // its document is written; either way fresh rows would be deleted.
      if (result.isValueNull(row, 0)) continue;
      std::string name = result.getValueAsText(row, 0);
      if (listed.empty() || listed.back() != name) listed.push_back(std::move(name));
    }
  }
  // Every configuration already carries the current number. Leaving here also guarantees that
  // front() and back() below have an element.
  if (listed.empty()) return true;

  std::vector<std::string> missing;
  {
    qz::pg::qzPostgreConnectionParameters storeParameters = mPgParameters;
    storeParameters.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(projectId);
    qz::pg::qzPostgreConnectionLocker store(mPgPool, storeParameters,
                                            qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!store.isConnectionValid()) return failOpen(buildId, store);
    qz::pg::qzPostgreSynchronousBinaryQuery documents(store);
    // The range limits the fetch to the span of the listed names, and ANY picks the exact names
    // within it. Both bounds and the ordering use the collation of the list, otherwise the merge
    // would take existing documents for missing ones.
    documents.setStatement("SELECT docname, doccontent, seq FROM \"DocStore\".\"Documents\" WHERE type = $4 AND "
                           "docname COLLATE \"C\" >= $1 AND docname COLLATE \"C\" <= $2 AND docname = ANY($3) "
                           "ORDER BY docname COLLATE \"C\" ASC",
                           {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT_ARRAY, qz::pg::PG_INT2}, true);
    documents.setParameterValueAsText(1, listed.front());
    documents.setParameterValueAsText(2, listed.back());
    documents.setParameterValueAsTextArray(3, listed);
    documents.setParameterValueAsInt16(4, kConfDocType);
    if (!documents.exec()) {
      Critical() << "Fail to retrieve conf documents " << documents.getLastErrorMsg();
      return false;
    }
    const auto& rows = documents.getResult();
    // Index of the first listed name not yet settled. With a, b, d listed and rows a, d, the first
    // row settles a; at row d the name b is smaller and goes to missing, then d matches.
    std::size_t next = 0;
    std::string text;
    for (int row = 0; row < rows.getRowCount(); ++row) {
      const std::string name = rows.getValueAsText(row, 0);
      // Byte-wise, as the server's "C" order: a listed name before the row
      // has no document.
      while (next < listed.size() && listed[next] < name) missing.push_back(listed[next++]);
      // Skips a row that is not the name expected next, such as a second document of a name
      // already settled.
      if (next == listed.size() || listed[next] != name) continue;
      // The name is settled before its content is decoded, so a document that exists but cannot be
      // decoded does not count as missing and its cached row is not deleted.
      ++next;
      int length = 0;
      const char* content = rows.getValueAsByteaConstRef(row, 1, length);
      if (!kv::proxy::impl::DecodeDocStoreContent(content, length > 0 ? static_cast<std::size_t>(length) : 0,
                                                  text)) {
        Critical() << "Fail to decompress conf document " << name;
        continue;
      }
      // The text comes from the store, but the write goes to the build's own connection. It passes
      // both the document's sequence number and the index number that the next run will compare.
      if (!UpdateConfDefinition(*build.getConnection(), true, text, rows.getValueAsInt64(row, 2), currentSeq))
        Critical() << "Fail to update conf " << name;
    }
    while (next < listed.size()) missing.push_back(listed[next++]);
  }

  if (missing.empty()) return true;
  Warning() << "Conf documents are missing " << joined(missing);
  qz::pg::qzPostgreSynchronousBinaryQuery removal(build);
  // Names that were never cached may be among the missing ones; for them the DELETE simply matches
  // no row.
  removal.setStatement("DELETE FROM \"MetadataCache\".\"Confs\" WHERE confid = ANY ($1)", {qz::pg::PG_TEXT_ARRAY},
                       true);
  removal.setParameterValueAsTextArray(1, missing);
  if (!removal.exec()) {
    Critical() << "Fail to update conf of build '" << buildId << "', error while removing old confs "
               << removal.getLastErrorMsg();
    return false;
  }
  return true;
}

} // namespace kv::conf
