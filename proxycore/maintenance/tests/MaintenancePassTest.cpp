// The maintenance pass against a role-10 administration database of the test
// cluster with commented build databases, document stores of the cluster,
// canned mapping answers of the loopback server, and build folders and pools
// of a temporary folder.

#include "BuildVersionRule.h"
#include "CannedRoutes.h"
#include "ProxyTestSupport.h"
#include "WorkerGate.h"

#include <DaemonRelayCore/ClearFileAndFolderThread.h>
#include <DaemonRelayCore/GeometryPoolCleaner.h>
#include <DaemonRelayCore/MaintenanceBehaviors.h>

#include <QzLogCapture.h>
#include <QzTestSupport.h>

#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
namespace behavior = kv::proxy::behavior;
using behavior::ProjectDbsStatus;
using behavior::tBuildInfoMap;
using behavior::tProjectDbsStatusMap;
using kv::proxy::BuildStatus;
using qztest::WaitFor;

// Builds the JSON text stored with a build. Project and mirror version together name the source
// model pool, "P" and "m1" giving "P-m1", and the build version is what the status rules compare
// with 8.0.
std::string Properties(const std::string& project, const std::string& mirror, const std::string& version) {
  return nlohmann::json{{"projectid", project}, {"sourcemodelmirrorversion", mirror}, {"buildversion", version}}.dump();
}

// Each test gets a fresh administration database, and builds exist in two places: as rows, which
// show what the pass wrote, and as entries of the map handed to the pass. Build databases made on
// the way are remembered in mDatabases for the teardown.
class MaintenancePassTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The database must exist before the connection is opened. If either step fails, the test body
    // is skipped but TearDown still runs.
    ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Verdance));
    ASSERT_TRUE(mDb.openProxyConnection());
  }
  void TearDown() override {
    // Closed first, because PostgreSQL by default refuses to drop a database that still has
    // sessions.
    mDb.closeProxyConnection();
    for (const std::string& database : mDatabases) qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    proxytest::DropProxyDatabase();
  }

  /// A build row in `status`, with its properties; "old" as error log.
  void addRow(const std::string& id, const std::string& project, BuildStatus status, const std::string& properties) {
    ASSERT_TRUE(mDb.createOrReplaceBuildStatus(id, project, "", kv::proxy::BT_Parcela));
    // The log "old" is a marker: a row that still reads "17:old" was not touched, while "5:" was
    // rewritten with an empty log. Empty properties are passed as a null pointer and not as an
    // empty string.
    ASSERT_TRUE(mDb.updateBuildStatus(id, status, "old", properties.empty() ? nullptr : &properties, nullptr, ""));
  }
  /// The same as an entry of the pass's build map.
  void addBuild(tBuildInfoMap& builds, const std::string& id, const std::string& project, BuildStatus status,
                const std::string& properties, bool hasWebData = false) {
    // Row and map entry get the same status and properties, so that the pass starts from a
    // consistent state.
    addRow(id, project, status, properties);
    kv::proxy::ProxyDb::BuildStatusContainer row;
    row.mBuildId = id;
    row.mProjectId = project;
    row.mStatus = status;
    row.mHasWebData = hasWebData;
    row.mBuildProperties = properties;
    // Stays empty for a build without properties, and the map then carries it in that state.
    of::ofBuildProperties decoded;
    if (!properties.empty()) {
      ASSERT_TRUE(decoded.initFromJson(properties));
    }
    // emplace keeps an existing entry, so each id must be added only once per map.
    builds.emplace(id, std::make_pair(row, decoded));
  }
  /// A database of the cluster, dropped at the end; commented unless empty.
  void makeDatabase(const std::string& name, const std::string& comment, const std::string& sql = "") {
    // Noted before anything can fail, so TearDown drops the database even when a later statement
    // stops the test.
    mDatabases.push_back(name);
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
    ASSERT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + name + "\""), "");
    if (!comment.empty()) {
      // The comment is placed between single quotes as it is and must not contain one itself.
      ASSERT_EQ(qzpgtest::RawQuery("COMMENT ON DATABASE \"" + name + "\" IS '" + comment + "'"), "");
    }
    if (!sql.empty()) {
      ASSERT_EQ(qzpgtest::RawQuery(sql, name), "");
    }
  }
  /// "status:errorlog" of a row.
  std::string row(const std::string& id) {
    // In SQL, joining with NULL gives NULL, so a result such as "5:" means that the log is an
    // empty string and not missing.
    return proxytest::ProxySql("SELECT status || ':' || errorlog FROM \"ProxyAdministration\".\"Builds\" "
                               "WHERE dbnameorbuildid = '" + id + "'");
  }
  bool databaseExists(const std::string& name) {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") == "1";
  }

  proxytest::TestProxyDb mDb;
  qz::pg::qzPostgreConnectionPool mPgPool{"maintenance"};
  qztest::LogCapture mLog;
  // Every pool opened makes its 2048 data folders.
  qztest::ScopedTempDir mFolder{qztest::MemoryBackedTempBase()};
  std::vector<std::string> mDatabases;
};

TEST_F(MaintenancePassTest, StatusRulesInTheirOrder) {
  const std::string p80 = Properties("p", "m", "8.0"), p72 = Properties("p", "m", "7.2");
  const std::string comment80 = "{" + qzpgtest::Unique("comment80") + "}",
                    noMember = "{" + qzpgtest::Unique("nomember") + "}";
  // Both databases belong to builds whose properties say 7.2. The first comment overrides that
  // with 8.0; the second is valid JSON without the member, so it does not confirm 8.0.
  makeDatabase(comment80, R"({"buildversion":"8.0"})");
  makeDatabase(noMember, R"({"version":"8.0"})");

  tProjectDbsStatusMap projects;
  // After the project status the flags are: store exists, store version right, index exists, index
  // version right, cleanup allowed. Each project below "good" lacks one of the first four or, for
  // "nostore", all of them.
  projects["good"] = {kv::proxy::PS_Unknown, true, true, true, true, false};
  projects["nostore"] = {};
  projects["oldstore"] = {kv::proxy::PS_Unknown, true, false, true, true, false};
  projects["noindex"] = {kv::proxy::PS_Unknown, true, true, false, false, false};
  projects["oldindex"] = {kv::proxy::PS_Unknown, true, true, true, false, false};
  struct Case {
    std::string id, project;
    BuildStatus status;
    std::string properties;
    bool folder;
    std::string first, recheck; // after a pass without, then with recheck
  };
  // The cases also fix the order of the rules. "orphan" lacks its folder too but gets 10, so the
  // absent project comes first; "nofolder" lacks its store too but gets 21, so the folder comes
  // before the store. Builds at 8.0 have no database here and still pass, so the comment is read
  // only when the properties name another version.
  const std::vector<Case> cases = {
      {"nofolder", "nostore", kv::proxy::BS_Published, p80, false, "21:Build folder is missing", ""},
      {"recheck", "good", kv::proxy::BS_MissingProjectEsIndex, p80, true, "17:old", "5:"},
      {comment80, "good", kv::proxy::BS_Published, p72, true, "5:", ""},
      {noMember, "good", kv::proxy::BS_Published, p72, true, "13:Expected build version is 8.0", ""},
      {"nocomment", "good", kv::proxy::BS_Published, p72, true, "12:Fail to retrieve db comment", ""},
      {"store", "nostore", kv::proxy::BS_Published, p80, true, "24:", ""},
      {"storeversion", "oldstore", kv::proxy::BS_Published, p80, true, "25:", ""},
      {"index", "noindex", kv::proxy::BS_Published, p80, true, "17:", ""},
      {"indexversion", "oldindex", kv::proxy::BS_BadProjectEsIndexVersion, p80, true, "15:old", "15:"},
      {"orphan", "absent", kv::proxy::BS_Published, p80, false, "10:Cleanup error", ""},
      {"restoring", "good", kv::proxy::BS_Restoring, p80, true, "2:old", "2:old"},
  };
  tBuildInfoMap builds;
  for (const Case& c : cases) {
    addBuild(builds, c.id, c.project, c.status, c.properties);
    // A build's folder carries its id as name, directly below the base folder.
    if (c.folder) fs::create_directories(mFolder.file(c.id));
  }
  // Without recheck, a build already in an error status is left alone: "recheck" stays at 17
  // although its project is in order.
  behavior::UpdateBuildStatus(mDb, builds, projects, false, mFolder.path());
  for (const Case& c : cases) EXPECT_EQ(row(c.id), c.first) << c.id;
  // With recheck, "recheck" returns to 5, and "indexversion" is judged again and keeps 15 with its
  // log cleared. The restoring build is skipped in both passes.
  behavior::UpdateBuildStatus(mDb, builds, projects, true, mFolder.path());
  for (const Case& c : cases)
    if (!c.recheck.empty()) {
      EXPECT_EQ(row(c.id), c.recheck) << c.id;
    }
}

TEST_F(MaintenancePassTest, UnrecoverableStatuses) {
  for (int status = 0; status <= 30; ++status) {
    // Unrecoverable are 6 to 10 and 21, the last being the status given for a missing build folder
    // or pool. Those for a store or index, such as 17, 24 and 25, are not among them.
    const bool expected = (status >= 6 && status <= 10) || status == 21;
    EXPECT_EQ(behavior::IsUnRecoverableError(static_cast<BuildStatus>(status)), expected) << status;
  }
}

TEST_F(MaintenancePassTest, TheMapsLeaveOutFailedAndUnlistedBuilds) {
  const std::string kept = "{" + qzpgtest::Unique("kept") + "}",
                    unlisted = "{" + qzpgtest::Unique("unlisted") + "}";
  makeDatabase(kept, "{}");
  makeDatabase(unlisted, "{}");
  // Of the five rows only two reach the maps. "kept" has its database, and the replicating error
  // is let through without one. The restoring and publishing errors are left out, and so is the
  // published build that has no database.
  addRow(kept, "pk", kv::proxy::BS_Published, Properties("pk", "m", "8.0"));
  addRow("replicating", "pr", kv::proxy::BS_ReplicatingError, "");
  addRow("restoring", "px", kv::proxy::BS_RestoringError, Properties("px", "m", "8.0"));
  addRow("publishing", "px", kv::proxy::BS_PublishingError, "");
  addRow("nodatabase", "px", kv::proxy::BS_Published, "");
  // The round without dropping must come first, since the other one removes the database that both
  // of them check.
  for (const bool drop : {false, true}) {
    tProjectDbsStatusMap projects;
    tBuildInfoMap builds;
    ASSERT_TRUE(behavior::RetrieveCleanupInformationFromBuildList(mDb, &mPgPool, projects, builds, drop));
    ASSERT_EQ(builds.size(), 2u);
    EXPECT_EQ(builds.at(kept).second.getBuildVersion(), "8.0");
    EXPECT_TRUE(builds.at("replicating").second.getAllProperties().empty());
    EXPECT_EQ(projects.size(), 2u);
    // All builds of "px" were left out, so the project has no entry either.
    EXPECT_TRUE(projects.count("pk") && projects.count("pr"));
    EXPECT_EQ(databaseExists(unlisted), !drop);
    // The log is shared by both rounds: no such line after the first, exactly one after the
    // second.
    EXPECT_EQ(mLog.count("Cleanup => remove database " + unlisted), drop ? 1 : 0);
  }
  // Rows that cannot be read leave the maps as they were.
  mDb.closeProxyConnection();
  // Starts with one entry, to show that a failed read neither clears the map nor adds to it.
  tProjectDbsStatusMap projects{{"before", {}}};
  tBuildInfoMap builds;
  EXPECT_FALSE(behavior::RetrieveCleanupInformationFromBuildList(mDb, nullptr, projects, builds, true));
  EXPECT_EQ(mLog.count("Fail to retrieve build status list"), 1);
  EXPECT_EQ(projects.size(), 1u);
}

TEST_F(MaintenancePassTest, ProbesOfStoresAndMappings) {
  // Makes the version table without a row; each case with a store appends its own INSERT.
  const std::string version = "CREATE SCHEMA \"DocStore\"; CREATE TABLE \"DocStore\".\"Version\" (major int4, minor int4); ";
  struct Case {
    std::string project;
    std::string storeSql; // empty: no store
    std::string mapping;  // empty: 404
    bool store, storeOk, index, indexOk;
  };
  const std::string meta80 = R"({"mappings":{"_doc":{"_meta":{"applicationversion":"8.0"}}}})";
  // Both probes want exactly one answer. "pv_rows" has the right version twice and is refused, and
  // "pv_old" gets two indexes in one mapping, which counts as no index although both say 8.0. An
  // index without the version entry exists but is not in order, and a mapping that is no object,
  // as in "pv_none", counts as none.
  const std::vector<Case> cases = {
      {"pv_ok", version + "INSERT INTO \"DocStore\".\"Version\" VALUES (7, 0)", "{\"pv_ok_a\":" + meta80 + "}", true, true, true, true},
      {"pv_old", version + "INSERT INTO \"DocStore\".\"Version\" VALUES (6, 1)", "{\"a\":" + meta80 + ",\"b\":" + meta80 + "}",
       true, false, false, false},
      {"pv_rows", version + "INSERT INTO \"DocStore\".\"Version\" VALUES (7, 0), (7, 0)",
       R"({"a":{"mappings":{"_doc":{"_meta":{}}}}})", true, false, true, false},
      {"pv_none", "", R"({"a":1})", false, false, false, false},
      {"pv_gone", "", "", false, false, false, false},
  };
  nlohmann::json routes = nlohmann::json::object();
  tProjectDbsStatusMap projects;
  for (const Case& c : cases) {
    const std::string project = qzpgtest::Unique(c.project);
    // The store is looked for in a database named after the project with "_docstore" added.
    if (!c.storeSql.empty()) makeDatabase(project + "_docstore", "", c.storeSql);
    if (!c.mapping.empty()) routes[project + "/_mapping"] = {{"status", 200}, {"chunks", {c.mapping}}};
    // The caller's own fields stay as they are.
    projects[project] = {kv::proxy::PS_Idle, !c.store, !c.storeOk, !c.index, !c.indexOk, true};
  }
  // Made after the loop, because it takes the finished set of routes as text.
  qztest::CannedRoutes canned(routes.dump());
  qz::http::HttpConnection connection(true);
  behavior::RetrieveProjectsVersions(connection, qz::elasticsearch::ESConnectionParameters(canned.at()), mPgPool,
                                     qzpgtest::Params(), projects);
  for (const Case& c : cases) {
    const ProjectDbsStatus& status = projects.at(qzpgtest::Unique(c.project));
    EXPECT_EQ(status.mHasDocStoreDb, c.store) << c.project;
    EXPECT_EQ(status.mIsDocStoreVersionOk, c.storeOk) << c.project;
    EXPECT_EQ(status.mHasEsIndex, c.index) << c.project;
    EXPECT_EQ(status.mIsEsIndexVersionOk, c.indexOk) << c.project;
    EXPECT_EQ(status.mProjectStatus, kv::proxy::PS_Idle);
    EXPECT_TRUE(status.mIsCleanupAllowed);
  }
  // The pool outlives TearDown, and its open sessions would keep the store databases from being
  // dropped there.
  mPgPool.closeAndClearAllConnections();
}

TEST_F(MaintenancePassTest, UnusedBuildFoldersGoButCacheAndFilesStay) {
  tBuildInfoMap builds;
  addBuild(builds, "kept", "p", kv::proxy::BS_Published, Properties("p", "m", "8.0"));
  // A name whose deletion name passes the file-name limit cannot be moved away.
  const std::string stuck(240, 's');
  // "Cache" and "cache" differ only in case, and only the first is spared, so the name is compared
  // exactly.
  for (const std::string& name : {std::string("kept"), std::string("Cache"), std::string("cache"),
                                  std::string("dbmissing"), stuck})
    fs::create_directories(mFolder.file(name));
  std::ofstream(mFolder.file("file")) << "x";
  {
    // The wait stands inside the block because destroying the remover drops the jobs that have not
    // started.
    kv::proxy::ClearFileAndFolderThread remover;
    behavior::CleanUnusedBuildFolder(remover, mFolder.path(), builds);
    ASSERT_TRUE(WaitFor([&] { return remover.isAllJobsDone(); }));
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(mFolder.path())) left.insert(entry.path().filename());
  // The set is exact, so it also shows that no folder remains under a deletion name.
  EXPECT_EQ(left, (std::set<std::string>{"Cache", "file", "kept", stuck}));
  EXPECT_EQ(mLog.count("Cleanup => fail to remove build folder " + mFolder.file(stuck)), 1);
}

TEST_F(MaintenancePassTest, SourceModelPoolsAreCleanedKeptOrRemoved) {
  // Declared before the cleaner, and so destroyed after it, because the cleaner's worker calls
  // into the gate.
  maintenancetest::WorkerGate gate(kv::proxy::impl::PoolCleanupJobHook());
  const std::string base = mFolder.file("sourcemodels");
  for (const char* name : {"P-m1", "P-mix", "Q-m1", "R-u", "old"}) fs::create_directories(base + "/" + name);
  std::ofstream(base + "/readme") << "x";
  tBuildInfoMap builds;
  // "P-m1" is used by 8.0 builds only and is cleaned. "P-mix" also has a 7.2 build, so it is kept
  // but not cleaned. "Q-m1" is kept because its project does not allow cleanup. "R-u" is used only
  // by a build in status 21 and goes, as does "old", which no build uses. The mirror "gone" has no
  // folder at all.
  addBuild(builds, "b80a", "P", kv::proxy::BS_Published, Properties("P", "m1", "8.0"), true);
  addBuild(builds, "b80b", "P", kv::proxy::BS_Published, Properties("P", "m1", "8.0"));
  addBuild(builds, "bmix7", "P", kv::proxy::BS_Published, Properties("P", "mix", "7.2"));
  addBuild(builds, "bmix8", "P", kv::proxy::BS_Published, Properties("P", "mix", "8.0"));
  addBuild(builds, "bq", "Q", kv::proxy::BS_Published, Properties("Q", "m1", "8.0"));
  addBuild(builds, "b21", "R", kv::proxy::BS_FileMissing, Properties("R", "u", "8.0"));
  addBuild(builds, "bgone7", "P", kv::proxy::BS_Published, Properties("P", "gone", "7.2"));
  addBuild(builds, "bgone8", "P", kv::proxy::BS_Published, Properties("P", "gone", "8.0"));
  tProjectDbsStatusMap projects;
  // Only this flag is set for the projects; the other fields keep their defaults.
  projects["P"].mIsCleanupAllowed = true;
  projects["Q"].mIsCleanupAllowed = false;

  kv::proxy::ClearFileAndFolderThread remover;
  kv::proxy::GeometryPoolCleaner cleaner(base, mPgPool, qzpgtest::Params());
  // A cleanup of the mixed pool is running when the pass starts: the pass
  // waits until it has stopped.
  gate.close();
  cleaner.startCleanupOfGeometryPool("P", "P-mix", {{"bmix8", false}});
  ASSERT_TRUE(gate.waitForStarted(1));
  // Runs on its own thread, since the pass blocks on the held cleanup and the gate is opened from
  // here.
  qztest::BlockingCall pass([&] { behavior::CleanUnusedSourceModels(cleaner, remover, mDb, builds, projects); });
  ASSERT_TRUE(pass.waitUntilBlocked());
  gate.open();
  pass.join();
  ASSERT_TRUE(WaitFor([&] { return remover.isAllJobsDone() && cleaner.isAllCleanupDone(); }));

  // "P-mix" was started by the test and not again by the pass; the pass itself started "P-m1"
  // alone.
  EXPECT_EQ(gate.started(), (std::vector<std::string>{"P-mix", "P-m1"}));
  EXPECT_FALSE(mLog.has(qz::DEBUG, "geometrypool", "Run cleanup of 'P-mix'"));
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(base)) left.insert(entry.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"P-m1", "P-mix", "Q-m1", "readme"}));
  // Of the two builds whose pool is missing, only the 8.0 one is marked. The 7.2 build keeps its
  // status and log.
  EXPECT_EQ(row("bgone8"), "21:source model pool is missing");
  EXPECT_EQ(row("bgone7"), "5:old");
  EXPECT_EQ(row("b80a"), "5:old");
}

TEST_F(MaintenancePassTest, ABuildWithoutPropertiesStopsThePoolCleanup) {
  const std::string base = mFolder.file("sourcemodels");
  fs::create_directories(base + "/unused");
  tBuildInfoMap builds;
  addBuild(builds, "a", "P", kv::proxy::BS_Published, Properties("P", "m1", "8.0"));
  // Without properties nobody can tell which pool this build uses, so any pool might be in use.
  addBuild(builds, "bare", "P", kv::proxy::BS_Published, "");
  tProjectDbsStatusMap projects;
  projects["P"].mIsCleanupAllowed = true;
  kv::proxy::ClearFileAndFolderThread remover;
  kv::proxy::GeometryPoolCleaner cleaner(base, mPgPool, qzpgtest::Params());
  behavior::CleanUnusedSourceModels(cleaner, remover, mDb, builds, projects);
  EXPECT_EQ(mLog.count("Could not run source model pool cleanup, build info of bare are empty"), 1);
  // Asked without waiting: nothing was queued for removal or cleanup, not even for the pool that
  // no build uses.
  EXPECT_TRUE(remover.isAllJobsDone());
  EXPECT_TRUE(cleaner.isAllCleanupDone());
  EXPECT_TRUE(fs::exists(base + "/unused"));
}

TEST(BuildVersionRule, CommentReadings) {
  struct Case {
    const char* comment;
    const char* expected;
  };
  // A JSON object decides by itself: without the member the result is empty and not the fallback.
  // Text that is no JSON object gives the fallback 7.2. A member that is no string is returned as
  // its JSON text, so true becomes "true".
  for (const Case& c : {Case{R"({"buildversion":"8.0"})", "8.0"}, Case{R"({"buildversion":"7.9","x":1})", "7.9"},
                        Case{R"({"other":"8.0"})", ""}, Case{"", "7.2"}, Case{"[\"8.0\"]", "7.2"},
                        Case{"not json", "7.2"}, Case{R"({"buildversion":true})", "true"}})
    EXPECT_EQ(kv::proxy::impl::BuildVersionFromDbComment(c.comment, "7.2"), c.expected) << c.comment;
}

TEST(BuildVersionRule, ATruncatedCommentKeepsThePropertiesVersion) {
  const std::string comment = R"({"buildversion":"8.0","generator":{"name":"g","at":[1,2]}})";
  // Each shorter prefix lacks the closing brace and is invalid JSON. Even the one that ends right
  // after "8.0" and its quote yields 7.2, so a version is not picked out of a damaged comment.
  for (std::size_t length = 0; length < comment.size(); ++length)
    EXPECT_EQ(kv::proxy::impl::BuildVersionFromDbComment(comment.substr(0, length), "7.2"), "7.2") << length;
  EXPECT_EQ(kv::proxy::impl::BuildVersionFromDbComment(comment, "7.2"), "8.0");
}

} // namespace
