// The directory database and its front end's roles, made on the test cluster.

#include "PgTestSupport.h"
#include "QzLogCapture.h"
#include "ScramVerifier.h"

#include <DaemonRelayCore/ServersSwissKnife.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::deployment::ServersSwissKnife;

// The name that createDirectoryDb uses whatever database its parameters name.
constexpr const char* kDirectory = "LumerisDirectory";

// Runs one statement inside the directory database. A refused statement gives the text "ERROR",
// and one that returns no rows gives an empty text, so an expected "" means success.
std::string DirectorySql(const std::string& sql) { return qzpgtest::RawQuery(sql, kDirectory); }

// Roles belong to the whole cluster and outlive the database, so dropping the database is not
// enough: TearDown has to remove the login role and its group too.
class DirectoryDbTest : public ::testing::Test {
protected:
  void SetUp() override { drop(); }
  void TearDown() override {
    // DROP OWNED works on the database it is run in, so it must come before drop(). It takes away
    // the rights granted to the group, which would otherwise block DROP ROLE. When the group does
    // not exist the statement fails, and its result is not looked at.
    qzpgtest::RawQuery("DROP OWNED BY directoryfrontendgroup", kDirectory);
    drop();
    qzpgtest::RawQuery("DROP ROLE IF EXISTS directoryfrontendrole");
    qzpgtest::RawQuery("DROP ROLE IF EXISTS directoryfrontendgroup");
  }
  static void drop() { qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(kDirectory)); }
  static std::string stored() {
    // pg_authid can be read by superusers alone, so the test connection must be one. The text
    // returned is the stored verifier.
    return qzpgtest::RawQuery("SELECT rolpassword FROM pg_authid WHERE rolname = 'directoryfrontendrole'");
  }
  ServersSwissKnife mKnife{nullptr};
};

TEST_F(DirectoryDbTest, TheDatabaseHasItsVersionAndSeededSettings) {
  ASSERT_TRUE(mKnife.createDirectoryDb(qzpgtest::Params("ignored")));
  EXPECT_EQ(DirectorySql("SELECT major || '.' || minor FROM \"Directory\".\"Version\""), "8.0");
  // Sorting inside string_agg gives one fixed text to compare, so an added, missing or changed
  // default shows up here. The daemonuuid row is left out because just its form can be checked,
  // which the next query does.
  EXPECT_EQ(DirectorySql("SELECT string_agg(propname || '=' || propvalue, ',' ORDER BY propname) FROM "
                         "\"Directory\".\"SettingsPrivate\" WHERE propname != 'daemonuuid'"),
            "directoryurl_validity_minute=1440,proxies_connection_timeout_sec=2,"
            "proxies_refresh_rate_sec=600,proxy_source_refresh_rate_minute=240,"
            "proxy_source_validity_sec=14400");
  // The form is 32 lower-case hexadecimal digits without dashes.
  EXPECT_EQ(DirectorySql("SELECT propvalue ~ '^[0-9a-f]{32}$' FROM \"Directory\".\"SettingsPrivate\" "
                         "WHERE propname = 'daemonuuid'"),
            "t");
  EXPECT_EQ(DirectorySql("SELECT string_agg(propname || '=' || propvalue, ',' ORDER BY propname) FROM "
                         "\"Directory\".\"SettingsPublic\""),
            "auth_allowed_callback_urls=,client_hardwarereport=true,client_usagereport=true,"
            "data_session_max_duration_sec=86400,data_session_max_heartbeat_interval_sec=1800,"
            "directory_session_lock_on_ip=true,directory_session_max_client_idle_duration_sec=7200,"
            "directory_session_max_duration_sec=86400,directory_session_max_heartbeat_interval_sec=3600,"
            "directory_session_wait_for_auth_sec=300,max_dmu_rent_time_sec=604800,"
            "max_token_offline_time_sec=604800,proxy_access_token_maxage_sec=300,"
            "sso_user_consent_interval_sec=86400,webhook_report_interval_sec=300,webhook_url=");
  // The public table admits "verbose" and refuses names it does not know.
  EXPECT_EQ(DirectorySql("INSERT INTO \"Directory\".\"SettingsPublic\" (propname, propvalue) VALUES ('verbose', 'true')"), "");
  EXPECT_EQ(DirectorySql("INSERT INTO \"Directory\".\"SettingsPublic\" (propname, propvalue) VALUES ('other', 'x')"),
            "ERROR");
  // The schema's functions and views answer.
  EXPECT_EQ(DirectorySql("SELECT array_to_string(\"Directory\".get_tags_of_namespace('{view:a,connect:b,view:c}', 'view'), ',')"),
            "a,c");
  EXPECT_EQ(DirectorySql("SELECT \"Directory\".ensureActivityReportSubTableExists('ar_1', 1, 10)"), "t");
  // A sub-table name that is not a plain identifier is refused with an error.
  EXPECT_EQ(DirectorySql("SELECT \"Directory\".ensureActivityReportSubTableExists('2026; drop', 1, 2)"), "ERROR");
  EXPECT_EQ(DirectorySql("SELECT count(*) FROM \"Directory\".\"Projects\""), "0");
  // An unknown user gets no builds, and a null second argument is accepted.
  EXPECT_EQ(DirectorySql("SELECT count(*) FROM \"Directory\".list_allowed_builds('nobody', NULL)"), "0");

  // A second run fails with the server's error and leaves the first.
  qztest::LogCapture log;
  EXPECT_FALSE(mKnife.createDirectoryDb(qzpgtest::Params()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "createDirectoryDb : failed to create the db LumerisDirectory"));
  EXPECT_EQ(DirectorySql("SELECT major FROM \"Directory\".\"Version\""), "8");
}

TEST_F(DirectoryDbTest, TheFrontEndRoleGetsANewPasswordEachRun) {
  // The old text shows that the output is emptied when the call fails, so a caller cannot go on
  // with a password from an earlier run.
  std::string password = "stale";
  qztest::LogCapture log;
  // The directory database must exist before the role can be made, as the group's rights are
  // granted on its tables.
  EXPECT_FALSE(mKnife.createOrUpdateFrontEndConnectRole(qzpgtest::Params(), password));
  EXPECT_EQ(password, "");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "createOrUpdateFrontEndConnectRole : fail to open postgres connection "));

  ASSERT_TRUE(mKnife.createDirectoryDb(qzpgtest::Params()));
  ASSERT_TRUE(mKnife.createOrUpdateFrontEndConnectRole(qzpgtest::Params(), password));
  ASSERT_EQ(password.size(), 44u);
  // This is the standard base64 alphabet with padding, not the URL form.
  EXPECT_EQ(password.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  const std::string first = password;
  // The server holds the verifier of the returned password, never the password.
  EXPECT_TRUE(proxytest::VerifierMatches(stored(), first)) << stored();
  EXPECT_EQ(stored().find(first), std::string::npos);
  // The statement, logged at debug level, holds the verifier alone.
  const auto logged = [&log](const std::string& part) {
    for (const qztest::CapturedLine& line : log.lines())
      if (line.message.find(part) != std::string::npos) return true;
    return false;
  };
  // This check gives the next one its meaning: the statement was captured, so the absence of the
  // password is not due to an empty log.
  EXPECT_TRUE(logged("LOGIN PASSWORD 'SCRAM-SHA-256$"));
  EXPECT_FALSE(logged(first));

  // The login role works within the group's rights.
  qz::pg::qzPostgreConnectionParameters login = qzpgtest::Params(kDirectory);
  login.mUser = "directoryfrontendrole";
  login.mPassword = first;
  {
    // The block closes this session before the role is replaced below.
    qz::pg::qzPostgreConnection frontEnd(login);
    ASSERT_TRUE(frontEnd.open()) << frontEnd.getLastError();
    struct Case {
      const char* sql;
      bool allowed;
    };
    // The group may read and change public settings but not private ones, sees proxies through the
    // view without the ciphered password, and can add events without reading them. The allowed
    // writes do change the data, which goes away with the database.
    for (const Case& c : {Case{"SELECT * FROM \"Directory\".\"SettingsPublic\"", true},
                          Case{"UPDATE \"Directory\".\"SettingsPublic\" SET propvalue = '5' WHERE propname = 'webhook_report_interval_sec'", true},
                          Case{"SELECT * FROM \"Directory\".\"SettingsPrivate\"", false},
                          Case{"SELECT * FROM \"Directory\".\"ProxiesPrivateInfo\"", false},
                          Case{"SELECT passwordciphered FROM \"Directory\".\"Proxies\"", false},
                          Case{"INSERT INTO \"Directory\".\"Teams\" (teamname) VALUES ('t1')", true},
                          Case{"SELECT * FROM \"Directory\".\"ProxiesView\"", true},
                          Case{"INSERT INTO \"Directory\".\"Events\" (eventdata) VALUES ('e')", true},
                          Case{"SELECT * FROM \"Directory\".\"Events\"", false},
                          Case{"DELETE FROM \"Directory\".\"Version\"", false}}) {
      qz::pg::qzPostgreSynchronousGenericQuery query(frontEnd);
      // A refusal shows as a false result and leaves the connection usable, as allowed statements
      // follow refused ones in the list.
      EXPECT_EQ(query.execSynchronous(c.sql), c.allowed) << c.sql;
    }
  }

  // A second run replaces the role and its password.
  ASSERT_TRUE(mKnife.createOrUpdateFrontEndConnectRole(qzpgtest::Params(), password));
  EXPECT_NE(password, first);
  EXPECT_TRUE(proxytest::VerifierMatches(stored(), password));
  EXPECT_FALSE(proxytest::VerifierMatches(stored(), first));
  EXPECT_FALSE(logged(password));
  // After two runs there is still one membership, so replacing the role neither loses it nor
  // doubles it.
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_auth_members m JOIN pg_roles g ON g.oid = m.roleid JOIN "
                               "pg_roles r ON r.oid = m.member WHERE g.rolname = 'directoryfrontendgroup' AND "
                               "r.rolname = 'directoryfrontendrole'"),
            "1");
}

} // namespace
