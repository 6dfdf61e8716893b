// The generator's projects, build results, footprints, pack statuses and
// stale build roles.

#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

namespace {

using kv::proxy::ProxyDb;
using kv::proxy::ProxyDbExtended;
using proxytest::ProxySql;
using Projects = std::map<std::string, ProxyDb::GenerationProject>;

// The tests open the database in the generator role, the one for which projects are listed; the
// other roles tested further down get an empty list. State is changed through mDb or by raw SQL
// and read back through projects().
class GenerationTest : public proxytest::ProxyDbExtendedTest {
protected:
  void SetUp() override { open(kv::proxy::PR_Generator); }
  Projects projects() {
    Projects out;
    EXPECT_TRUE(mDb.getGenerationProjects(out));
    return out;
  }
  // An unknown project gives an empty text too, because operator[] inserts a default entry. An
  // empty result therefore does not prove that the project exists.
  std::string lastError(const std::string& project) { return projects()[project].mLastBuildError; }
};

TEST_F(GenerationTest, ProjectsAreCreatedOnceAndKeepTheirStatus) {
  const std::string quoted = "it's a \"project\"";
  // The explicit length of 9 is needed because the constructor would otherwise stop at the NUL
  // byte. Seven characters of JSON, the NUL and the byte 0xff check that properties are stored as
  // binary data.
  const std::string properties("{\"a\":1}\0\xff", 9);
  // Reading the flag also resets it. Clearing it first makes the check after the call speak for
  // that call alone.
  mDb.getAndClearModificationFlag();
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties(quoted, &properties));
  EXPECT_TRUE(mDb.getAndClearModificationFlag());
  Projects got = projects();
  ASSERT_EQ(got.size(), 1u);
  // This copy is the reference for the later check that the timestamp has not moved.
  const ProxyDb::GenerationProject first = got[quoted];
  EXPECT_EQ(first.mProjectId, quoted);
  EXPECT_EQ(first.mProjectStatus, kv::proxy::PS_Idle);
  EXPECT_EQ(first.mProjectProperties, properties);
  EXPECT_FALSE(first.mStatusChangeTimestamp.empty());
  EXPECT_EQ(first.mLastBuildError, "");

  // A second creation without properties keeps status, stamp and properties.
  ProxySql("UPDATE \"GenerationAdministration\".\"Projects\" SET projectstatus=5");
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties(quoted, nullptr));
  got = projects();
  EXPECT_EQ(got[quoted].mProjectStatus, kv::proxy::PS_LockBuilding);
  EXPECT_EQ(got[quoted].mStatusChangeTimestamp, first.mStatusChangeTimestamp);
  EXPECT_EQ(got[quoted].mProjectProperties, properties);
  const std::string other = "other";
  // A null pointer means leave the properties alone, while a pointer to a text replaces them.
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties(quoted, &other));
  EXPECT_EQ(projects()[quoted].mProjectProperties, "other");

  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties("second", nullptr));
  EXPECT_EQ(projects().size(), 2u);
  EXPECT_EQ(projects()["second"].mProjectProperties, "");
  // The updates above may have left the flag set, so it is cleared again before the deletion is
  // checked.
  mDb.getAndClearModificationFlag();
  ASSERT_TRUE(mDb.deleteGenerationProjectStatus(quoted));
  EXPECT_TRUE(mDb.getAndClearModificationFlag());
  got = projects();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got.begin()->first, "second");
  // An empty id is refused by the table.
  EXPECT_FALSE(mDb.updateOrCreateGenerationProjectProperties("", nullptr));
}

TEST_F(GenerationTest, TheLastErrorIsTheLatestFailureNotIgnored) {
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties("p", nullptr));
  ASSERT_TRUE(mDb.addBuildResultEntry("p", "b1", "build", 1000, 2000, 3, "boom"));
  // The error text is made of the result code and the message, joined by " : ".
  EXPECT_EQ(lastError("p"), "3 : boom");
  // Reads the row back to show which argument went into which column, and that the start time is
  // taken as seconds since the epoch.
  EXPECT_EQ(ProxySql("SELECT buildid || '/' || projectid || '/' || operationname || '/' || "
                     "(startbuildts::timestamptz = to_timestamp(1000))::text FROM "
                     "\"GenerationAdministration\".\"BuildResult\""),
            "b1/p/build/true");
  // This takes b1 out of consideration. Without it, b1 would still be the latest failure after the
  // successful b2, whose code is 0.
  ASSERT_TRUE(mDb.ignoreBuildResults("p"));
  ASSERT_TRUE(mDb.addBuildResultEntry("p", "b2", "build", 3000, 4000, 0, ""));
  EXPECT_EQ(lastError("p"), "");
  ASSERT_TRUE(mDb.addBuildResultEntry("p", "b3", "pack", 5000, 6000, -9, "it's broken"));
  // b0 is entered last but its times, 100 to 200, are the oldest. That the answer stays with b3
  // shows that the latest failure is chosen by time and not by order of insertion.
  ASSERT_TRUE(mDb.addBuildResultEntry("p", "b0", "pack", 100, 200, 7, "older"));
  EXPECT_EQ(lastError("p"), "-9 : it's broken");
  // Results of other projects are not mixed in.
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties("q", nullptr));
  EXPECT_EQ(lastError("q"), "");

  // The list of projects also draws its last error from this table, so without it
  // getGenerationProjects fails along with the two writing calls.
  ProxySql("DROP TABLE \"GenerationAdministration\".\"BuildResult\"");
  qztest::LogCapture log;
  EXPECT_FALSE(mDb.addBuildResultEntry("p", "b4", "build", 1, 2, 1, "x"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to register entry in BuildResult table "));
  EXPECT_FALSE(mDb.ignoreBuildResults("p"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "ignoreBuildResults error : "));
  Projects none;
  EXPECT_FALSE(mDb.getGenerationProjects(none));
}

// A project id that closes a literal or the block's dollar quote is stored
// as it is and removed again.
TEST_F(GenerationTest, ProjectIdsThatCloseQuotesAreStoredAsTheyAre) {
  const std::string properties = "props";
  // An id holding $$ would end a block quoted with $$, and the text behind it would run as SQL.
  // The last id also contains $q$ and $q1$, so merely switching to one of those tags would not
  // help.
  for (const char* id : {"it's", "back\\slash'", "p$$; DROP TABLE x; $$", "$$", "E'\\''",
                         "$q$ $$ $q1$"}) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties(id, &properties));
    Projects got = projects();
    ASSERT_EQ(got.count(id), 1u);
    EXPECT_EQ(got[id].mProjectProperties, properties);
    ASSERT_TRUE(mDb.deleteGenerationProjectStatus(id));
    // Each round has to end with an empty table, which also proves that the deletion matched the
    // very id that was stored.
    EXPECT_TRUE(projects().empty());
  }
}

TEST_F(GenerationTest, PackStatusesCountTheChangedRows) {
  ProxySql("INSERT INTO \"ProxyAdministration\".\"Builds\" (dbnameorbuildid, packstatus) VALUES "
           "('a', 1), ('b', 1), ('c', 3)");
  // replace selects the method under test. build matters only for setBuildPackStatus and from only
  // for replaceBuildPackStatus, so the unused one holds a filler.
  struct Case {
    const char* name;
    bool replace;
    const char* build;
    std::int32_t from, to;
    bool ok;
  };
  // Success means that exactly one row changed. Rows a and b both go from 1 to 2, which counts as
  // failure, while c alone goes from 3 to 4 and succeeds. The cases build on each other: a, now at
  // 2, is set to 5 by the fourth.
  const Case cases[] = {
      {"two rows move", true, "", 1, 2, false},
      {"one row moves", true, "", 3, 4, true},
      {"no row", true, "", 9, 1, false},
      {"one build", false, "a", 0, 5, true},
      {"missing build", false, "zz", 0, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mDb.getAndClearModificationFlag();
    const bool ok = c.replace
                        ? mDb.replaceBuildPackStatus(static_cast<kv::proxy::BuildPackStatus>(c.from),
                                                     static_cast<kv::proxy::BuildPackStatus>(c.to))
                        : mDb.setBuildPackStatus(c.build, static_cast<kv::proxy::BuildPackStatus>(c.to));
    EXPECT_EQ(ok, c.ok);
    // The modification flag follows the result and not the table: the move of two rows changes
    // data but leaves the flag unset.
    EXPECT_EQ(mDb.getAndClearModificationFlag(), c.ok);
  }
  // The two rows changed all the same.
  EXPECT_EQ(ProxySql("SELECT string_agg(dbnameorbuildid || packstatus, ',' ORDER BY dbnameorbuildid) "
                     "FROM \"ProxyAdministration\".\"Builds\""),
            "a5,b2,c4");
}

TEST_F(GenerationTest, TheFootprintIsMeasuredOnTheProjectDatabase) {
  const std::string project = qzpgtest::Unique("prj_footprint");
  qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + project + "\"");
  ASSERT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + project + "\""), "");
  ASSERT_TRUE(mDb.updateOrCreateGenerationProjectProperties(project, nullptr));
  // A known footprint of 11 makes it visible whether a failed measurement leaves the old value in
  // place.
  ProxySql("UPDATE \"GenerationAdministration\".\"Projects\" SET projectdiskfootprint=11");
  {
    // The inner block destroys the pool before the project database is dropped, since a plain DROP
    // DATABASE is refused while sessions are connected.
    qz::pg::qzPostgreConnectionPool pool("footprint");
    // Without the source models table the footprint is kept.
    EXPECT_FALSE(mDb.updateDiskFootprintForProject(pool, qzpgtest::Params(), project));
    EXPECT_EQ(projects()[project].mDiskFootprint, 11);
    qzpgtest::RawQuery("CREATE SCHEMA \"ZeRirAroGeneration\"; CREATE TABLE "
                       "\"ZeRirAroGeneration\".\"SourceModels\" (disk_space bigint); INSERT INTO "
                       "\"ZeRirAroGeneration\".\"SourceModels\" VALUES (1000000), (234)",
                       project);
    // Sums the ordinary tables, system catalogs included, each with its indexes and TOAST data. It
    // has to run after SourceModels is filled, so that it sees the same sizes as the measurement
    // that follows.
    const std::int64_t tables = std::stoll(qzpgtest::RawQuery(
        "SELECT SUM(pg_total_relation_size(c.oid))::bigint FROM pg_class c WHERE relkind = 'r'",
        project));
    EXPECT_TRUE(mDb.updateDiskFootprintForProject(pool, qzpgtest::Params(), project));
    // The expected footprint is the sum of disk_space, 1000000 + 234, plus the size of the tables
    // themselves.
    EXPECT_EQ(projects()[project].mDiskFootprint, 1000234 + tables);
    EXPECT_FALSE(mDb.updateDiskFootprintForProject(pool, qzpgtest::Params(), "no_such_database"));
  }
  qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(project));
}

TEST_F(GenerationTest, StaleBuildRolesAreDropped) {
  const std::string live = qzpgtest::Unique("{live") + "}";
  // The order matters, since later lines use the indexes. Entries 0 and 1 have no database and
  // cannot log in, entry 2 belongs to the live database, and entry 3 has no database either but
  // can log in. What follows "build_usr_" is the database name that decides whether a role is
  // still in use.
  const std::string roles[] = {"build_usr_" + qzpgtest::Unique("{stale") + "}",
                               "build_usr_prj_" + qzpgtest::Unique("x") + "_docstore",
                               "build_usr_" + live, "build_usr_" + qzpgtest::Unique("{login") + "}"};
  auto exists = [](const std::string& role) {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_roles WHERE rolname = '" + role + "'") == "1";
  };
  // With none to drop (after a first call clears what earlier runs left)
  // the call succeeds without a drop request.
  EXPECT_TRUE(ProxyDbExtended::ClearUnusedBuildRoles(qzpgtest::Params()));
  {
    // The capture starts after the first call, so drops of leftovers from earlier runs do not
    // count against this check.
    qztest::LogCapture log;
    EXPECT_TRUE(ProxyDbExtended::ClearUnusedBuildRoles(qzpgtest::Params()));
    EXPECT_TRUE(log.has(qz::DEBUG, "pgsql", "Execute : SELECT rolname FROM pg_roles"));
    EXPECT_FALSE(log.has(qz::DEBUG, "pgsql", "DROP ROLE"));
  }
  for (const std::string& role : roles) qzpgtest::RawQuery("DROP ROLE IF EXISTS \"" + role + "\"");
  qzpgtest::RawQuery("DROP DATABASE IF EXISTS \"" + live + "\"");
  ASSERT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + live + "\""), "");
  for (int i = 0; i < 3; ++i) ASSERT_EQ(qzpgtest::RawQuery("CREATE ROLE \"" + roles[i] + "\" NOLOGIN"), "");
  ASSERT_EQ(qzpgtest::RawQuery("CREATE ROLE \"" + roles[3] + "\" LOGIN"), "");

  EXPECT_TRUE(ProxyDbExtended::ClearUnusedBuildRoles(qzpgtest::Params()));
  EXPECT_FALSE(exists(roles[0]));
  EXPECT_FALSE(exists(roles[1]));
  EXPECT_TRUE(exists(roles[2])); // its database exists
  EXPECT_TRUE(exists(roles[3])); // it can log in
  EXPECT_TRUE(ProxyDbExtended::ClearUnusedBuildRoles(qzpgtest::Params()));

  // Roles are not part of a database and would outlive the test, so the two that were rightly kept
  // are removed by hand.
  qzpgtest::RawQuery("DROP DATABASE \"" + live + "\"");
  qzpgtest::RawQuery("DROP ROLE \"" + roles[2] + "\"");
  qzpgtest::RawQuery("DROP ROLE \"" + roles[3] + "\"");
  qz::pg::qzPostgreConnectionParameters nowhere = qzpgtest::Params();
  // No server is expected on port 1, so this checks that a failed connection is reported as false.
  nowhere.mPort = 1;
  EXPECT_FALSE(ProxyDbExtended::ClearUnusedBuildRoles(nowhere));
}

class OtherRoleGenerationTest : public proxytest::ProxyDbExtendedTest,
                                public ::testing::WithParamInterface<kv::proxy::ProxyRole> {};

TEST_P(OtherRoleGenerationTest, HasNoProjects) {
  open(GetParam());
  // The map starts with an entry, so the check shows that the call empties its output and does not
  // merely add nothing.
  Projects projects{{"stale", {}}};
  EXPECT_TRUE(mDb.getGenerationProjects(projects));
  EXPECT_TRUE(projects.empty());
}
INSTANTIATE_TEST_SUITE_P(Roles, OtherRoleGenerationTest,
                         ::testing::Values(kv::proxy::PR_Replicating, kv::proxy::PR_Static));

TEST(GenerationWithoutConnection, EveryOperationFails) {
  // The database is never opened. Each operation has to answer false in that state instead of
  // relying on a connection.
  proxytest::TestProxyDbExtended db;
  const std::string text = "x";
  EXPECT_FALSE(db.updateOrCreateGenerationProjectProperties("p", &text));
  EXPECT_FALSE(db.deleteGenerationProjectStatus("p"));
  EXPECT_FALSE(db.addBuildResultEntry("p", "b", "o", 1, 2, 0, ""));
  EXPECT_FALSE(db.ignoreBuildResults("p"));
  EXPECT_FALSE(db.setBuildPackStatus("p", kv::proxy::BPS_Unavailable));
  EXPECT_FALSE(db.replaceBuildPackStatus(kv::proxy::BPS_Unavailable, kv::proxy::BPS_Unavailable));
  qz::pg::qzPostgreConnectionPool pool("none");
  EXPECT_FALSE(db.updateDiskFootprintForProject(pool, qzpgtest::Params(), "p"));
}

} // namespace
