/*
 * Creates, fills, reads and drops the databases that the document-store tests run on. SetUp makes
 * a main store through makeStore, which records each database name so that TearDown can drop them
 * all. Tests write through store(), which uses the real uploader and the fixture's pool, and read
 * back with Rows(), which opens a connection of its own. Errors in the helpers are mostly reported
 * as test expectations, so a test goes on after them.
 */
#include "DocStoreTestSupport.h"

#include "DocStoreRiverClock.h"

#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzMutexLocker.h>

#include <atomic>

namespace kv::proxy {
// Takes the river's own mutex for the change. Only the pointer is set, so the clock has to outlive
// its use by the river.
void DocStoreRiverTestAccess::SetClock(DocStoreRiver& river, const impl::RiverClock* clock) {
  qz::qzMutexLocker lock(river.mMutex);
  river.mClock = clock;
}
} // namespace kv::proxy

namespace docstoretest {

std::string RunScript(const std::string& sql, const std::string& database) {
  qz::pg::qzPostgreConnection connection(qzpgtest::Params(database));
  if (!connection.open()) return connection.getLastError();
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  return query.execSynchronous(sql) ? std::string() : query.getLastErrorMsg();
}

bool CreateDocStore(const std::string& database) {
  // Test processes run in parallel: only one of them creates the role.
  RunScript("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; "
            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$;",
            "postgres");
  qz::pg::qzPostgreConnectionParameters parameters = qzpgtest::Params(database);
  // Removes a database of the same name first, so that the scripts start on an empty one.
  qz::pg::qzPostgreConnection::DropPgDb(parameters);
  if (!qz::pg::qzPostgreConnection::CreatePgDb(parameters)) return false;
  // The scripts run in this order, and the first failure ends the loop, so the second never runs
  // on a half-made store.
  for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
    std::string script;
    if (!qz::rc::GetResource(name, script)) return false;
    const std::string error = RunScript(script, database);
    EXPECT_EQ(error, "") << name;
    if (!error.empty()) return false;
  }
  return true;
}

void DropDatabase(const std::string& database) {
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
  // The store's role lives in the cluster, beyond its database.
  std::string literal = "'build_usr_";
  for (const char c : database) literal += c == '\'' ? std::string("''") : std::string(1, c);
  literal += "'";
  RunScript("DO $$ BEGIN EXECUTE format('DROP ROLE IF EXISTS %I', " + literal + "); END $$;", "postgres");
}

std::vector<char> Content(const std::string& json) {
  std::vector<char> content;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
  // function that returns one.
  EXPECT_TRUE(kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content));
  return content;
}

std::string Decoded(const std::vector<char>& content) {
  std::string text;
  EXPECT_TRUE(kv::proxy::impl::DecodeDocStoreContent(content.data(), content.size(), text));
  return text;
}

short TypeCode(const std::string& type) {
  if (type == "projectdocument") return 1;
  if (type == "partmetadata") return 3;
  if (type == "conf") return 5;
  return 0;
}

std::vector<StoredRow> Rows(const std::string& database) {
  std::vector<StoredRow> rows;
  qz::pg::qzPostgreConnection connection(qzpgtest::Params(database));
  EXPECT_TRUE(connection.open());
  qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
  query.setDebugLoggingEnabled(false);
  EXPECT_TRUE(query.execSynchronous(
      "SELECT seq, docname, ts, type, doccontent FROM \"DocStore\".\"Documents\" ORDER BY seq"))
      << query.getLastErrorMsg();
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row) {
    StoredRow& out = rows.emplace_back();
    out.seq = result.getValueAsInt64(row, 0);
    out.docname = result.getValueAsText(row, 1);
    out.ts = result.getValueAsInt64(row, 2);
    out.type = result.getValueAsInt16(row, 3);
    result.getValueAsBytea(row, 4, out.content);
  }
  return rows;
}

void DocStoreTest::SetUp() {
  mDatabase = makeStore("main");
  mParameters = params(mDatabase);
}

void DocStoreTest::TearDown() {
  // The pool goes first: by default PostgreSQL refuses to drop a database that still has open
  // sessions.
  mPool.closeAndClearAllConnections();
  for (const std::string& database : mDatabases) DropDatabase(database);
}

std::string DocStoreTest::makeStore(const std::string& suffix) {
  const std::string database = qzpgtest::Unique("docstore_" + suffix);
  EXPECT_TRUE(CreateDocStore(database));
  // Recorded even when creation failed, so TearDown also removes a partly made store.
  mDatabases.push_back(database);
  return database;
}

void DocStoreTest::store(const std::string& database,
                         const std::vector<std::tuple<std::string, long long, std::string>>& documents) {
  bool failed = false;
  kv::server::DocStoreUploader uploader(failed, mPool, params(database), &TypeCode, {}, false, "", 100000,
                                        1ull << 30);
  // Each document is stored with type code 5, whatever type its JSON names.
  for (const auto& [name, ts, json] : documents) uploader.addCompressedDocument(name, 5, ts, Content(json));
  uploader.uploadDocuments(true);
  EXPECT_FALSE(failed);
}

} // namespace docstoretest
