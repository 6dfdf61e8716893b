// The directory and proxy-administration databases patched from 2.0 to 2.1
// on the test cluster, and what the patched objects do.

#include "MigrationStep_2_0_to_2_1.h"
#include "QzLogCapture.h"
#include "Step20Fixtures.h"

#include <gtest/gtest.h>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

class ServerPatch20 : public ::testing::Test {
protected:
  steptest::LoadedModules mModules{"Step_2_0_to_2_1.mmp"};
  MigrationStep_2_0_to_2_1 mStep;
  steptest::StepContext mParts;
};

TEST_F(ServerPatch20, DirectoryReachesFourWithItsProjectViewQuieterTriggerAndRights) {
  for (bool handMadeMonitor : {false, true}) {
    SCOPED_TRACE(handMadeMonitor ? "PerfMonitor made by hand" : "no PerfMonitor");
    const std::string db = steptest::FreshPgDb("LumerisDirectory");
    steptest::RunFixture("directory_2_0.sql", db);
    if (handMadeMonitor)
      Sql("CREATE TABLE \"DirectoryLogs\".\"PerfMonitor\"(statname text PRIMARY KEY, csvvalue text); "
          "INSERT INTO \"DirectoryLogs\".\"PerfMonitor\" VALUES ('kept', '1')",
          db);

    ASSERT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
    EXPECT_EQ(Sql("SELECT string_agg(major || '.' || minor, ',') FROM \"Directory\".\"Version\"", db),
              "4.0");
    // The generation's comment before a build's, the first one found, 'n/a'
    // without any; ordered by comment.
    EXPECT_EQ(Sql("SELECT string_agg(projectid || '=' || projectcomment, ',' ORDER BY projectid) "
                  "FROM \"Directory\".\"Projects\"",
                  db),
              "pA=alpha generation,pB=n/a,pC=n/a,pD=delta,pE=n/a,pF=foxtrot");
    EXPECT_EQ(Sql("SELECT string_agg(projectcomment, ',') FROM \"Directory\".\"Projects\"", db),
              "alpha generation,delta,foxtrot,n/a,n/a,n/a");
    EXPECT_EQ(Sql("SELECT count(*) FROM \"DirectoryLogs\".\"PerfMonitor\"", db),
              handMadeMonitor ? "1" : "0");
    EXPECT_EQ(Sql("SELECT has_table_privilege('directoryfrontendgroup', "
                  "'\"DirectoryLogs\".\"PerfMonitor\"', 'INSERT')::text || "
                  "has_table_privilege('directoryfrontendgroup', "
                  "'\"DirectoryLogs\".\"UserAccessLog\"', 'DELETE')::text || "
                  "has_table_privilege('directoryfrontendgroup', "
                  "'\"DirectoryPrivate\".\"Proxies\"', 'DELETE')::text",
                  db),
              "truefalsetrue");
  }

  // A change of a server path no longer notifies; a change of the address
  // does. Notifications arrive in order: the marker comes first.
  const std::string db = "LumerisDirectory";
  const auto& facts = qzpgtest::Cluster();
  PGconn* pg = PQconnectdb(("host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                            " user=" + facts.mUser + " dbname=" + db)
                               .c_str());
  PQclear(PQexec(pg, "LISTEN \"DbChangeChannel\""));
  PQclear(PQexec(pg, "UPDATE \"DirectoryPrivate\".\"Proxies\" SET fileserverpath='/files/', "
                     "couchserverpath='/db/', elasticsearchserverpath='/search/'"));
  PQclear(PQexec(pg, "NOTIFY \"DbChangeChannel\", 'marker'"));
  EXPECT_EQ(steptest::WaitForNotification(pg, "DbChangeChannel"), "marker");
  PQclear(PQexec(pg, "UPDATE \"DirectoryPrivate\".\"Proxies\" SET url='https://new' WHERE proxyid=1"));
  EXPECT_EQ(steptest::WaitForNotification(pg, "DbChangeChannel"), "Prox");
  PQfinish(pg);

  // At 4.0 the patch does not run again.
  Sql("DROP VIEW \"Directory\".\"Projects\"", db);
  EXPECT_TRUE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_views WHERE viewname='Projects'", db), "0");
  qzpgtest::RawQuery("DROP DATABASE \"LumerisDirectory\" WITH (FORCE)");
}

TEST_F(ServerPatch20, AFailingDirectoryPatchChangesNothing) {
  const std::string db = steptest::FreshPgDb("LumerisDirectory");
  steptest::RunFixture("directory_2_0.sql", db);
  Sql("DROP TABLE \"DirectoryPrivate\".\"GenerationProjects\"", db);
  qztest::LogCapture capture;
  EXPECT_FALSE(mStep.migrate(MigrationManager::DG_Directory, mParts.context()));
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Error while patching KV_DIRECTORY_DB "));
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"Directory\".\"Version\"", db), "3.0");
  qzpgtest::RawQuery("DROP DATABASE \"LumerisDirectory\" WITH (FORCE)");
}

TEST_F(ServerPatch20, ProxyTakesTheBranchOfItsRole) {
  const struct {
    const char* name;
    const char* flags; // generator, static, Verdance
    const char* before; // run on the 2.0 database first
    const char* daemonColumns;
    const char* buildColumns;
  } cases[] = {
      {"generator", "true, true, false", "",
       "couchdbhttpuri,daemonid,elastichttpuri,fileserverhttpuri", "credentials,dbnameorbuildid,packstatus"},
      {"static with the URIs made by hand", "false, true, false",
       "ALTER TABLE \"ProxyAdministration\".\"DaemonInfo\" ADD COLUMN elastichttpuri text",
       "daemonid,elastichttpuri", "credentials,dbnameorbuildid,packstatus"},
      {"Verdance", "false, true, true", "", "couchlogin,couchpwdciphered,daemonid",
       "dbnameorbuildid,packstatus"},
  };
  const std::string columns = "SELECT string_agg(column_name::text, ',' ORDER BY column_name) FROM "
                              "information_schema.columns WHERE table_schema='ProxyAdministration' "
                              "AND table_name=";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = steptest::FreshPgDb("LumerisProxy");
    steptest::RunFixture("proxy_2_0.sql", db);
    Sql(std::string("INSERT INTO \"ProxyAdministration\".\"RoleFlags\" VALUES (") + c.flags + ")", db);
    if (*c.before) Sql(c.before, db);
    ASSERT_TRUE(mStep.migrate(MigrationManager::DG_ProxyOrServer, mParts.context()));
    EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", db), "4.0");
    EXPECT_EQ(Sql(columns + "'DaemonInfo'", db), c.daemonColumns);
    EXPECT_EQ(Sql(columns + "'Builds'", db), c.buildColumns);
    if (std::string(c.daemonColumns).find("fileserverhttpuri") == std::string::npos) continue;
    Sql("INSERT INTO \"ProxyAdministration\".\"DaemonInfo\"(daemonid) VALUES (2)", db);
    EXPECT_EQ(Sql("SELECT string_agg(fileserverhttpuri || ' ' || couchdbhttpuri || ' ' || "
                  "elastichttpuri, ',') FROM \"ProxyAdministration\".\"DaemonInfo\"",
                  db),
              "/ /couchdb/ /elastic/,/ /couchdb/ /elastic/");
  }

  // The last case's proxy: Verdance's credentials, one row per build and
  // login, salted hashes only, gone with their build.
  const std::string db = "LumerisProxy";
  const std::string add = "SELECT \"ProxyAdministration\".add_credentials('b1', 'ann', 10, '\\x01', '\\x02')";
  EXPECT_EQ(Sql(add, db), "");
  EXPECT_EQ(Sql("SELECT \"ProxyAdministration\".add_credentials('b1', 'ann', 20, '\\x03', '\\x04')", db), "");
  EXPECT_EQ(Sql("SELECT string_agg(dbnameorbuildid || ':' || login || ':' || exptime || ':' || "
                "encode(pwd, 'hex') || ':' || encode(salt, 'hex'), ',') FROM "
                "\"ProxyAdministration\".\"BuildCredentials\"",
                db),
            "b1:ann:20:03:04");
  EXPECT_NE(steptest::QueryError("INSERT INTO \"ProxyAdministration\".\"BuildCredentials\" "
                                 "(dbnameorbuildid) VALUES ('nobuild')",
                                 db),
            "");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_constraint WHERE conname='dblogin_unique'", db), "1");
  Sql("DELETE FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid='b1'", db);
  EXPECT_EQ(Sql("SELECT count(*) FROM \"ProxyAdministration\".\"BuildCredentials\"", db), "0");
  qzpgtest::RawQuery("DROP DATABASE \"LumerisProxy\" WITH (FORCE)");
}

} // namespace
