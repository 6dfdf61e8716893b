// The directory database from 3.0 (schema 6.0) to 3.1 (7.0) by the 3.0 to
// 3.1 step, and on to 3.2 (8.0) by this step: settings, proxies, logs, the
// build-access function, the change log, and whole-or-nothing patches.

#include "QzLogCapture.h"
#include "Step31TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

namespace {

using kv::migration::MigrationManager;
using steptest::QueryError;
using steptest::Sql;

// The tests do not hand this name to the steps, so it has to be the one they look for.
// DispatchTest recreates the same database, so the two must not run at the same time against one
// server.
constexpr const char* kDirectory = "LumerisDirectory";

// Each test begins with a directory at schema 6.0 and takes it up by one or both steps. The steps
// are called through their public migrate, so the version check, the script and its transaction
// are all exercised together.
class Directory30 : public ::testing::Test {
protected:
  // Recreates the database from nothing, which lets tests call it again in a loop to get a fresh
  // 6.0 directory for each case.
  void SetUp() override {
    steptest::FreshPgDb(kDirectory);
    steptest::RunFixture("directory_3_0.sql", kDirectory);
  }
  bool migrateTo31() { return mStep31.migrate(MigrationManager::DG_Directory, mParts.context()); }
  // Must follow migrateTo31 for any work to be done, since this step starts from schema 7.0.
  bool migrateTo32() { return mStep32.migrate(MigrationManager::DG_Directory, mParts.context()); }
  std::string version() {
    return Sql("SELECT major || '.' || minor FROM \"Directory\".\"Version\"", kDirectory);
  }
  /// The settings of one table as "name=value" in name order.
  std::string settings(const char* table) {
    // A setting whose value is NULL drops out of the result, because joining text with NULL gives
    // NULL and string_agg skips it. An empty value still shows as "name=".
    return Sql(std::string("SELECT string_agg(propname || '=' || propvalue, ' ' ORDER BY propname) "
                           "FROM \"Directory\".\"") +
                   table + "\"",
               kDirectory);
  }

  // Declared before the steps and the context, so the scripts outlive them.
  steptest::ModuleScripts mScripts;
  MigrationStep_3_0_to_3_1 mStep31;
  MigrationStep_3_1_to_3_2 mStep32;
  steptest::StepContext mParts;
};

TEST_F(Directory30, BecomesSchema7WithItsProxiesAndOldLogs) {
  ASSERT_TRUE(migrateTo31());
  EXPECT_EQ(version(), "7.0");
  // The private schema of 3.0 must be gone entirely; its tables either moved or were replaced.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_namespace WHERE nspname = 'DirectoryPrivate'", kDirectory),
            "0");
  // The old logs are kept apart under a schema named after the release, with their rows intact.
  EXPECT_EQ(Sql("SELECT infojson->>'user' FROM \"DirectoryLogs3.0\".\"UserAccessLog\"", kDirectory),
            "ann");
  // Roles belong to the whole server and not to one database, so the query can run from postgres.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_roles WHERE rolname = 'directoryfrontendgroup'", "postgres"),
            "0");
  // The gap between 1 and 4 must survive, as other rows refer to proxies by these numbers.
  EXPECT_EQ(Sql("SELECT string_agg(proxyid || ':' || label || ':' || portcouch || ':' || "
                "acceptnewconnections, ' ' ORDER BY proxyid) FROM \"Directory\".\"Proxies\"",
                kDirectory),
            "1:one:5984:true 4:four:0:false");
  EXPECT_EQ(Sql("SELECT keyid || ' ' || fullsoftwareversion || ' ' || url FROM "
                "\"Directory\".\"ClientVersions\"",
                kDirectory),
            "1 3.0.1 https://dl");
  // A new proxy is numbered after those carried over.
  EXPECT_EQ(Sql("INSERT INTO \"Directory\".\"Proxies\"(url, portpg, login, passwordciphered, label) "
                "VALUES ('https://five', 1, 'a', '\\x00', 'five') RETURNING proxyid",
                kDirectory),
            "5");
  // Only the allowed names.
  EXPECT_NE(QueryError("INSERT INTO \"Directory\".\"SettingsPublic\"(propname, propvalue) VALUES "
                       "('servername', 'x')",
                       kDirectory)
                .find("SettingsPublic_allowed_prop"),
            std::string::npos);
  // The projects view of the new tables.
  Sql("INSERT INTO \"Directory\".\"GenerationProjects\"(proxyid, projectid, properties) VALUES (1, "
      "'p1', '{\"projectcomment\":\"own\",\"k\":1}');"
      "INSERT INTO \"Directory\".\"ProxyBuilds\"(proxyid, buildid, projectid, status, packstatus, "
      "builddbcommentlight) VALUES (1, 'b1', 'p1', 5, 0, '{}'), (1, 'b2', 'p1', 7, 0, "
      "'{\"projectcomment\":\"build\"}')",
      kDirectory);
  // The build's comment replaces the project's own "own", while k is kept from the project. Of the
  // two builds one counts as an error, and the label is that of proxy 1.
  EXPECT_EQ(Sql("SELECT properties::text || ' ' || generatorlabel || ' ' || nbbuilds || ' ' || "
                "nbbuilds_errors FROM \"Directory\".\"Projects\"",
                kDirectory),
            "{\"k\": 1, \"projectcomment\": \"build\"} one 2 1");
}

TEST_F(Directory30, SettingsTakeTheirNewNamesAndBounds) {
  // The old settings are the VALUES list of an insert. The private settings are expected in full,
  // the public ones without those that every directory gets.
  struct Case {
    const char* name;
    const char* old;
    const char* privateSettings;
    const char* publicAdded;
  };
  // Old 30 seconds are raised to 600 and 100000 cut to 86400; 10 minutes become 600 seconds. A
  // NULL differs from an absent name: directoryurlvalidityminute as NULL yields 1440, but when
  // absent yields no setting at all. Names with no successor, such as servername and
  // rolevalidityminute, disappear.
  const Case cases[] = {
      {"nulls and low values",
       "('maxdmurenttime', NULL), ('proxiesrefreshratesec', '30'), ('proxysourcevalidityminute', "
       "'10'), ('verbose', '0'), ('clienthardwarereportlevel', 'none'), ('clientusagereportlevel', "
       "NULL), ('directoryurlvalidityminute', NULL), ('servername', 'x')",
       "directoryurl_validity_minute=1440 proxies_refresh_rate_sec=600 "
       "proxy_source_validity_sec=600",
       "client_hardwarereport=false client_usagereport=true max_dmu_rent_time_sec=604800 "
       "verbose=false"},
      {"high values, absent names",
       "('proxiesrefreshratesec', '100000'), ('proxysourcevalidityminute', NULL), ('verbose', "
       "'1'), ('rolevalidityminute', '5'), ('maxtokenofflinetime', '60')",
       "proxies_refresh_rate_sec=86400 proxy_source_validity_sec=14400",
       "max_token_offline_time_sec=60 verbose=true"},
      // Numbers that do not read as one (text, past the bigint range) take
      // their defaults instead of failing the whole patch.
      {"numbers that are not",
       "('proxiesrefreshratesec', 'fast'), ('proxysourcevalidityminute', "
       "'99999999999999999999'), ('verbose', ' yes'), ('maxtokenofflinetime', '60')",
       "proxies_refresh_rate_sec=600 proxy_source_validity_sec=14400",
       "max_token_offline_time_sec=60 verbose=true"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The previous case left the directory at 7.0, where the first step would have nothing to do.
    SetUp();
    Sql(std::string("INSERT INTO \"Directory\".\"Settings\" VALUES ") + test.old, kDirectory);
    ASSERT_TRUE(migrateTo31());
    EXPECT_EQ(settings("SettingsPrivate"), test.privateSettings);
    // The public settings, without the fixed ones that every directory gets.
    std::string added = settings("SettingsPublic");
    // Each text carries one blank, after it for names that sort before the added settings and
    // before it for those that sort after. Cutting them out thus leaves the added settings joined
    // by single blanks, ready for a plain comparison.
    for (const std::string fixed : {"auth_allowed_callback_urls= ",
                                    "data_session_max_heartbeat_interval_sec=1800 ",
                                    "directory_session_lock_on_ip=true ",
                                    "directory_session_max_client_idle_duration_sec=7200 ",
                                    "directory_session_max_duration_sec=86400 ",
                                    "directory_session_max_heartbeat_interval_sec=3600 ",
                                    "directory_session_wait_for_auth_sec=300 ",
                                    " proxy_access_token_maxage_sec=300",
                                    " sso_user_consent_interval_sec=86400",
                                    " webhook_report_interval_sec=300", " webhook_url="}) {
      const auto at = added.find(fixed);
      // Stops before the erase, which would throw on a position that was not found.
      ASSERT_NE(at, std::string::npos) << fixed << " in " << added;
      added.erase(at, fixed.size());
    }
    EXPECT_EQ(added, test.publicAdded);
  }
  // A daemon id that was NULL is made anew.
  SetUp();
  Sql("INSERT INTO \"Directory\".\"Settings\" VALUES ('daemonuuid', NULL)", kDirectory);
  ASSERT_TRUE(migrateTo31());
  // The new id has 32 lowercase hexadecimal digits and no dashes.
  EXPECT_EQ(Sql("SELECT propvalue ~ '^[0-9a-f]{32}$' FROM \"Directory\".\"SettingsPrivate\"",
                kDirectory),
            "t");
}

TEST_F(Directory30, ActivityReportPartitionsAreNamedSafely) {
  ASSERT_TRUE(migrateTo31());
  // The name must be refused by the function's own message; a mere syntax error would mean that
  // the text had reached a statement.
  EXPECT_NE(QueryError("SELECT \"Directory\".ensureActivityReportSubTableExists('2026; drop', 1, 2)",
                       kDirectory)
                .find("Invalid table name"),
            std::string::npos);
  // The second call finds the table already there and must still answer true.
  for (int run = 0; run < 2; ++run)
    EXPECT_EQ(Sql("SELECT \"Directory\".ensureActivityReportSubTableExists('ar_2026', 1, 2)",
                  kDirectory),
              "t");
  // One child after two calls, and none from the refused name.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_inherits WHERE inhparent = "
                "'\"DirectoryLogs\".\"ActivityReport\"'::regclass",
                kDirectory),
            "1");
  // Entry 3 lies outside the 1 and 2 the table was made with, and the table must refuse it even
  // when written to directly instead of through its parent.
  EXPECT_NE(QueryError("INSERT INTO \"DirectoryLogs\".ar_2026(entryid, signature, ts) VALUES (3, "
                       "'s', now())",
                       kDirectory),
            "");
}

TEST_F(Directory30, AllowedBuildsFollowTheTags) {
  ASSERT_TRUE(migrateTo31());
  // The user holds connect:a, and view:b reaches it through the team. Proxy 1 carries tag a and
  // build b1 carries tag b, so both kinds of tag are needed to see the build.
  Sql("INSERT INTO \"Directory\".\"Users\"(oidcsub, enabled, tags) VALUES ('u1', true, "
      "'{connect:a}');"
      "INSERT INTO \"Directory\".\"Teams\"(teamname, tags) VALUES ('t1', '{view:b}');"
      "INSERT INTO \"Directory\".\"TeamsUsers\" VALUES ('t1', 'u1');"
      "UPDATE \"Directory\".\"Proxies\" SET tags = '{a}', proxyinfo = "
      "'{\"acceptuserconnection\":true,\"fileserverpath\":\"/f\"}' WHERE proxyid = 1;"
      "INSERT INTO \"Directory\".\"ProxyBuilds\"(proxyid, buildid, projectid, status, packstatus, "
      "tags, builddbcommentlight) VALUES (1, 'b1', 'p1', 5, 1, '{b}', '{\"n\":1}')",
      kDirectory);
  // Each row fills only some of the columns. Without the coalesce one NULL would turn the whole
  // row's text into NULL, and the row would vanish from the aggregate.
  const std::string rows = "SELECT string_agg(coalesce(ruserinfo->>'tags', '') || '|' || "
                           "coalesce(rproxyinfo->>'label', '') || '|' || coalesce(rbuildinfo::text, "
                           "'') || '|' || coalesce(rperproxyinfo::text, ''), ' / ') FROM "
                           "\"Directory\".list_allowed_builds('u1', NULL)";
  // The first row is the user with its own and its team's tags, the second the proxy with its
  // builds.
  EXPECT_EQ(Sql(rows, kDirectory),
            "[\"connect:a\",\"view:b\"]||| / "
            "|one|{\"{\\\"n\\\":1}\"}|{\"{\\\"haspack\\\" : true, \\\"hasweb\\\" : false, "
            "\\\"download\\\" : false}\"}");
  // No view tag matches c, so the build is hidden. The proxy goes with it although connect:a still
  // matches, because a proxy without a visible build is not listed.
  Sql("UPDATE \"Directory\".\"ProxyBuilds\" SET tags = '{c}'", kDirectory);
  EXPECT_EQ(Sql(rows, kDirectory), "[\"connect:a\",\"view:b\"]|||");
  // An unknown user gets no row at all, not even the one for user information.
  EXPECT_EQ(Sql("SELECT count(*) FROM \"Directory\".list_allowed_builds('nobody', NULL)", kDirectory),
            "0");
  // The entries come in the order of the inserts. Those for Proxies are filtered out, since the
  // update above touches that table; the insert into ProxyBuilds leaves no entry.
  EXPECT_EQ(Sql("SELECT string_agg(action || ': ' || informations, ' / ' ORDER BY entryid) FROM "
                "\"DirectoryLogs\".\"DirectoryChangesLog\" WHERE action <> 'Proxies'",
                kDirectory),
            "Users: create user u1, enabled, with tags {connect:a} / Teams: create team t1, with "
            "tags {view:b} / TeamsUsers: add user 'u1' to team 't1'");
}

TEST_F(Directory30, FailingStatementLeavesSchema6) {
  // Two client versions cannot both take the single row.
  Sql("INSERT INTO \"DirectoryPrivate\".\"ClientVersions\" VALUES ('viewer', 'win', '3.0', '3.0.2', "
      "'https://dl2')",
      kDirectory);
  qztest::LogCapture capture;
  EXPECT_FALSE(migrateTo31());
  EXPECT_TRUE(capture.has(qz::CRITICAL, "", "Error while patching "));
  // The version, the old tables with their two proxies and the role must all be as before, so the
  // whole script has to run in one transaction.
  EXPECT_EQ(version(), "6.0");
  EXPECT_EQ(Sql("SELECT count(*) FROM \"DirectoryPrivate\".\"Proxies\"", kDirectory), "2");
  // Dropping a role is undone by a rollback in PostgreSQL although roles are server-wide, so the
  // role must be back too.
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_roles WHERE rolname = 'directoryfrontendgroup'", "postgres"),
            "1");
}

TEST_F(Directory30, ReachesSchema8WithOrWithoutTheFrontEndRole) {
  // The pass without the role comes first; the step to 3.1 removes the role that a 3.0 directory
  // has, which is why it can be created again in the second pass.
  for (const bool withRole : {false, true}) {
    SCOPED_TRACE(withRole);
    SetUp();
    // Becomes a private setting in 3.1, and the count further down checks that 3.2 does not copy
    // it to the public ones.
    Sql("INSERT INTO \"Directory\".\"Settings\" VALUES ('verbose', '1')", kDirectory);
    ASSERT_TRUE(migrateTo31());
    if (withRole) {
      Sql("CREATE ROLE directoryfrontendgroup", "postgres");
      // A directory whose check admits the name keeps its value.
      Sql("ALTER TABLE \"Directory\".\"SettingsPublic\" DROP CONSTRAINT "
          "\"SettingsPublic_allowed_prop\"; INSERT INTO \"Directory\".\"SettingsPublic\"(propname, "
          "propvalue) VALUES ('data_session_max_duration_sec', '100')",
          kDirectory);
    }
    ASSERT_TRUE(migrateTo32());
    EXPECT_EQ(version(), "8.0");
    // The default of 86400 is filled in only where the name is absent; the 100 set above must not
    // be overwritten.
    EXPECT_EQ(Sql("SELECT propvalue FROM \"Directory\".\"SettingsPublic\" WHERE propname = "
                  "'data_session_max_duration_sec'",
                  kDirectory),
              withRole ? "100" : "86400");
    EXPECT_EQ(Sql("SELECT count(*) FROM \"Directory\".\"SettingsPublic\" WHERE propname = 'verbose'",
                  kDirectory),
              "0");
    // In the second pass the test dropped the check on names itself, so this also shows that the
    // step puts one in place.
    EXPECT_NE(QueryError("INSERT INTO \"Directory\".\"SettingsPublic\"(propname, propvalue) VALUES "
                         "('servername', 'x')",
                         kDirectory),
              "");
    // The view lists one row per privilege, so 1 means a single grant on Projects. Without the
    // role the step must skip the grant and not fail.
    EXPECT_EQ(Sql("SELECT count(*) FROM information_schema.role_table_grants WHERE grantee = "
                  "'directoryfrontendgroup' AND table_name = 'Projects'",
                  kDirectory),
              withRole ? "1" : "0");
    // At 8.0 nothing runs again.
    Sql("DROP VIEW \"Directory\".\"Projects\"", kDirectory);
    EXPECT_TRUE(migrateTo32());
  }
  // The role would outlast the database and reach later tests. Its privileges go first, since
  // PostgreSQL refuses to drop a role that still holds any, and they are dropped in the directory
  // because DROP OWNED works on the current database.
  Sql("DROP OWNED BY directoryfrontendgroup; DROP ROLE directoryfrontendgroup", kDirectory);
}

} // namespace
