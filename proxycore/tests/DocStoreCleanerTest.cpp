// The document-store cleaner against real stores and build databases of the
// test cluster.

#include "PgTestSupport.h"

#include <DaemonRelayCore/DocStoreCleaner.h>

#include <QzBlockingCall.h>
#include <QzLogCapture.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <memory>
#include <tuple>

namespace {

using tDocs = std::vector<std::pair<int, std::string>>;

// Doubles each embedded single quote and wraps the result, so it's becomes 'it''s'. Backslashes
// pass through unchanged, which is right for a plain PostgreSQL literal under the default
// standard_conforming_strings setting.
std::string Literal(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  return quoted + "'";
}

using qztest::BlockingCall;
using qztest::WaitFor;

// makeBuild and makeStore create real databases and record their names in mDatabases, and TearDown
// drops them again even when an ASSERT has ended the test early. Tests seed a store and some
// builds, let a cleaner work on them, then read the outcome back with Stored and Fence.
class DocStoreCleanerTest : public ::testing::Test {
protected:
  void TearDown() override {
    for (const std::string& database : mDatabases) qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
  }

  /// A build database listing (type, name) documents; a name ending in "~"
  /// is listed without a timestamp.
  std::string makeBuild(const std::string& suffix, const tDocs& documents, const std::string& extraSql = "") {
    const std::string database = qzpgtest::Unique("cleanbuild" + suffix);
    // A database of this name left by an aborted run would make the creation below fail, so it is
    // dropped first.
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(database)));
    mDatabases.push_back(database);
    // The ts column is nullable on purpose: the "~" names depend on being able to store NULL
    // there.
    std::string sql = "CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".\"JsonDocuments\" (docname TEXT "
                      "NOT NULL, doctypeid INT2 NOT NULL, ts INT8);";
    for (const auto& [type, name] : documents) {
      // Names must not be empty, because back() on an empty string is undefined. The pair (1,
      // "b1~") becomes VALUES ('b1', 1, NULL), while (1, "a1") becomes VALUES ('a1', 1, 1).
      const bool untimed = name.back() == '~';
      sql += "INSERT INTO \"Metadata\".\"JsonDocuments\" VALUES (" +
             Literal(untimed ? name.substr(0, name.size() - 1) : name) + ", " + std::to_string(type) + ", " +
             (untimed ? "NULL" : "1") + ");";
    }
    // extraSql goes last in the same batch, so it can already use the table and the rows inserted
    // before it.
    EXPECT_EQ(qzpgtest::RawQuery(sql + extraSql, database), "");
    return database;
  }

  /// The project's store made by the store library's scripts, holding the
  /// documents, its fence at a known past state.
  std::string makeStore(const std::string& project, const tDocs& documents, const std::string& extraSql = "") {
    // The cleaner is given only the project name and works on the database with this suffix.
    // Stored, Fence and the FenceHolder callers build the same name, so the suffix has to change
    // in all of them together.
    const std::string database = project + "_docstore";
    // Roles belong to the whole cluster and CREATE ROLE has no IF NOT EXISTS. The block therefore
    // swallows the error when an earlier store, or another session at the same moment, has created
    // the role.
    qzpgtest::RawQuery("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                       "unique_violation THEN NULL; END $$;");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(database)));
    mDatabases.push_back(database);
    for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
      std::string script;
      EXPECT_TRUE(qz::rc::GetResource(name, script)) << name;
      EXPECT_EQ(qzpgtest::RawQuery(script, database), "") << name;
    }
    // Both fence dates lie far in the past, so any write by the cleaner shows up as a changed day.
    // This runs before extraSql, which lets a test override the fence or put a trigger on it
    // without disturbing the setup.
    std::string sql = "UPDATE \"DocStore\".\"CleanupFence\" SET startts = '2000-01-01', endts = '2000-01-02';";
    for (const auto& [type, name] : documents)
      sql += "INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES (" + Literal(name) + ", 1, " +
             std::to_string(type) + ");";
    EXPECT_EQ(qzpgtest::RawQuery(sql + extraSql, database), "");
    return database;
  }

  // Lists the remaining documents as type:name, sorted by type and name so that the text can be
  // compared directly, such as "1:a1,3:c3". string_agg gives NULL for an empty table, and coalesce
  // turns that into an empty string.
  static std::string Stored(const std::string& project) {
    return qzpgtest::RawQuery("SELECT coalesce(string_agg(type || ':' || docname, ',' ORDER BY type, docname), '') "
                              "FROM \"DocStore\".\"Documents\"",
                              project + "_docstore");
  }
  // Gives start day, end day and whether start is not after end, such as "2000-01-01 2000-01-02
  // true". A last word of false marks a run that wrote its start fence but never its end fence.
  static std::string Fence(const std::string& project) {
    return qzpgtest::RawQuery("SELECT startts::date || ' ' || endts::date || ' ' || (startts <= endts) FROM "
                              "\"DocStore\".\"CleanupFence\"",
                              project + "_docstore");
  }

  // Returns false if the cleaner does not report itself done in time. The cleaner is a local, so
  // it is destroyed before the caller looks at the store, and no worker can still be changing what
  // is read.
  bool run(const std::string& project, const std::vector<std::string>& builds, std::uint64_t workers = 2) {
    kv::proxy::DocStoreCleaner cleaner(mPool, qzpgtest::Params(), workers, true);
    cleaner.startDocStoreCleanup(project, builds);
    return WaitFor([&] { return cleaner.isAllCleanupOpDone(); });
  }

  // As a fixture member the pool outlives the cleaners, which are locals of run or of a test body.
  qz::pg::qzPostgreConnectionPool mPool{"cleanertest"};
  std::vector<std::string> mDatabases;
};

// The day comes from the server, so it follows the same clock and time zone as the dates that
// Fence reads.
std::string Today() { return qzpgtest::RawQuery("SELECT now()::date"); }

TEST_F(DocStoreCleanerTest, KeepsWhatTheBuildsListAndMovesTheFenceByWhatHappened) {
  tDocs all;
  // Seven types with three names each give 21 documents, a1 to c7, where the digit repeats the
  // type.
  for (int type = 1; type <= 7; ++type)
    for (const char* name : {"a", "b", "c"}) all.emplace_back(type, name + std::to_string(type));
  // fenceSql runs after the default fence has been set. remaining and fence are written in the
  // formats of Stored and Fence.
  struct Case {
    std::string label;
    tDocs store, build1, build2;
    std::string fenceSql, remaining, fence;
  };
  const std::string today = Today();
  // A document survives if at least one build lists it with a timestamp under its stored type,
  // which leaves 4 of the 21 in the first case. When nothing is removed, the start fence only
  // advances to the previous end, 2000-01-02, and the end stays. A start later than the end, as in
  // the third case, marks an interrupted run, and then both dates move to today although nothing
  // was removed.
  const Case cases[] = {
      // b1 is listed without a timestamp: it does not count; c2 is listed
      // under another type than the stored one.
      {"some listed", all, {{1, "a1"}, {1, "b1~"}, {3, "c3"}, {7, "a7"}}, {{1, "c1"}, {3, "c3"}, {3, "c2"}},
       "", "1:a1,1:c1,3:c3,7:a7", today + " " + today + " true"},
      {"nothing to remove", {{2, "x"}, {5, "y"}}, {{2, "x"}}, {{5, "y"}},
       "", "2:x,5:y", "2000-01-02 2000-01-02 true"},
      {"previous run interrupted", {{2, "x"}}, {{2, "x"}}, {},
       "UPDATE \"DocStore\".\"CleanupFence\" SET startts = '2000-01-03';", "2:x", today + " " + today + " true"},
      {"builds list nothing", all, {}, {}, "", "", today + " " + today + " true"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string project = qzpgtest::Unique("cleaner" + std::to_string(index++));
    makeStore(project, c.store, c.fenceSql);
    const std::vector<std::string> builds = {makeBuild(project + "a", c.build1), makeBuild(project + "b", c.build2)};
    qztest::LogCapture log;
    // The checks below read the databases directly, so they mean something only once the cleaner
    // has finished.
    ASSERT_TRUE(run(project, builds));
    EXPECT_EQ(Stored(project), c.remaining);
    EXPECT_EQ(Fence(project), c.fence);
    EXPECT_TRUE(log.has(qz::DEBUG, "docstore", "Run cleanup of '" + project + "' doc store in "));
  }
}

TEST_F(DocStoreCleanerTest, AListedDocumentTheStoreLacksIsAWarningOnly) {
  const std::string project = qzpgtest::Unique("cleanermissing");
  makeStore(project, {{1, "a"}, {1, "c"}});
  // Document c is stored but not listed and is removed. b and q are listed but not stored, and the
  // warning names them without their types.
  const std::string build = makeBuild(project, {{1, "a"}, {1, "b"}, {4, "q"}});
  qztest::LogCapture log;
  ASSERT_TRUE(run(project, {build}, 1));
  EXPECT_EQ(Stored(project), "1:a");
  EXPECT_TRUE(log.has(qz::WARNING, "", "Docstore '" + project + "' following documents are missing [b, q]"))
      << log.lines().size();
}

TEST_F(DocStoreCleanerTest, FailuresLeaveTheTableSoThatTheCallerSeesTheEnd) {
  qztest::LogCapture log;
  // No store at all: no connection, no fence.
  const std::string absent = qzpgtest::Unique("cleanerabsent");
  // Even when the store cannot be opened, the operation has to leave the cleaner's table.
  // Otherwise isAllCleanupOpDone would stay false and run would time out.
  ASSERT_TRUE(run(absent, {}));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open pg connection "));
  // A store whose end fence cannot be written.
  const std::string project = qzpgtest::Unique("cleanerfence");
  // The trigger refuses only updates that change endts. The start fence is therefore written and
  // the removal goes ahead, and the failure comes at the very last step.
  makeStore(project, {{1, "a"}},
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.endts <> OLD.endts "
            "THEN RAISE EXCEPTION 'no end'; END IF; RETURN NEW; END $$; CREATE TRIGGER refuse BEFORE UPDATE ON "
            "\"DocStore\".\"CleanupFence\" FOR EACH ROW EXECUTE FUNCTION refuse();");
  ASSERT_TRUE(run(project, {makeBuild(project, {})}));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to write end fence "));
  // The build lists nothing, so document a was due for removal. It stays removed although the end
  // fence was refused: the deletion is not undone with it.
  EXPECT_EQ(Stored(project), "");
  // A build database that is not there: an iterator error, the fence moves.
  const std::string broken = qzpgtest::Unique("cleanerbroken");
  makeStore(broken, {{1, "a"}});
  ASSERT_TRUE(run(broken, {qzpgtest::Unique("nosuchbuild")}));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Got an iterator error during docstore cleanup " + broken));
  // With a build list that could not be read, nothing may be deleted, since the unread list might
  // have named the document.
  EXPECT_EQ(Stored(broken), "1:a");
  EXPECT_EQ(Fence(broken), Today() + " " + Today() + " true");
}

/// A second session that holds the fence row of a store, so that the
/// cleaner's start fence waits until it is let go.
class FenceHolder {
public:
  explicit FenceHolder(const std::string& database) {
    const auto& facts = qzpgtest::Cluster();
    // The values are put in unquoted, so this works only for names without spaces or quotes, such
    // as those the tests build.
    const std::string conninfo = "host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                                 " user=" + facts.mUser + " dbname=" + database;
    mConnection = PQconnectdb(conninfo.c_str());
    // The transaction stays open after PQexec returns, and that keeps the row lock alive. SELECT
    // ... FOR UPDATE blocks other writers of the row, while the plain reads in Fence still get
    // through.
    PQclear(PQexec(mConnection, "BEGIN; SELECT * FROM \"DocStore\".\"CleanupFence\" FOR UPDATE"));
  }
  ~FenceHolder() { release(); }
  void release() {
    // Setting the pointer to null makes a second call do nothing, so a test can release early and
    // the destructor does not finish the connection twice.
    if (!mConnection) return;
    PQclear(PQexec(mConnection, "ROLLBACK"));
    PQfinish(mConnection);
    mConnection = nullptr;
  }
  /// Whether another session waits for the row.
  static bool SomeoneWaits(const std::string& database) {
    // The holder owns its lock and is not waiting, so a count of one is the cleaner's session,
    // stuck at the fence.
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_stat_activity WHERE datname = " + Literal(database) +
                              " AND wait_event_type = 'Lock'") == "1";
  }

private:
  PGconn* mConnection = nullptr;
};

TEST_F(DocStoreCleanerTest, QueuedAndReplacedOperations) {
  const std::string busy = qzpgtest::Unique("cleanerbusy");
  const std::string queued = qzpgtest::Unique("cleanerqueued");
  // Together the two builds list both documents, so the first operation has nothing to remove.
  // Only the replacement, which knows build1 alone, removes b, and the final "1:a" proves that it
  // ran.
  makeStore(busy, {{1, "a"}, {1, "b"}});
  makeStore(queued, {{1, "a"}});
  const std::string build1 = makeBuild(busy + "1", {{1, "a"}});
  const std::string build2 = makeBuild(busy + "2", {{1, "b"}});
  qztest::LogCapture log;
  FenceHolder holder(busy + "_docstore");
  kv::proxy::DocStoreCleaner cleaner(mPool, qzpgtest::Params(), 1, false);
  cleaner.startDocStoreCleanup(busy, {build1, build2});
  // Only when the single worker is known to hang at the fence is it certain that the next
  // operation stays queued.
  ASSERT_TRUE(WaitFor([&] { return FenceHolder::SomeoneWaits(busy + "_docstore"); }));

  // The only worker is held: the same builds in another order are one
  // operation, and cancelling it before it starts leaves its fence.
  cleaner.startDocStoreCleanup(queued, {build2, build1});
  cleaner.startDocStoreCleanup(queued, {build1, build2});
  bool found = false;
  cleaner.cancelDocStoreCleanup(queued, &found);
  EXPECT_TRUE(found);
  // The second cancel finds nothing, which shows that the two starts above made a single entry.
  cleaner.cancelDocStoreCleanup(queued, &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(Fence(queued), "2000-01-01 2000-01-02 true");

  // Other builds for the running project wait for its worker to leave; the
  // new run finds the old one interrupted.
  BlockingCall replace([&] { cleaner.startDocStoreCleanup(busy, {build1}); });
  // The replacement has to be waiting before the lock is let go. Otherwise the first run could
  // finish normally and no interruption would be logged.
  ASSERT_TRUE(replace.waitUntilBlocked());
  holder.release();
  replace.join();
  ASSERT_TRUE(WaitFor([&] { return cleaner.isAllCleanupOpDone(); }));
  EXPECT_TRUE(log.has(qz::DEBUG, "docstore", "Previous cleanup of '" + busy + "' doc store was interrupted"));
  EXPECT_EQ(Stored(busy), "1:a");
  EXPECT_EQ(Fence(busy), Today() + " " + Today() + " true");
}

TEST_F(DocStoreCleanerTest, DestructionStopsARunningOperationWithoutItsEndFence) {
  const std::string project = qzpgtest::Unique("cleanerdestroyed");
  makeStore(project, {{1, "a"}});
  const std::string build = makeBuild(project, {});
  FenceHolder holder(project + "_docstore");
  auto cleaner = std::make_unique<kv::proxy::DocStoreCleaner>(mPool, qzpgtest::Params(), 2, false);
  cleaner->startDocStoreCleanup(project, {build});
  ASSERT_TRUE(WaitFor([&] { return FenceHolder::SomeoneWaits(project + "_docstore"); }));
  // The destructor waits for the worker stuck at the fence, so it too runs on another thread while
  // this one releases the lock.
  BlockingCall destroy([&] { cleaner.reset(); });
  ASSERT_TRUE(destroy.waitUntilBlocked());
  holder.release();
  destroy.join();
  // The start fence went through once the row was free, but no end fence followed. The start is
  // thus later than the old end, the state that a later run recognises as interrupted.
  EXPECT_EQ(Fence(project), Today() + " 2000-01-02 false");
}

TEST_F(DocStoreCleanerTest, FourWorkersGiveTheResultOfOne) {
  const char* documents = "INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) SELECT 'd' || lpad(i::text, 6, "
                          "'0'), 1, 1 + i % 7 FROM generate_series(1, 100000) i;";
  // Between 1 and 100000 there are 33333 multiples of 3 and 9090 of 11, and 3030 numbers are both,
  // so 39393 documents are listed.
  const std::string listed = "INSERT INTO \"Metadata\".\"JsonDocuments\" SELECT 'd' || lpad(i::text, 6, '0'), 1 + i "
                             "% 7, 1 FROM generate_series(1, 100000) i WHERE i % 3 = 0 OR i % 11 = 0;";
  std::string results[2];
  int index = 0;
  // Each worker count gets a fresh store and fresh builds, because a second run on a cleaned store
  // would have nothing left to remove.
  for (const std::uint64_t workers : {1u, 4u}) {
    const std::string project = qzpgtest::Unique("cleanerwide" + std::to_string(workers));
    makeStore(project, {}, documents);
    const std::string buildA = makeBuild(project + "a", {}, listed);
    // Number 2 is a multiple of neither 3 nor 11, and its stored type is 1 + 2 % 7 = 3. This build
    // therefore saves one more document and the count becomes 39394.
    const std::string buildB = makeBuild(project + "b", {{3, "d000002"}});
    ASSERT_TRUE(run(project, {buildA, buildB}, workers));
    // The names are unique, so ordering by docname makes the hash independent of the order in
    // which the workers deleted rows.
    results[index++] = qzpgtest::RawQuery("SELECT count(*) || ' ' || md5(string_agg(type || docname, ',' ORDER BY "
                                          "docname)) FROM \"DocStore\".\"Documents\"",
                                          project + "_docstore");
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0].substr(0, results[0].find(' ')), "39394");
}

} // namespace
