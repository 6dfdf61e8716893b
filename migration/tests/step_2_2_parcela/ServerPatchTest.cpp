// The 2.2 to 3.0 step's dispatch and its patches of the directory and
// proxy-administration databases on the test cluster, and what the patched
// objects do.

#include "ParcelaTestSupport.h"
#include "QzLogCapture.h"

#include <Step_2_2_to_3_0/Step_2_2_to_3_0Version.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

// Runs the step against directory and proxy-administration databases on a PostgreSQL test cluster
// and checks the resulting schema, rows and notifications. A test recreates a database from its
// 2.2 fixture, adjusts it where needed, calls migrate for one data group and then queries the
// catalogs. Trigger checks open a listening session first, run a statement and wait for the
// payload. The database names are fixed and reused from test to test, so these tests cannot share
// a cluster in parallel. The last test stands apart and checks the module's version strings.
constexpr const char* kDirectory = "LumerisDirectory";
constexpr const char* kProxy = "LumerisProxy";

// Returns an open session that the caller must close with PQfinish. PostgreSQL delivers a
// notification to sessions already listening when it is sent, so call this before the statement
// under test. The channel is quoted to keep its mixed case.
PGconn* Listen(const std::string& db, const char* channel) {
  const auto& facts = qzpgtest::Cluster();
  PGconn* pg = PQconnectdb(("host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                            " user=" + facts.mUser + " dbname=" + db)
                               .c_str());
  PQclear(PQexec(pg, (std::string("LISTEN \"") + channel + "\"").c_str()));
  return pg;
}

// Names come back sorted, so expectations do not depend on the order in which columns were added.
// A table that does not exist gives empty text, because string_agg over no rows is null.
std::string Columns(const std::string& schema, const std::string& table, const std::string& db) {
  return Sql("SELECT string_agg(column_name::text, ',' ORDER BY column_name) FROM "
             "information_schema.columns WHERE table_schema='" +
                 schema + "' AND table_name='" + table + "'",
             db);
}

// Finds the trigger by its name alone, whatever table it sits on, and gives empty text when there
// is none.
std::string TriggerFunction(const std::string& trigger, const std::string& db) {
  return Sql("SELECT p.proname FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE "
             "t.tgname = '" +
                 trigger + "'",
             db);
}

class ServerPatch : public ::testing::Test {
protected:
  // Held in an optional so that a test can take the scripts away and put them back around a call.
  std::optional<steptest::ModuleScripts> mScripts{std::in_place};
  MigrationStep_2_2_to_3_0 mStep;
  steptest::StepContext mParts;
};

TEST_F(ServerPatch, GroupsThatAreNotThisStepsAnswerFalseAndTouchNothing) {
  // The directory database is prepared although no listed group should reach it: a wrongly
  // dispatched group would show up as a version other than 5.0.
  steptest::FreshPgDb(kDirectory);
  steptest::RunFixture("directory_2_2.sql", kDirectory);
  for (const int group : {8, 9, 10, 0, -1, 11}) {
    SCOPED_TRACE(group);
    EXPECT_FALSE(mStep.migrate(static_cast<MigrationManager::DataGroup>(group), mParts.context()));
  }
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"Directory\".\"Version\"", kDirectory), "5.0");
}

TEST_F(ServerPatch, DirectoryReachesSixAndItsDatabaseListNotifies) {
  steptest::FreshPgDb(kDirectory);
  steptest::RunFixture("directory_2_2.sql", kDirectory);
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  // Aggregating every row also proves that the version was replaced: a patch that added a row
  // would give two versions here.
  EXPECT_EQ(Sql("SELECT string_agg(major || '.' || minor, ',') FROM \"Directory\".\"Version\"",
                kDirectory),
            "6.0");
  EXPECT_EQ(Columns("DirectoryPrivate", "ProxyBuilds", kDirectory),
            "buildid,haswebdata,projectid,proxyid");
  // The old list is gone from the whole database, and ProxyProjectDbsInfo, which adds a kind to
  // each entry, is there in its place.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_class WHERE relname = 'ProxyCouchDbsInfo'", kDirectory), "0");
  EXPECT_EQ(Columns("DirectoryPrivate", "ProxyProjectDbsInfo", kDirectory),
            "dbid,dbtype,isdbavailable,projectid,proxyid");

  PGconn* listener = Listen(kDirectory, "DbChangeChannel");
  // Kept in a variable because it runs twice: once to succeed and once to collide with the row it
  // made.
  const std::string insert = "INSERT INTO \"DirectoryPrivate\".\"ProxyProjectDbsInfo\" (proxyid, "
                             "projectid, dbtype, isdbavailable) VALUES (1, 'p1', 'metadatastore', true)";
  EXPECT_EQ(steptest::QueryError(insert, kDirectory), "");
  // The payload begins with the operation's letter, so insert, update and delete give I_, U_ and
  // D_ before the same name.
  EXPECT_EQ(steptest::WaitForNotification(listener, "DbChangeChannel"), "I_ProxCdb");
  EXPECT_EQ(steptest::QueryError("UPDATE \"DirectoryPrivate\".\"ProxyProjectDbsInfo\" SET "
                                 "isdbavailable = false",
                                 kDirectory),
            "");
  EXPECT_EQ(steptest::WaitForNotification(listener, "DbChangeChannel"), "U_ProxCdb");
  // One row per proxy, project and kind; a deleted proxy takes its rows.
  EXPECT_NE(steptest::QueryError(insert, kDirectory), "");
  // The row goes through the cascade from "Proxies", and its own trigger still fires. The refused
  // insert before this sent nothing, since PostgreSQL discards the notifications of a failed
  // transaction.
  EXPECT_EQ(steptest::QueryError("DELETE FROM \"DirectoryPrivate\".\"Proxies\" WHERE proxyid = 1",
                                 kDirectory),
            "");
  EXPECT_EQ(steptest::WaitForNotification(listener, "DbChangeChannel"), "D_ProxCdb");
  EXPECT_EQ(Sql("SELECT count(*) FROM \"DirectoryPrivate\".\"ProxyProjectDbsInfo\"", kDirectory), "0");
  PQfinish(listener);

  // At 6.0 nothing runs: a table the patch would drop stays.
  Sql("CREATE TABLE \"DirectoryPrivate\".\"ProxyCouchDbsInfo\"(a int)", kDirectory);
  // A database at the target version is a success with no work done, and the table made just above
  // serves as the witness.
  EXPECT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_class WHERE relname = 'ProxyCouchDbsInfo'", kDirectory), "1");
}

TEST_F(ServerPatch, DirectoryThatHasTheWebDataColumnKeepsItsValues) {
  steptest::FreshPgDb(kDirectory);
  steptest::RunFixture("directory_2_2.sql", kDirectory);
  // The fixture lacks this column, so adding it with true imitates a directory that already has
  // it. A patch that dropped and recreated it, or reset its values, would lose the two true
  // values.
  Sql("ALTER TABLE \"DirectoryPrivate\".\"ProxyBuilds\" ADD COLUMN haswebdata boolean NOT NULL "
      "DEFAULT true",
      kDirectory);
  ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_EQ(Sql("SELECT string_agg(haswebdata::text, ',') FROM \"DirectoryPrivate\".\"ProxyBuilds\"",
                kDirectory),
            "true,true");
}

TEST_F(ServerPatch, ScriptFailuresAreReportedWithTheirCause) {
  steptest::FreshPgDb(kDirectory);
  steptest::RunFixture("directory_2_2.sql", kDirectory);
  // With the scripts unregistered, the patch cannot be loaded and the step has to fail before any
  // SQL runs.
  mScripts.reset();
  {
    qztest::LogCapture capture;
    EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
    EXPECT_TRUE(capture.has(
        qz::CRITICAL, "", "Fail to load resource #/migration_2.2_3.0/directory/pg_directory_patch.sql"));
  }
  // Needed before the second half, which must get as far as running its script in order to fail
  // inside the database.
  mScripts.emplace();

  // A proxy whose "Builds" lacks the column the patch sets.
  steptest::FreshPgDb(kProxy);
  steptest::RunFixture("proxy_2_2.sql", kProxy);
  // The script stops with an error at the statement that sets this column.
  Sql("ALTER TABLE \"ProxyAdministration\".\"Builds\" DROP COLUMN packstatus", kProxy);
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_ProxyOrServer, mParts.context()));
  // The step's own prefix is followed by the server's text. The two blanks after ERROR: are
  // PostgreSQL's format and have to be kept.
  EXPECT_TRUE(capture.has(qz::CRITICAL, "",
                          "Error while patching KV_PROXYADMINISTRATION_DB ERROR:  column \"packstatus\""));
  // The version stays at 5.0 after the failed script, so a later run would still see an unpatched
  // database.
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", kProxy), "5.0");
}

// The proxy roles: what the patch changes for each.
TEST_F(ServerPatch, ProxyReachesSixByRole) {
  const struct {
    const char* name;
    int role;
    // True for the local case. It removes two tables before the patch and selects the other set of
    // expectations after it.
    bool verdance;
  } cases[] = {{"static", 2, false}, {"generator", 6, false}, {"local", 10, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each role starts from a fresh fixture, so what one patch created cannot satisfy the checks
    // of the next.
    steptest::FreshPgDb(kProxy);
    steptest::RunFixture("proxy_2_2.sql", kProxy);
    Sql("UPDATE \"ProxyAdministration\".\"ProxyType\" SET proxyrole = " + std::to_string(c.role),
        kProxy);
    // A local proxy's database has neither sources' links nor CouchDB list.
    if (c.verdance)
      Sql("DROP TABLE \"ProxyAdministration\".\"ReplicationLink\"; DROP TABLE "
          "\"ProxyAdministration\".\"CouchDbs\"",
          kProxy);
    ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ProxyOrServer, mParts.context()));
    EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", kProxy),
              "6.0");
    EXPECT_EQ(Sql("SELECT string_agg(buildid || '=' || packstatus, ',' ORDER BY buildid) FROM "
                  "\"ProxyAdministration\".\"Builds\"",
                  kProxy),
              "b1=0,b2=0");
    EXPECT_EQ(Sql("SELECT count(*) FROM pg_class WHERE relname = 'CouchDbs'", kProxy), "0");
    // The new list is filled from the old CouchDB list. The local case had that table dropped, so
    // its list exists but is empty.
    EXPECT_EQ(Sql("SELECT string_agg(projectid || ':' || dbtype, ',' ORDER BY projectid, dbtype) FROM "
                  "\"ProxyAdministration\".\"ProjectDbsInfo\"",
                  kProxy),
              c.verdance ? "" : "p1:assetdb,p1:assetindex,p2:assetdb");
    // The local role does not get haswebdata, while packstatus is there for all three.
    EXPECT_EQ(Columns("ProxyAdministration", "Builds", kProxy),
              c.verdance ? "buildid,packstatus,projectid" : "buildid,haswebdata,packstatus,projectid");
    EXPECT_EQ(TriggerFunction("Sources", kProxy),
              c.verdance ? "triggersourcesprocedure" : "triggerprocedure");
    // The generator, role 6, ends without buildpolicy and is the one role with a "Status" trigger,
    // checked next.
    EXPECT_EQ(Columns("GenerationAdministration", "Projects", kProxy),
              c.role == 6 ? "projectid,projectstatus" : "buildpolicy,projectid,projectstatus");
    EXPECT_EQ(TriggerFunction("Status", kProxy), c.role == 6 ? "triggerprocedure" : "");
    if (!c.verdance) {
      // Existing links keep their kind.
      EXPECT_EQ(Columns("ProxyAdministration", "ReplicationLink", kProxy),
                "projectid,replicationid,replicationtype");
      EXPECT_EQ(Sql("SELECT string_agg(replicationid || '=' || replicationtype, ',' ORDER BY "
                    "replicationid) FROM \"ProxyAdministration\".\"ReplicationLink\"",
                    kProxy),
                "r1=asset,r2=metadata");
    }

    // Builds notify through triggers now; a deletion names its project.
    PGconn* listener = Listen(kProxy, "ProxyDbChangeChannel");
    // haswebdata is left out of the column list because the local database has no such column, so
    // one statement serves the three roles.
    Sql("INSERT INTO \"ProxyAdministration\".\"Builds\" (buildid, projectid, packstatus) VALUES "
        "('b3', 'p3', 0)",
        kProxy);
    EXPECT_EQ(steptest::WaitForNotification(listener, "ProxyDbChangeChannel"), "I_Bui");
    Sql("UPDATE \"ProxyAdministration\".\"Builds\" SET packstatus = 1 WHERE buildid = 'b3'", kProxy);
    EXPECT_EQ(steptest::WaitForNotification(listener, "ProxyDbChangeChannel"), "U_Bui");
    Sql("DELETE FROM \"ProxyAdministration\".\"Builds\" WHERE buildid = 'b3'", kProxy);
    // After a delete the row can no longer be looked up, so the payload carries the project id,
    // here p3.
    EXPECT_EQ(steptest::WaitForNotification(listener, "ProxyDbChangeChannel"), "D_Bui p3");
    EXPECT_EQ(Sql("SELECT count(*) FROM \"ProxyAdministration\".\"Builds\"", kProxy), "2");
    if (!c.verdance) {
      Sql("INSERT INTO \"ProxyAdministration\".\"Sources\" (directoryid, url) VALUES ('d', 'u')",
          kProxy);
      // An insert into "Sources" is reported with U_, unlike the builds. The local role is skipped
      // because its trigger calls a different function.
      EXPECT_EQ(steptest::WaitForNotification(listener, "ProxyDbChangeChannel"), "U_Src");
    }
    // Closed before the next pass recreates the database that this session is connected to.
    PQfinish(listener);
    // The kind 'couchdb' is not accepted in the new list.
    EXPECT_NE(steptest::QueryError("INSERT INTO \"ProxyAdministration\".\"ProjectDbsInfo\" VALUES "
                                   "('p9', 'couchdb', true)",
                                   kProxy),
              "");
  }
  // Sent through "postgres", since a session cannot drop its own database.
  Sql("DROP DATABASE \"" + std::string(kProxy) + "\" WITH (FORCE)", "postgres");
}

// This is the module's own release, separate from the package versions it converts between and
// from the 6.0 it stamps on databases.
TEST(StepVersion, IsTheReleaseOfTheModules) {
  using Step_2_2_to_3_0::Version;
  EXPECT_STREQ(Version::GetDescStringMajorMinor(true), "3.2");
  EXPECT_STREQ(Version::GetDescStringMajorMinorRelease(false), "3.2.18");
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevision(true), "3.2.18.237");
  // The month is written without a leading zero.
  EXPECT_STREQ(Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
  EXPECT_EQ(Version::GetMajor(), 3u);
  EXPECT_EQ(Version::GetMinor(), 2u);
  EXPECT_EQ(Version::GetRelease(), 18u);
  EXPECT_EQ(Version::GetRevision(), 237u);
  EXPECT_EQ(Version::GetYear(), 2026);
  EXPECT_EQ(Version::GetMonth(), 6);
}

} // namespace
