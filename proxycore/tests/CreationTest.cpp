// Creating and updating the proxy administration database, opening it and
// reading its role, version and settings.

#include "ProxyTestSupport.h"

#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

namespace {

using kv::proxy::ProxyRole;
using proxytest::DropProxyDatabase;
using proxytest::ProxySql;
using proxytest::TestProxyDb;

// The tests share one cluster and one fixed database name, so two of them must not run at the same
// time. gtest calls TearDown also after a failed ASSERT, so a test that stops halfway still gives
// the next one a cluster without the database.
class ProxyCreationTest : public ::testing::Test {
protected:
  void TearDown() override { DropProxyDatabase(); }
  kv::deployment::ServersSwissKnife mKnife{nullptr};
};

TEST_F(ProxyCreationTest, LocalProxyWithSettings) {
  // A database left behind by an interrupted run would make the creation below fail, because
  // creation refuses to touch an existing one.
  DropProxyDatabase();
  // The flags are generator, static and verdance in that order; false, true, true gives role 10.
  // The quote in "it's" would end an SQL literal early if the value were not escaped.
  ASSERT_TRUE(mKnife.createProxyAdministrationDb(qzpgtest::Params("ignored"), false, true, true,
                                                 {{"a", "it's"}}));
  // Whatever database the parameters name, the client reaches "LumerisProxy".
  TestProxyDb db("somethingelse");
  EXPECT_EQ(db.getConnectionParameters().mDbName, "LumerisProxy");
  ASSERT_TRUE(db.openProxyConnection());
  EXPECT_EQ(db.getProxyRole(), kv::proxy::PR_Verdance);
  std::string version;
  EXPECT_TRUE(db.getPgDbVersion(version));
  EXPECT_EQ(version, "7.0");
  EXPECT_EQ(db.getSettings(), (std::map<std::string, std::string>{{"a", "it's"}}));

  // "a" exists already and gets a new value, while "c" is added. The connection opened before the
  // update sees both, so getSettings asks the server again instead of returning what it read at
  // opening.
  ASSERT_TRUE(mKnife.updateProxyAdministrationDb(qzpgtest::Params(), {{"a", "b"}, {"c", "d'e"}}));
  EXPECT_EQ(db.getSettings(), (std::map<std::string, std::string>{{"a", "b"}, {"c", "d'e"}}));
}

TEST_F(ProxyCreationTest, EmptySettingsGiveTheVersionRowOnly) {
  DropProxyDatabase();
  ASSERT_TRUE(mKnife.createProxyAdministrationDb(qzpgtest::Params(), false, true, true, {}));
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"Settings\""), "0");
  // One text checks the row count and the numbers together: one row with major 7 and minor 0 gives
  // "1:7.0". The min() calls are needed because count(*) makes this an aggregate query.
  EXPECT_EQ(ProxySql("SELECT count(*) || ':' || min(major) || '.' || min(minor) FROM "
                     "\"ProxyAdministration\".\"Version\""),
            "1:7.0");
  ASSERT_TRUE(mKnife.updateProxyAdministrationDb(qzpgtest::Params(), {}));
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"Settings\""), "0");
}

TEST_F(ProxyCreationTest, RolesOfTheFlags) {
  struct Case {
    bool generator, isStatic, verdance;
    int role; // -1: refused
  };
  // All eight combinations of the three flags are listed. Generator and verdance each need static
  // and exclude one another, so four combinations are refused: either one without static, and the
  // two with both set.
  const Case cases[] = {
      {false, false, false, 1}, {false, true, false, 2}, {true, true, false, 6},
      {false, true, true, 10},  {true, false, false, -1}, {false, false, true, -1},
      {true, true, true, -1},   {true, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.generator << c.isStatic << c.verdance);
    DropProxyDatabase();
    qzpgtest::LogCapture log;
    const bool made = mKnife.createProxyAdministrationDb(qzpgtest::Params(), c.generator,
                                                         c.isStatic, c.verdance, {{"k", "v"}});
    // A fatal check, because the rest of the round reads the database and would fail for a
    // misleading reason if the result were not the expected one.
    ASSERT_EQ(made, c.role >= 0);
    if (!made) {
      EXPECT_NE(log.all().find("Role inconsitency"), std::string::npos) << log.all();
      // pg_database is shared by the whole cluster, so it can be read from another database while
      // LumerisProxy does not exist. A refused combination must leave nothing behind.
      EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname='LumerisProxy'"), "0");
      continue;
    }
    TestProxyDb db;
    ASSERT_TRUE(db.openProxyConnection());
    EXPECT_EQ(db.getProxyRole(), static_cast<ProxyRole>(c.role));
    // Generation projects only on a generator, credentials only locally.
    EXPECT_EQ(ProxySql("SELECT to_regclass('\"GenerationAdministration\".\"Projects\"') IS NOT NULL"),
              c.role == 6 ? "t" : "f");
    EXPECT_EQ(ProxySql("SELECT to_regclass('\"ProxyAdministration\".\"BuildCredentials\"') IS NOT NULL"),
              c.role == 10 ? "t" : "f");
    EXPECT_EQ(ProxySql("SELECT to_regclass('\"ProxyAdministration\".\"Events\"') IS NOT NULL"),
              c.role == 10 ? "f" : "t");
  }
}

// PostgreSQL does not run CREATE DATABASE inside a transaction, so a failure in a later step
// cannot be rolled back. The half-made database has to be dropped, and this test makes sure that
// it is.
TEST_F(ProxyCreationTest, AFailingLastStepLeavesNoDatabase) {
  DropProxyDatabase();
  qzpgtest::LogCapture log;
  // A zero byte ends the statement text early: the settings step fails.
  EXPECT_FALSE(mKnife.createProxyAdministrationDb(qzpgtest::Params(), false, true, true,
                                                  {{"a", std::string("x\0y", 3)}}));
  EXPECT_NE(log.all().find("Sql error : "), std::string::npos) << log.all();
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname='LumerisProxy'"), "0");
  // Without a database there is nothing to update.
  EXPECT_FALSE(mKnife.updateProxyAdministrationDb(qzpgtest::Params(), {{"a", "b"}}));
  EXPECT_NE(log.all().find("updateProxyAdministrationDb : fail to open postgres connection "),
            std::string::npos);
}

// The clean-up after a failed creation must not run when the database was there before. The second
// call passes no settings, so the surviving value "1" shows that the first database was neither
// dropped nor rewritten.
TEST_F(ProxyCreationTest, AnExistingDatabaseIsLeftAlone) {
  DropProxyDatabase();
  ASSERT_TRUE(mKnife.createProxyAdministrationDb(qzpgtest::Params(), false, true, false, {{"a", "1"}}));
  EXPECT_FALSE(mKnife.createProxyAdministrationDb(qzpgtest::Params(), false, true, false, {}));
  EXPECT_EQ(ProxySql("SELECT propvalue FROM \"ProxyAdministration\".\"Settings\""), "1");
}

TEST_F(ProxyCreationTest, RoleQueryFailureOpensWithRoleZero) {
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Static));
  // 3 is none of the roles that creation hands out (1, 2, 6 and 10). Opening still succeeds and
  // keeps the connection, so a caller has to check the role as well as the result of
  // openProxyConnection.
  ProxySql("UPDATE \"ProxyAdministration\".\"ProxyType\" SET proxyrole = 3");
  TestProxyDb db;
  EXPECT_TRUE(db.openProxyConnection());
  EXPECT_EQ(db.getProxyRole(), kv::proxy::PR_Unknown);
  EXPECT_TRUE(db.isConnectionOpen());
}

TEST_F(ProxyCreationTest, EmptyVersionTableIsAnError) {
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Static));
  ProxySql("DELETE FROM \"ProxyAdministration\".\"Version\"");
  TestProxyDb db;
  ASSERT_TRUE(db.openProxyConnection());
  qzpgtest::LogCapture log;
  // Starting at -1 makes the reset visible: major comes back as 0, so the output is written even
  // though the call fails. A table without rows is reported with the same message as one with too
  // many.
  int major = -1, minor = -1;
  EXPECT_FALSE(db.getPgDbVersion(major, minor));
  EXPECT_EQ(major, 0);
  EXPECT_NE(log.all().find("Proxy DB version error (too many lines), exiting"), std::string::npos);
}

TEST_F(ProxyCreationTest, OpeningFromAPoolAndAgain) {
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Generator));
  // Declared before the client, so the pool is still there when the client's destructor runs.
  qz::pg::qzPostgreConnectionPool pool("proxytest");
  {
    TestProxyDb db;
    // Both flags start false, so a true afterwards was written by the call.
    bool reachable = false, obtained = false;
    ASSERT_TRUE(db.openProxyConnection(pool, &reachable, &obtained));
    EXPECT_TRUE(reachable);
    EXPECT_TRUE(obtained);
    EXPECT_EQ(db.getProxyRole(), kv::proxy::PR_Generator);
    // A second opening gives the first connection back before borrowing.
    ASSERT_TRUE(db.openProxyConnection(pool));
    // Borrowing before giving back would need a second connection and raise this count to 2.
    EXPECT_EQ(pool.getConnectionCount(), 1u);
    db.closeProxyConnection();
    EXPECT_EQ(db.getProxyRole(), kv::proxy::PR_Unknown);
    EXPECT_EQ(pool.getIdleConnectionCount(), 1u);
  }
  // The client had already given its connection back when it was closed. Its destructor must not
  // return or close it again, so the pool still holds one idle connection.
  EXPECT_EQ(pool.getIdleConnectionCount(), 1u);
}

TEST_F(ProxyCreationTest, OpeningFailuresSayWhere) {
  DropProxyDatabase();
  TestProxyDb db;
  std::string error;
  // The flags start at the opposite of the expected results, so both checks prove that the failing
  // call wrote them.
  bool reachable = false, opened = true;
  EXPECT_FALSE(db.openProxyConnection(&reachable, &opened, &error));
  EXPECT_TRUE(reachable); // the server answered, the database is missing
  EXPECT_FALSE(opened);
  const qz::pg::qzPostgreConnectionParameters& parameters = db.getConnectionParameters();
  // rfind with position 0 matches at the start of the text alone, so this is a prefix test. The
  // server's own message follows the address and is not compared.
  EXPECT_EQ(error.rfind("ProxyDb " + parameters.mHost + ":" + std::to_string(parameters.mPort) + " ", 0), 0u)
      << error;
  EXPECT_FALSE(db.isConnectionOpen());
  // Without a connection everything answers false and logs nothing.
  qzpgtest::LogCapture log;
  kv::proxy::BuildType type{};
  // One element is put in beforehand, so that the empty vector below shows that getBuildStatus
  // clears its output also when it fails.
  std::vector<kv::proxy::ProxyDb::BuildStatusContainer> builds(1);
  std::string text;
  EXPECT_FALSE(db.hasBuildStatus("b", type));
  EXPECT_FALSE(db.getBuildStatus(builds, true, "", kv::proxy::BS_Unknown, ""));
  EXPECT_TRUE(builds.empty());
  EXPECT_FALSE(db.popEvent(text));
  EXPECT_FALSE(db.getPgDbVersion(text));
  EXPECT_TRUE(db.getSettings().empty());
  EXPECT_TRUE(db.cleanExpiredBuilds()); // role 0: nothing to do
  EXPECT_EQ(log.all(), "");
}

} // namespace
