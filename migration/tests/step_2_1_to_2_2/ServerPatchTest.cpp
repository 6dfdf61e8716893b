// The directory and proxy-administration databases patched from 2.1 to 2.2
// on the test cluster, and what the patched objects do.

#include "MigrationStep_2_1_to_2_2.h"
#include "MigrationTestSupport.h"

#include <gtest/gtest.h>

namespace {

using kv::migration::MigrationManager;

// Loads a 2.1 fixture into a fresh PostgreSQL database, runs one server group on it and queries
// the result with plain SQL. The step is given no database name: it finds the directory and the
// proxy administration under the fixed names used here. Version rows, converted data and the
// behaviour of the new functions are checked in turn. To show that a finished patch is not
// repeated, the directory test deletes data that the patch inserts and migrates once more.
TEST(ServerPatch, DirectoryReachesFiveWithItsLogsInJsonAndNotifyingMessages) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  const std::string db = steptest::FreshPgDb("LumerisDirectory");
  steptest::RunFixture("directory_2_1.sql", db);

  ASSERT_TRUE(step.migrate(MigrationManager::DG_Directory, parts.context()));
  // The aggregate joins all version rows, so a leftover old row would show up as a second entry
  // before or after the comma.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(major || '.' || minor, ',') FROM \"Directory\".\"Version\"", db),
            "5.0");
  // The separate log columns become members of one JSON value; the next query shows that only this
  // column and the log id remain.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT infojson::text FROM \"DirectoryLogs\".\"UserAccessLog\"", db),
            R"({"login" : "ann", "buildid" : "b1", "projectid" : "p1", "action" : "open", )"
            R"("tmplogin" : "tmp1", "informations" : "first"})");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(column_name::text, ',' ORDER BY column_name) FROM "
                               "information_schema.columns WHERE table_schema='DirectoryLogs' AND "
                               "table_name='UserAccessLog'",
                               db),
            "infojson,logid");
  EXPECT_EQ(qzpgtest::RawQuery("SELECT value FROM \"Directory\".\"Settings\" WHERE "
                               "name='clienthardwarereportlevel'",
                               db),
            "full");

  // A new client message notifies the listeners of the directory.
  const auto& facts = qzpgtest::Cluster();
  PGconn* listener = PQconnectdb(("host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                                  " user=" + facts.mUser + " dbname=" + db)
                                     .c_str());
  // PostgreSQL delivers a notification only to sessions that are already listening, so this must
  // come before the message is created.
  PQclear(PQexec(listener, "LISTEN \"DbChangeChannel\""));
  const std::string id =
      qzpgtest::RawQuery("SELECT \"Directory\".msgs_create('{\"text\":\"hello\"}', 0, 3600)", db);
  EXPECT_NE(id, "ERROR");
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(steptest::WaitForNotification(listener, "DbChangeChannel"), "I_Msg");
  PQfinish(listener);

  // A link between two proxies exists once, whichever way it is given.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT \"Directory\".assetlinks_createLink(1, 2)", db), "t");
  // QueryError is empty on success, so any text means a refusal: first for the pair 1 and 2 given
  // in reverse, then for a proxy linked to itself.
  EXPECT_NE(steptest::QueryError("SELECT \"Directory\".assetlinks_createLink(2, 1)", db), "");
  EXPECT_NE(steptest::QueryError("SELECT \"Directory\".assetlinks_createLink(3, 3)", db), "");
  // The link was given as (1, 2), yet proxy 2 lists 1: the row can be read from the second proxy's
  // side as well.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT proxyassetidlist::text FROM \"Directory\".\"AssetLinks\" "
                               "WHERE proxyid=2",
                               db),
            "{1}");

  // At 5.0 the patch does not run again.
  qzpgtest::RawQuery("DELETE FROM \"Directory\".\"Settings\"", db);
  // The settings row checked earlier has just been deleted. The group answers true at 5.0, and the
  // table stays empty because the patch is skipped.
  EXPECT_TRUE(step.migrate(MigrationManager::DG_Directory, parts.context()));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"Directory\".\"Settings\"", db), "0");
  qzpgtest::RawQuery("DROP DATABASE \"LumerisDirectory\" WITH (FORCE)");
}

TEST(ServerPatch, ProxyRoleComesFromTheOldFlagsAndEveryPackageIsUnavailable) {
  steptest::ModuleScripts scripts;
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  // The role adds 4 for the first flag, 2 for the second and 8 for the third, and is 1 when none
  // is set. "true, true, false" gives 4 + 2 = 6, and "false, true, true" gives 2 + 8 = 10.
  struct Case {
    const char* flags; // generator, static, Verdance
    const char* role;
    const char* sources; // whether the non-Verdance tables were made
  } const cases[] = {
      {"false, true, true", "10", "f"},
      {"true, true, false", "6", "t"},
      {"false, true, false", "2", "t"},
      {"false, false, false", "1", "t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    const std::string db = steptest::FreshPgDb("LumerisProxy");
    steptest::RunFixture("proxy_2_1.sql", db);
    // The flags must be stored before the migration, because the patch derives the role from them.
    qzpgtest::RawQuery(std::string("INSERT INTO \"ProxyAdministration\".\"RoleFlags\" VALUES (") +
                           c.flags + ")",
                       db);
    ASSERT_TRUE(step.migrate(MigrationManager::DG_ProxyOrServer, parts.context()));
    EXPECT_EQ(qzpgtest::RawQuery("SELECT string_agg(proxyrole::text, ',') FROM "
                                 "\"ProxyAdministration\".\"ProxyType\"",
                                 db),
              c.role);
    // bool_and over no rows is null, so "true" also shows that the fixture holds at least one
    // build.
    EXPECT_EQ(qzpgtest::RawQuery("SELECT bool_and(packstatus = 0)::text FROM "
                                 "\"ProxyAdministration\".\"Builds\"",
                                 db),
              "true");
    // to_regclass gives null for a missing table instead of an error. The text is "true" or
    // "false", cut to its first letter to match the case.
    EXPECT_EQ(qzpgtest::RawQuery("SELECT (to_regclass('\"ProxyAdministration\".\"ReplicationLink\"') "
                                 "IS NOT NULL)::text",
                                 db)
                  .substr(0, 1),
              c.sources);
    EXPECT_EQ(qzpgtest::RawQuery("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", db),
              "5.0");
  }

  // The new role reader, from the stored role.
  const std::string db = "LumerisProxy";
  // These checks use the database left by the last case above. Each row gives the reader's answer
  // in the order of the flags, so 10 = 2 + 8 reads as "(f,t,t)".
  struct RoleCase {
    int role;
    const char* row;
  } const roles[] = {{6, "(t,t,f)"}, {1, "(f,f,f)"}, {2, "(f,t,f)"}, {10, "(f,t,t)"}};
  for (const RoleCase& r : roles) {
    SCOPED_TRACE(r.role);
    qzpgtest::RawQuery("UPDATE \"ProxyAdministration\".\"ProxyType\" SET proxyrole=" +
                           std::to_string(r.role),
                       db);
    EXPECT_EQ(qzpgtest::RawQuery("SELECT \"ProxyAdministration\".getProxyRole()::text", db), r.row);
  }
  // 7 would be 1 + 2 + 4, the role without flags combined with two flags. The reader raises an
  // error for it instead of returning a row.
  qzpgtest::RawQuery("UPDATE \"ProxyAdministration\".\"ProxyType\" SET proxyrole=7", db);
  EXPECT_NE(steptest::QueryError("SELECT * FROM \"ProxyAdministration\".getProxyRole()", db)
                .find("Role inconsitency"),
            std::string::npos);
  qzpgtest::RawQuery("DROP DATABASE \"LumerisProxy\" WITH (FORCE)");
}

// No scripts are registered here: these groups answer false without needing any resource.
TEST(ServerPatch, GroupsWithoutMigrationAnswerFalse) {
  MigrationStep_2_1_to_2_2 step;
  steptest::StepContext parts;
  for (int group : {0, 8, 10, 11}) {
    SCOPED_TRACE(group);
    EXPECT_FALSE(step.migrate(static_cast<MigrationManager::DataGroup>(group), parts.context()));
  }
}

} // namespace
