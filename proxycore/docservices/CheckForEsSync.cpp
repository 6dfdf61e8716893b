/*
 * Polls whether an Elasticsearch index has caught up with the metadata tables of a PostgreSQL
 * build database. checkForSync performs one poll and returns; the object keeps the progress, so
 * the caller repeats the call while it gets Waiting. phaseA waits for the index and its creation
 * descriptor, phaseB compares documents page by page, and phaseC checks the sequence number, each
 * passing on to the next within the same call. Delays that count against the limit go through
 * wait, whose timer is restarted on progress, so the limit bounds the time without progress and
 * not the total.
 */
#include <DaemonRelayCore/CheckForEsSync.h>

#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include "DaemonRelayCoreLog.h"
#include "EsSearchHits.h"

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionLocker.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzVariantListImpl.h>

#include <chrono>
#include <initializer_list>
#include <map>

namespace kv::proxy {
namespace {

using tMap = qz::qzVariant::qzVariantMapImpl;
using qz::qzVariant;

constexpr const char* kIndexInfo = "com.3davavi:indexinfo";
constexpr const char* kIndexCreation = "Wait for index/river creation";

// Pages by key: $1 is the last key already checked, so no row offset can shift when rows are
// added. The limit also caps the search size sent by phaseB at 10000, the default result window of
// Elasticsearch.
std::string BuildMetadataTableQuery(const std::string& table, const std::string& key) {
  return "SELECT " + key + ", ts, doctypeid FROM \"Metadata\".\"" + table + "\" WHERE (" + key +
         " > $1) AND (ts IS NOT NULL) ORDER BY " + key + " LIMIT 10000";
}

/// The value at a path of nested maps; UNKNOWN when a step is missing.
qzVariant At(const tMap& map, std::initializer_list<std::string> path) {
  // Each step but the last must lead to a map. For {"hits", "total"}, "hits" has to hold a map,
  // and the value of "total" is returned whatever its type. An empty path gives UNKNOWN.
  const tMap* level = &map;
  qzVariant found;
  std::size_t step = 0;
  for (const std::string& key : path) {
    const auto entry = level->find(key);
    if (entry == level->end()) return qzVariant();
    if (++step == path.size()) return entry->second;
    if (entry->second.getType() != qzVariant::MAP) return qzVariant();
    level = &entry->second.getMap();
  }
  return found;
}

struct Reply {
  bool mOk = false;
  long mStatus = 0;
  std::string mError;
  tMap mMap;

  /// A failure the server answered with a status (not a transport failure).
  bool hasStatus() const { return mStatus != 0 && mStatus != 200; }
  std::string keys() const {
    std::vector<std::string> keys;
    mMap.getKeys(keys);
    return JoinStrings(keys, ", ");
  }
  // Elasticsearch keys these answers by the concrete index name even when asked through an alias,
  // so a sole key is the index behind the name. Zero or several keys give an empty string.
  std::string singleKey() const {
    std::vector<std::string> keys;
    mMap.getKeys(keys);
    return keys.size() == 1 ? keys.front() : std::string();
  }
  /// "<what> <index> <error>" or "<what> <index> Error code <status>".
  std::string failure(const std::string& what, const std::string& index) const {
    // The text in what has to end with a space. A status of 503 gives "Error code 503" after the
    // index name; with status 0 or 200 the connection's own message is used instead.
    return what + index + (hasStatus() ? " Error code " + std::to_string(mStatus) : " " + mError);
  }
};

Reply Get(qz::http::HttpConnection& connection, const qz::Url& url) {
  Reply reply;
  qz::http::HttpHelpers::HttpResult result;
  reply.mOk = HttpGetJsonToVariantMap(connection, url, reply.mMap, &result);
  reply.mStatus = result.mHttpCode;
  reply.mError = connection.getLastErrorMsg();
  return reply;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

// Holds what the phases share during one poll. Several members are references to locals and
// arguments of checkForSync, so a Poll must not outlive that call.
struct CheckForEsSync::Poll {
  qz::http::HttpConnection& mConnection;
  const qz::elasticsearch::ESConnectionParameters& mEs;
  const std::string& mIndex;
  std::string mIndexing;
  qz::pg::qzPostgreConnectionLocker& mPg;
  qz::pg::qzPostgreConnectionPool& mPgPool;
  qz::pg::qzPostgreConnectionParameters mDocStore;
  std::uint32_t mMaxWaitMs;
};

CheckForEsSync::CheckForEsSync() : CheckForEsSync(tClock(&SteadyMs)) {}

CheckForEsSync::CheckForEsSync(tClock clock) : mClock(std::move(clock)) {
  for (const char* table : {"JsonAttachedDocuments", "JsonExistingMetadataDocuments", "JsonProjectDocuments"})
    mTableChecks.push_back({BuildMetadataTableQuery(table, "docname"), std::string(), false});
}

void CheckForEsSync::reset() {
  for (MetadataTableCheck& table : mTableChecks) {
    table.mLastKey.clear();
    table.mDone = false;
  }
  mCreationDescriptor.clear();
  // -1 stands for a sequence not read yet, as opposed to 0, which makes wait look the number up in
  // the index being filled once the descriptor is known.
  mLastSyncSeq = -1;
  mTimerStarted = false;
}

// Leaves the progress made so far untouched, so a later call resumes in the same phase instead of
// starting over.
CheckForEsSync::Res CheckForEsSync::fail(const std::string& reason, bool logged) {
  mLastWaitReasonOrError = reason;
  if (logged) impl::Critical() << reason;
  return Failed;
}

CheckForEsSync::Res CheckForEsSync::checkForSync(const std::string& buildDbName, const std::string& indexName,
                                                 qz::pg::qzPostgreConnectionPool& pgPool,
                                                 qz::http::HttpConnectionPool& httpPool,
                                                 const qz::pg::qzPostgreConnectionParameters& pgParams,
                                                 const qz::elasticsearch::ESConnectionParameters& esParams,
                                                 std::uint32_t maxWaitMs) {
  mLastWaitReasonOrError.clear();
  mLastWaitedDocName.clear();
  qz::pg::qzPostgreConnectionParameters build = pgParams;
  build.mDbName = buildDbName;
  qz::pg::qzPostgreConnectionLocker pg(pgPool, build, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!pg.isConnectionValid()) return fail("checkForSync : Fail to open pg connection " + pg.getLastError(), true);
  qz::http::HttpConnectionLocker http(&httpPool, esParams);
  qz::http::HttpConnection* connection = http;
  if (connection == nullptr) return fail("checkForSync : Fail to open http connection " + esParams.toDisplayableUrl(), true);
  qz::pg::qzPostgreConnectionParameters docStore = pgParams;
  docStore.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(indexName);
  Poll poll{*connection, esParams, indexName, kv::deployment::MetadataSwissKnife::ComputeIndexIndexingName(indexName),
            pg, pgPool, docStore, maxWaitMs};
  // An empty descriptor marks phaseA as not completed; once it is set, later polls go straight to
  // the tables.
  return mCreationDescriptor.empty() ? phaseA(poll) : phaseB(poll);
}

CheckForEsSync::Res CheckForEsSync::phaseA(Poll& poll) {
  const Reply settings = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_settings", {}));
  if (!settings.mOk) {
    // 404 only means that the index does not exist yet, hence the wait; other failures end the
    // poll at once.
    if (settings.mStatus == 404) return wait(poll, kIndexCreation);
    return fail(settings.failure("Fail to retrieve index settings ", poll.mIndex), true);
  }
  if (settings.mMap.size() != 1)
    return wait(poll, "Invalid settings key count for " + poll.mIndex + " [" + settings.keys() + "]");
  const std::string physical = settings.singleKey();
  const Reply indexing = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndexing, "_settings", {}));
  // A failed request is tolerated here: the empty name then differs from physical, and the
  // sequence is left as it was.
  const std::string filled = indexing.mOk ? indexing.singleKey() : std::string();
  const Reply mapping = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_mapping", {}));
  if (!mapping.mOk) {
    if (mapping.mStatus == 404) return wait(poll, kIndexCreation);
    return fail(mapping.failure("Fail to retrieve index mapping ", poll.mIndex), true);
  }
  const qzVariant descriptor = At(mapping.mMap, {physical, "mappings", "_doc", "_meta", "creationdescriptor"});
  mCreationDescriptor = descriptor.getType() == qzVariant::UNKNOWN ? std::string() : descriptor.toString();
  if (mCreationDescriptor.empty()) return wait(poll, kIndexCreation);
  // The sequence is taken from this mapping only when both names resolve to the same index. A
  // missing entry counts as 0.
  if (physical == filled) {
    const qzVariant sequence = At(mapping.mMap, {physical, "mappings", "_doc", "_meta", "lastsyncseq"});
    mLastSyncSeq = sequence.getType() == qzVariant::UNKNOWN ? 0 : sequence.toInteger();
  }
  return phaseB(poll);
}

CheckForEsSync::Res CheckForEsSync::phaseB(Poll& poll) {
  for (MetadataTableCheck& table : mTableChecks) {
    while (!table.mDone) {
      qz::pg::qzPostgreSynchronousBinaryQuery query(poll.mPg);
      query.setDebugLoggingEnabled(false);
      if (!query.setStatement(table.mQuery, {qz::pg::PG_TEXT}, true) ||
          !query.setParameterValueAsText(1, table.mLastKey) || !query.exec())
        return fail("Postgres query error " + query.getLastErrorMsg(), false);
      const qz::pg::qzPostgreResult& result = query.getResult();
      const int rows = std::max(result.getRowCount(), 0);
      // A table is done only when a query past its last key returns no row, so a short page is
      // followed by one more query. Done tables are not read again until reset.
      if (rows == 0) {
        table.mDone = true;
        break;
      }
      impl::tIndexedDocuments expected;
      qz::qzVariant::qzVariantListImpl ids;
      for (int row = 0; row < rows; ++row) {
        std::string name = result.getValueAsText(row, 0);
        ids.push_back(qzVariant(name));
        expected[std::move(name)] = {result.getValueAsInt64(row, 1), result.getValueAsInt16(row, 2)};
      }
      tMap body;
      tMap idsQuery;
      idsQuery["values"] = qzVariant(std::move(ids));
      tMap queryMap;
      queryMap["ids"] = qzVariant(std::move(idsQuery));
      body["query"] = qzVariant(std::move(queryMap));
      qz::qzVariant::qzVariantListImpl source;
      source.push_back(qzVariant("ts"));
      source.push_back(qzVariant("type"));
      body["_source"] = qzVariant(std::move(source));
      // Without a size Elasticsearch returns just 10 hits, and the remaining documents would look
      // missing.
      body["size"] = qzVariant(static_cast<std::int64_t>(rows));
      std::string answer;
      qz::http::HttpHelpers::HttpResult posted;
      posted.mBody = &answer;
      // A failed search is treated as a delay, so the next poll can retry it until the time limit
      // is reached.
      if (!HttpPostJsonFromVariantMap(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_search", {}), body, 200, &posted))
        return wait(poll, "Fail to fetch documents from elastic search index post error " +
                              poll.mConnection.getLastErrorMsg());
      impl::tIndexedDocuments found;
      std::string reason;
      if (!impl::ReadSearchHits(answer, found, reason)) return fail(reason, false);
      // Both maps have the same order and the search asks only for expected ids, so a differing
      // name means that the expected one is absent. With a, b, c expected and a, c found, a passes
      // and the wait is for b.
      auto e = expected.begin();
      auto f = found.begin();
      while (e != expected.end() || f != found.end()) {
        if (e == expected.end()) return wait(poll, "Wait for something ...");
        if (f == found.end() || e->first != f->first) {
          mLastWaitedDocName = e->first;
          return wait(poll, "Wait for Document '" + e->first + "' (not found in index, expected version is " +
                                std::to_string(e->second.first) + ")");
        }
        // A newer version is accepted, since the document may have changed after the row was read:
        // with 12 expected, 10 waits while 12 and 15 pass.
        if (f->second.first < e->second.first) {
          mLastWaitedDocName = e->first;
          return wait(poll, "Wait for Document '" + e->first + "' (found an older version " +
                                std::to_string(f->second.first) + ", was expected at least " +
                                std::to_string(e->second.first) + ")");
        }
        if (f->second.second != e->second.second)
          return fail("Doc type inconsistancy for document '" + e->first + "' expected '" +
                          DocTypeToName(e->second.second) + "' got '" + DocTypeToName(f->second.second) + "'",
                      false);
        // Progress is stored per document, so a later poll resumes after the last match rather
        // than at the start of the page.
        table.mLastKey = e->first;
        restartTimer();
        mTimerStarted = true;
        ++e;
        ++f;
      }
    }
  }
  return phaseC(poll);
}

CheckForEsSync::Res CheckForEsSync::phaseC(Poll& poll) {
  const Reply settings = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_settings", {}));
  if (!settings.mOk) return fail(settings.failure("Fail to retrieve index settings ", poll.mIndex), true);
  if (settings.mMap.size() != 1) {
    // Returns without going through wait, so this case neither starts nor checks the timer.
    mLastWaitReasonOrError = "Invalid settings key count for " + poll.mIndex + " [" + settings.keys() + "]";
    return Waiting;
  }
  const std::string physical = settings.singleKey();
  const Reply mapping = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_mapping", {}));
  if (!mapping.mOk) return fail(mapping.failure("Fail to retrieve index mapping ", poll.mIndex), true);
  const qzVariant descriptor = At(mapping.mMap, {physical, "mappings", "_doc", "_meta", "creationdescriptor"});
  // A different or vanished descriptor means that the matches so far may no longer hold for this
  // index, so they are dropped and the next poll starts again in phaseA.
  if ((descriptor.getType() == qzVariant::UNKNOWN ? std::string() : descriptor.toString()) != mCreationDescriptor) {
    impl::Debug("essync") << "Detect mapping change, restart sync checks";
    reset();
    // Must follow reset, which clears the started flag.
    restartTimer();
    mTimerStarted = true;
    return Waiting;
  }
  const qzVariant sequence = At(mapping.mMap, {physical, "mappings", "_doc", "_meta", "lastsyncseq"});
  // A mapping without the entry keeps the known target. A changed target restarts the timer, as
  // the index then has a new number to reach.
  const std::int64_t lastSync = sequence.getType() == qzVariant::UNKNOWN ? mLastSyncSeq : sequence.toInteger();
  if (lastSync != mLastSyncSeq) {
    mLastSyncSeq = lastSync;
    restartTimer();
    mTimerStarted = true;
  }
  const Reply info = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndex, "_doc", kIndexInfo, {}));
  if (!info.mOk) {
    if (info.mStatus == 404) return wait(poll, std::string("Wait for ") + kIndexInfo + " creation");
    return fail(std::string("Fail to retrieve ") + kIndexInfo + " for project " + poll.mIndex + " " + info.mError, true);
  }
  const qzVariant seq = At(info.mMap, {"_source", "seq"});
  const bool present = seq.getType() != qzVariant::UNKNOWN;
  // With a target of 42, a seq of 42 or more ends the polling and 41 waits. A missing seq is shown
  // as 0 in the message but does not pass, even for a target of 0 or below.
  if (present && seq.toInteger() >= mLastSyncSeq) return Synchronized;
  return wait(poll, std::string("Wait for ") + kIndexInfo + " update, doc seq is " +
                        std::to_string(present ? seq.toInteger() : 0) + " need to reach " +
                        std::to_string(mLastSyncSeq));
}

// The return value tells whether the caller may go on: false means that answer already holds the
// result to return. True with read still false means that no number could be obtained, which is
// not an error here.
bool CheckForEsSync::readIndexingSequence(Poll& poll, bool& read, std::int64_t& sequence, Res& answer) {
  read = false;
  const Reply settings = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndexing, "_settings", {}));
  if (!settings.mOk) return true;
  if (settings.mMap.size() != 1) {
    mLastWaitReasonOrError = "Invalid settings key count for " + poll.mIndexing + " [" + settings.keys() + "]";
    answer = Waiting;
    return false;
  }
  const std::string filled = settings.singleKey();
  if (filled.empty()) return true;
  const Reply mapping = Get(poll.mConnection, poll.mEs.toUrl(poll.mIndexing, "_mapping", {}));
  if (!mapping.mOk) {
    answer = fail(mapping.failure("Fail to retrieve index mapping ", poll.mIndex), true);
    return false;
  }
  const qzVariant value = At(mapping.mMap, {filled, "mappings", "_doc", "_meta", "lastsyncseq"});
  sequence = value.getType() == qzVariant::UNKNOWN ? 0 : value.toInteger();
  read = true;
  return true;
}

CheckForEsSync::Res CheckForEsSync::wait(Poll& poll, const std::string& reason) {
  mLastWaitReasonOrError = reason;
  if (!mTimerStarted) {
    restartTimer();
    mTimerStarted = true;
  }
  bool read = false;
  std::int64_t sequence = 0;
  Res answer = Waiting;
  // The descriptor is known but the target is still 0, so the number is looked up through the
  // indexing name, which can resolve to another index than the one searched.
  if (!mCreationDescriptor.empty() && mLastSyncSeq == 0) {
    if (!readIndexingSequence(poll, read, sequence, answer)) return answer;
    if (read) {
      if (sequence < 0)
        return fail("Fail to retrieve index mapping " + poll.mIndex + " seq number is invalid (negative)", true);
      mLastSyncSeq = sequence;
      restartTimer();
    }
  }
  // The comparison is strict: with a limit of 5000, 5000 ms still waits and 5001 does not. Before
  // giving up, the sequence is read once more, since a changed number shows that indexing is
  // moving.
  if (elapsedMs() > static_cast<std::int64_t>(poll.mMaxWaitMs)) {
    const std::string kept = mLastWaitReasonOrError;
    if (!readIndexingSequence(poll, read, sequence, answer)) return answer;
    mLastWaitReasonOrError = kept;
    if (read && sequence >= 0 && sequence != mLastSyncSeq) {
      mLastSyncSeq = sequence;
      restartTimer();
    }
  }
  // Tested again because a new sequence restarts the timer just above, and the poll then ends as
  // Waiting.
  if (elapsedMs() > static_cast<std::int64_t>(poll.mMaxWaitMs)) {
    std::string text = mLastWaitReasonOrError + " " + getDebugIndexInfoString(poll.mConnection, poll.mEs, poll.mIndex) +
                       " " + getDebugIndexInfoString(poll.mConnection, poll.mEs, poll.mIndexing);
    // The name is set only when phaseB stopped on a document during this same call, as
    // checkForSync clears it at the start.
    if (!mLastWaitedDocName.empty()) {
      qz::pg::qzPostgreConnectionLocker locker(poll.mPgPool, poll.mDocStore,
                                               qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
      qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
      query.setDebugLoggingEnabled(false);
      // Validity is tested first so that no statement is set on a failed connection. If the
      // document has no row, COALESCE supplies its name with null seq and ts. A failure here
      // changes only the text, not the result.
      if (locker.isConnectionValid() &&
          query.setStatement(
              "SELECT ((SELECT jsonb_object(ARRAY['startts', startts::text, 'endts', endts::text]::_text) FROM "
              "\"DocStore\".\"CleanupFence\") || (SELECT jsonb_object(ARRAY['maxseq', max(seq)::text]) FROM "
              "\"DocStore\".\"Documents\") || COALESCE((SELECT jsonb_object(ARRAY['docseq', seq::text, 'docname', "
              "docname, 'ts', ts::text]) FROM \"DocStore\".\"Documents\" WHERE docname = $1), ('{\"docname\":' || "
              "to_json($1) || ',\"seq\":null,\"ts\":null}')::jsonb))::text",
              {qz::pg::PG_TEXT}, true) &&
          query.setParameterValueAsText(1, mLastWaitedDocName) && query.exec())
        text += " " + query.getResult().getValueAsText(0, 0);
      else
        text += " fail to retrieve docstore status " +
                (locker.isConnectionValid() ? query.getLastErrorMsg() : locker.getLastError());
    }
    mLastWaitReasonOrError = text;
    return WaitedTooLong;
  }
  return Waiting;
}

// Describes one index for the timeout message. The sequence and descriptor come from this object
// and are therefore the same for both names; the rest is asked from the cluster. Failed requests
// end up in http_error instead of stopping the report.
std::string CheckForEsSync::getDebugIndexInfoString(qz::http::HttpConnection& connection,
                                                    const qz::elasticsearch::ESConnectionParameters& es,
                                                    const std::string& index) {
  tMap info;
  info["index"] = qzVariant(index);
  info["es_river_seq"] = qzVariant(mLastSyncSeq);
  info["idx_creation_descriptor"] = qzVariant(mCreationDescriptor);
  const Reply health = Get(connection, es.toUrl("_cluster", "health", index, {}));
  const auto errorList = [](const std::string& error) {
    qz::qzVariant::qzVariantListImpl list;
    list.push_back(qzVariant(error));
    return qzVariant(std::move(list));
  };
  if (health.mOk) {
    const qzVariant status = health.mMap.getValue("status", qzVariant());
    info["status"] = qzVariant(status.getType() == qzVariant::UNKNOWN ? std::string("unknown") : status.toString());
    const qzVariant shards = health.mMap.getValue("active_primary_shards", qzVariant());
    // -1 marks a count that the answer did not contain.
    info["shard"] = qzVariant(shards.getType() == qzVariant::UNKNOWN ? std::int64_t(-1) : shards.toInteger());
    const Reply count = Get(connection, es.toUrl(index, "_search", {{"size", "0"}}));
    if (count.mOk) {
      const qzVariant total = At(count.mMap, {"hits", "total"});
      info["doc"] = qzVariant(total.getType() == qzVariant::UNKNOWN ? std::int64_t(-1) : total.toInteger());
    } else {
      info["http_error"] = errorList(count.mError);
    }
  } else {
    info["http_error"] = errorList(health.mError);
  }
  std::string text;
  qz::json::Json2Variant::Convert(info, text, false);
  return text;
}

} // namespace kv::proxy
