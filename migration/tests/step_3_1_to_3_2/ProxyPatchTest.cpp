// The proxy administration database from 3.0 (schema 6.0) to 3.1 (7.0) by
// the 3.0 to 3.1 step, for a proxy with every table and for a Verdance
// proxy; the 3.1 to 3.2 step leaves it at 7.0.

#include "Step31TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using kv::migration::MigrationManager;
using steptest::Sql;

// Each test starts from a newly created PostgreSQL database loaded with the same fixture, runs the
// first step on it and compares the resulting tables and columns with one literal text. The full
// case goes on to use the patched schema through SQL and then runs both steps again. The other
// case removes five tables before the step runs. The fixture class owns the script registration,
// the two steps and the context that they share.
constexpr const char* kProxy = "LumerisProxy";

class Proxy30 : public ::testing::Test {
protected:
  void SetUp() override {
    steptest::FreshPgDb(kProxy);
    steptest::RunFixture("proxy_3_0.sql", kProxy);
  }
  bool migrate() { return mStep31.migrate(MigrationManager::DG_ProxyOrServer, mParts.context()); }
  /// The tables of the schemas with their columns in order.
  std::string tables() {
    // The aggregate keeps column order within a table and sorts the tables, so a renamed, missing
    // or reordered column changes the text. Schema names are grouped on but not printed, so a
    // table that moved between the two schemas would go unnoticed here.
    return Sql("SELECT string_agg(t, ' ' ORDER BY t) FROM (SELECT table_name || '(' || "
               "string_agg(column_name, ',' ORDER BY ordinal_position) || ')' AS t FROM "
               "information_schema.columns WHERE table_schema IN ('ProxyAdministration', "
               "'GenerationAdministration') GROUP BY table_schema, table_name) AS c",
               kProxy);
  }

  // Declared before the steps, so the scripts are registered before either step is constructed and
  // stay registered until both are destroyed.
  steptest::ModuleScripts mScripts;
  MigrationStep_3_0_to_3_1 mStep31;
  MigrationStep_3_1_to_3_2 mStep32;
  steptest::StepContext mParts;
};

TEST_F(Proxy30, EveryTableOfAProxyChangesOnce) {
  ASSERT_TRUE(migrate());
  EXPECT_EQ(tables(),
            "BuildCredentials(dbnameorbuildid,exptime) Builds(dbnameorbuildid,projectid,"
            "buildproperties) DaemonInfo(keyid,starttick,daemonruntimesecret,softwareversion,"
            "hardwareinfo) DirectoryUrl(uniquekey,directoryurl,directorysettings,clientmessage) "
            "Projects(projectid,projectstatus,projectdiskfootprint) ReplicationLink(replicationid,"
            "projectid,urlciphered,sourcedescriptors,projectandserverdescriptor,replicationerror,"
            "replicationtype) Sources(proxysourceid,proxysource,validuntil,signature) "
            "Version(major,minor)");
  // One sum covers three tables: 0 proves that all of them exist, since the query would fail
  // otherwise, and that none holds a row.
  EXPECT_EQ(Sql("SELECT (SELECT count(*) FROM \"ProxyAdministration\".\"Sources\") + (SELECT "
                "count(*) FROM \"ProxyAdministration\".\"ReplicationLink\") + (SELECT count(*) FROM "
                "\"ProxyAdministration\".\"DaemonInfo\")",
                kProxy),
            "0");
  EXPECT_EQ(Sql("SELECT count(*) FROM pg_trigger WHERE tgname = 'Sources'", kProxy), "1");
  EXPECT_EQ(Sql("SELECT major || '.' || minor FROM \"ProxyAdministration\".\"Version\"", kProxy),
            "7.0");
  // Two calls for the same build id must leave one row with the later value: the next check wants
  // "9", not "7,9".
  Sql("INSERT INTO \"ProxyAdministration\".\"Builds\"(dbnameorbuildid) VALUES ('b1');"
      "SELECT \"ProxyAdministration\".add_credentials('b1', 7);"
      "SELECT \"ProxyAdministration\".add_credentials('b1', 9)",
      kProxy);
  EXPECT_EQ(Sql("SELECT string_agg(exptime::text, ',') FROM \"ProxyAdministration\".\"BuildCredentials\"",
                kProxy),
            "9");
  // At 7.0 neither step runs anything.
  Sql("INSERT INTO \"ProxyAdministration\".\"DaemonInfo\"(keyid, daemonruntimesecret) VALUES (1, "
      "'s')",
      kProxy);
  EXPECT_TRUE(migrate());
  EXPECT_TRUE(mStep32.migrate(MigrationManager::DG_ProxyOrServer, mParts.context()));
  // The table was empty after the first migration, so this 1 is the row inserted above; a step
  // that emptied or recreated the table again would give 0.
  EXPECT_EQ(Sql("SELECT count(*) FROM \"ProxyAdministration\".\"DaemonInfo\"", kProxy), "1");
}

TEST_F(Proxy30, VerdanceProxyChangesItsBuildsAndCredentialsOnly) {
  // With these tables gone the step must still succeed and must not create them: the check below
  // finds only the three tables that are left.
  Sql("DROP TABLE \"ProxyAdministration\".\"Sources\", \"ProxyAdministration\".\"ReplicationLink\", "
      "\"ProxyAdministration\".\"DaemonInfo\", \"ProxyAdministration\".\"DirectoryUrl\", "
      "\"GenerationAdministration\".\"Projects\"",
      kProxy);
  ASSERT_TRUE(migrate());
  EXPECT_EQ(tables(), "BuildCredentials(dbnameorbuildid,exptime) Builds(dbnameorbuildid,projectid,"
                      "buildproperties) Version(major,minor)");
}

} // namespace
