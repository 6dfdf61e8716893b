#include "EsRiverTestSupport.h"

#include "DocStoreContentCodec.h"

#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzResourceRegistry.h>

#include <cctype>
#include <cstdio>

namespace esrivertest {
namespace {

// The adapter's callback. self must be the std::vector<Told> that makeAdapter passes in as &mTold,
// since the cast back from void* checks nothing.
void Record(const std::string& /*project*/, const std::string& name, kv::proxy::DocType type, void* self) {
  static_cast<std::vector<Told>*>(self)->push_back({name, static_cast<int>(type)});
}

// Gives two lowercase digits per byte, high half first, as decode(..., 'hex') in storeRaw expects:
// the byte 0xAF splits into 10 and 15 and becomes "af".
std::string Hex(const std::vector<char>& bytes) {
  static const char* const digits = "0123456789abcdef";
  std::string text;
  for (char c : bytes) {
    text += digits[(static_cast<unsigned char>(c) >> 4) & 15];
    text += digits[static_cast<unsigned char>(c) & 15];
  }
  return text;
}

} // namespace

// A failed ASSERT leaves SetUp early. The test body is then skipped, but TearDown still runs, so
// it has to cope with a half-built state.
void EsRiverTest::SetUp() {
  mProject = qzpgtest::Unique("esriver");
  // Elasticsearch refuses index names with capitals, and the project name starts the index names.
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : mProject) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  mStore = mProject + "_docstore";
  // Roles belong to the whole PostgreSQL cluster, not to one database, and CREATE ROLE has no IF
  // NOT EXISTS. An earlier or parallel test may have made the role already, so both errors this
  // can raise are swallowed. TearDown leaves the role in place for the same reason.
  qzpgtest::RawQuery("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                     "unique_violation THEN NULL; END $$;");
  // Clears away a database of the same name, if there is one, so that the create below starts from
  // nothing.
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mStore));
  ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(mStore)));
  for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
    std::string script;
    ASSERT_TRUE(qz::rc::GetResource(name, script)) << name;
    ASSERT_EQ(qzpgtest::RawQuery(script, mStore), "") << name;
  }
  forget();
}

void EsRiverTest::TearDown() {
  // The pooled connections have to go first: PostgreSQL does not drop a database that still has
  // sessions.
  mPgPool.closeAndClearAllConnections();
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mStore));
  // The index may exist under either suffix, both or none, depending on how far the test got, so
  // the results are ignored.
  for (const char* slot : {"_a", "_b"}) qz::http::HttpHelpers::HttpDelete(mConnection, es(mProject + slot));
  // Comes after the deletes so that journal entries they cause go as well.
  forget();
}

// The adapter holds a pointer to this fixture's mTold, so it must not outlive the fixture.
// Adapters made in the same test report into the same list.
std::unique_ptr<DocStoreRiverEsAdapter> EsRiverTest::makeAdapter(bool verbose) {
  return std::make_unique<DocStoreRiverEsAdapter>(qztest::Es(), mProject, mHttpPool, mPgPool,
                                                  qzpgtest::Params(mStore), &Record, &mTold, verbose);
}

// Storing a name again updates its row and draws a new sequence number, which moves the document
// to the end of the order the river reads. With A at 1 and B at 2, storing A again puts it after
// B. Numbers can be skipped on the way, so compare with the returned value instead of counting
// stores.
std::int64_t EsRiverTest::storeRaw(const std::string& name, int type, std::int64_t ts,
                                   const std::vector<char>& content) {
  const std::string seq = qzpgtest::RawQuery(
      "INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type, doccontent) VALUES ('" + name + "', " +
          std::to_string(ts) + ", " + std::to_string(type) + ", decode('" + Hex(content) +
          "', 'hex')) ON CONFLICT (docname) DO UPDATE SET ts = EXCLUDED.ts, type = EXCLUDED.type, doccontent = "
          "EXCLUDED.doccontent, seq = nextval(pg_get_serial_sequence('\"DocStore\".\"Documents\"', 'seq')) RETURNING seq",
      mStore);
  // Throws when the answer does not begin with a number, so a failed insert surfaces here and not
  // as a wrong sequence later.
  return std::stoll(seq);
}

// extra is pasted before the closing brace and must bring its own leading comma: for name "d1" and
// ts 5, an extra of ,"x":1 ends the document with "ts":5,"x":1}.
std::int64_t EsRiverTest::store(const std::string& name, int type, std::int64_t ts, const std::string& extra) {
  const std::string json = "{\"id\":\"" + name + "\",\"type\":\"" + kv::proxy::DocTypeToName(type) +
                           "\",\"ts\":" + std::to_string(ts) + extra + "}";
  std::vector<char> content;
  EXPECT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
  return storeRaw(name, type, ts, content);
}

// Builds an entry without touching the database. The JSON goes in as plain bytes, without the
// encoding that store applies, and ts simply takes the value of seq.
DocStoreRiver::DocStoreEntry EsRiverTest::Entry(const std::string& name, int type, std::int64_t seq,
                                                const std::string& json) {
  DocStoreRiver::DocStoreEntry entry;
  entry.docname = name;
  entry.type = static_cast<std::int16_t>(type);
  entry.ts = seq;
  entry.seq = seq;
  entry.doccontent.assign(json.begin(), json.end());
  return entry;
}

std::list<DocStoreRiver::DocStoreEntry> EsRiverTest::rows(std::int64_t from, std::size_t limit) {
  std::list<DocStoreRiver::DocStoreEntry> out;
  qz::pg::qzPostgreConnectionLocker pg(mPgPool, qzpgtest::Params(mStore),
                                       qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  EXPECT_TRUE(pg.isConnectionValid());
  qz::pg::qzPostgreSynchronousBinaryQuery query(pg);
  EXPECT_TRUE(query.execSynchronous("SELECT seq, docname, ts, type, doccontent FROM \"DocStore\".\"Documents\" "
                                    "WHERE seq >= " + std::to_string(from) + " ORDER BY seq"));
  const qz::pg::qzPostgreResult& result = query.getResult();
  // The limit cuts the result while it is read; the query itself has none.
  for (int row = 0; row < result.getRowCount() && out.size() < limit; ++row) {
    DocStoreRiver::DocStoreEntry entry;
    entry.seq = result.getValueAsInt64(row, 0);
    entry.docname = result.getValueAsText(row, 1);
    entry.ts = result.getValueAsInt64(row, 2);
    entry.type = result.getValueAsInt16(row, 3);
    // A NULL content leaves doccontent empty, so such a row still appears in the list.
    if (!result.isValueNull(row, 4)) result.getValueAsBytea(row, 4, entry.doccontent);
    out.push_back(std::move(entry));
  }
  return out;
}

std::int64_t EsRiverTest::startSeq(DocStoreRiverEsAdapter& adapter) {
  // Starts from -1 so that a start which succeeds without setting a sequence shows up in the
  // result.
  std::int64_t seq = -1;
  const bool stop = false;
  EXPECT_TRUE(adapter.onStartRiver(seq, false, stop));
  return seq;
}

// If the start fails, feed is not reached and *restarted keeps the caller's value.
bool EsRiverTest::pass(DocStoreRiverEsAdapter& adapter, bool* restarted, std::size_t batchSize,
                       std::size_t maxBatches) {
  const bool stop = false;
  std::int64_t seq = 0;
  if (!adapter.onStartRiver(seq, false, stop)) return false;
  return feed(adapter, seq, restarted, batchSize, maxBatches);
}

// Reads the rows once, so documents stored while it runs are not seen. With sequences 1 to 5 and a
// batchSize of 2 the batches are {1,2}, {3,4} and {5}, followed by onAllDocumentsRetrieved(5).
// batchSize must be at least 1, because the last entry of the batch is read below.
bool EsRiverTest::feed(DocStoreRiverEsAdapter& adapter, std::int64_t seq, bool* restarted, std::size_t batchSize,
                       std::size_t maxBatches) {
  const bool stop = false;
  if (restarted != nullptr) *restarted = false;
  std::list<DocStoreRiver::DocStoreEntry> all = rows(seq);
  // Without new rows the catch-up call still gets the position before seq: starting at 6 with
  // nothing to read reports 5.
  std::int64_t last = seq - 1;
  for (std::size_t batch = 0; !all.empty(); ++batch) {
    // Stops as a pass cut off midway would: the batches so far are uploaded, but the catch-up call
    // is not made.
    if (batch == maxBatches) return true;
    std::list<DocStoreRiver::DocStoreEntry> entries;
    while (!all.empty() && entries.size() < batchSize) entries.splice(entries.end(), all, all.begin());
    std::list<DocStoreRiver::DocStoreEntryHeader> headers;
    for (const auto& entry : entries) headers.push_back({entry.docname, entry.type, entry.ts, entry.seq});
    // Taken before the adapter strikes out headers, so the position also moves past documents it
    // does not want. If {3,4} loses 4, the upload gets document 3 with 4 as the last sequence.
    const std::int64_t batchLast = entries.back().seq;
    bool restart = false;
    if (!adapter.removeDocumentsThatAreNotNeeded(headers, restart, stop)) return false;
    if (restart) {
      if (restarted != nullptr) *restarted = true;
      return true;
    }
    // Keeps the entries whose header survived, in their original order. Matching by name is enough
    // because docname is unique in the table. The list may end up empty, and the two calls below
    // are made all the same.
    std::list<DocStoreRiver::DocStoreEntry> kept;
    for (auto& entry : entries)
      for (const auto& header : headers)
        if (header.docname == entry.docname) kept.push_back(std::move(entry));
    // Carries what processDocument prepared over to uploadDocuments; a fresh one is used for each
    // batch.
    std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
    if (!adapter.processDocument(kept, stop, data) || !adapter.uploadDocuments(kept, batchLast, stop, data))
      return false;
    last = batchLast;
  }
  // A position of 0 or less means that nothing was read from an empty store, so there is no
  // catch-up to report.
  return last <= 0 || adapter.onAllDocumentsRetrieved(last, stop);
}

qz::Url EsRiverTest::es(const std::string& path) const {
  return qztest::TestServer::At(qztest::TestServer::Get().mEs, path);
}

// The result tells about the request, not about the parsing: a body that is no JSON map is not
// reported. out loses its old content either way.
bool EsRiverTest::esGet(const std::string& path, tMap& out) {
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  const bool ok = qz::http::HttpHelpers::HttpGet(mConnection, es(path), &result);
  out.clear();
  qz::json::ParseJsonMap(body, out);
  return ok;
}

bool EsRiverTest::exists(const std::string& index) {
  return qz::http::HttpHelpers::HttpHead(mConnection, es(index));
}

std::string EsRiverTest::aliasTarget(const std::string& alias) {
  tMap answer;
  // The answer is keyed by index name, so more than one key means that the alias sits on several
  // indexes. That gives an empty string too.
  if (!esGet("_alias/" + alias, answer) || answer.size() != 1) return std::string();
  return answer.begin()->first;
}

// Takes the first entry of the answer instead of looking up index, so an alias works as well:
// Elasticsearch answers under the name of the real index.
tMap EsRiverTest::meta(const std::string& index) {
  tMap answer;
  esGet(index + "/_mapping", answer);
  if (answer.empty()) return tMap();
  return answer.begin()->second.getMap().getValuePath("mappings/_doc/_meta", qz::qzVariant(tMap()), '/').toMap();
}

// A failed ASSERT leaves this helper, not the calling test, which goes on with the failure
// recorded.
void EsRiverTest::esPut(const std::string& path, const std::string& json) {
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPutJson(mConnection, es(path), json.data(), json.size(), 200)) << path;
}

void EsRiverTest::esPost(const std::string& path, const std::string& json) {
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPostJson(mConnection, es(path), json.data(), json.size(), 200)) << path;
}

// The server is shared with other tests, so index should carry this test's project name.
void EsRiverTest::inject(const std::string& index, const std::string& action, int count) {
  qz::Url url = es("_standin/fail/" + index + "/" + action);
  url.editUrlParameters().push_back({"count", std::to_string(count)});
  ASSERT_TRUE(qz::http::HttpHelpers::HttpPostJson(mConnection, url, "{}", 2, 200)) << action;
}

std::vector<tMap> EsRiverTest::journal(const std::string& part) {
  std::string body;
  qz::http::HttpHelpers::HttpResult result;
  result.mBody = &body;
  qz::Url url = es("_standin/journal");
  url.editUrlParameters().push_back({"contains", part});
  EXPECT_TRUE(qz::http::HttpHelpers::HttpGet(mConnection, url, &result));
  qz::qzVariant::qzVariantListImpl list;
  qz::json::ParseJsonList(body, list);
  // Other tests share the server: only this test's project counts.
  std::vector<tMap> out;
  for (const qz::qzVariant& item : list) {
    const tMap& request = item.getMap();
    // The body is searched too, since a request such as a bulk upload can name its index there and
    // not in the path.
    if (request.getValue("path", qz::qzVariant("")).toString().find(mProject) != std::string::npos ||
        request.getValue("body", qz::qzVariant("")).toString().find(mProject) != std::string::npos)
      out.push_back(request);
  }
  return out;
}

// Names the project in the request so that the journal entries of other tests stay.
void EsRiverTest::forget() {
  qz::Url url = es("_standin/journal");
  url.editUrlParameters().push_back({"contains", mProject});
  qz::http::HttpHelpers::HttpDelete(mConnection, url);
}

// Compares the method exactly, so it has to be written in capitals like "POST". The journal is
// fetched anew at each call.
int EsRiverTest::count(const std::string& method, const std::string& part) {
  int n = 0;
  for (const tMap& request : journal(part))
    if (request.getValue("method", qz::qzVariant("")).toString() == method) ++n;
  return n;
}

} // namespace esrivertest
