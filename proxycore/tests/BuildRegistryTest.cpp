// The build registry: rows, statuses, types, credentials and the list
// joined with the server's databases.

#include "ProxyTestSupport.h"

#include <LiveGenCore/ofBuildProperties.h>

#include <qzSystem/qzSystemUtils.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using kv::proxy::BuildStatus;
using kv::proxy::ProxyDb;
using proxytest::ProxySql;
using Builds = std::vector<ProxyDb::BuildStatusContainer>;

class BuildRegistryTest : public proxytest::ProxyDbTest {
protected:
  std::string column(const std::string& buildId, const std::string& name) {
    return ProxySql("SELECT " + name + " FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid='" +
                    buildId + "'");
  }
  void TearDown() override {
    for (const std::string& database : mDatabases)
      qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(database));
    ProxyDbTest::TearDown();
  }
  // A braced build database of the server, with a comment when asked.
  std::string makeDatabase(const std::string& tag, bool withComment) {
    const std::string name = "{" + qzpgtest::Unique(tag) + "-0-0-0-0}";
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(name));
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(qzpgtest::Params(name)));
    if (withComment) qzpgtest::RawQuery("COMMENT ON DATABASE \"" + name + "\" IS 'build'");
    mDatabases.push_back(name);
    return name;
  }
  std::vector<std::string> mDatabases;
};

TEST_F(BuildRegistryTest, ReplaceKeepsStatusAndProperties) {
  open(kv::proxy::PR_Verdance);
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus("{b1}", "p1", "", kv::proxy::BT_Downloaded));
  const std::string properties = R"({"buildversion":"8.0"})";
  ASSERT_TRUE(mDb.updateBuildStatus("{b1}", kv::proxy::BS_Published, "", &properties, nullptr, ""));
  const int modifications = mDb.mModifications;
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus("{b1}", "p2", "", kv::proxy::BT_Parcela));
  EXPECT_EQ(mDb.mModifications, modifications + 1);
  EXPECT_EQ(column("{b1}", "projectid || ',' || verdtype || ',' || status || ',' || buildproperties::text"),
            "p2,2,5," + properties);
  kv::proxy::BuildType type = kv::proxy::BT_Unknown;
  EXPECT_TRUE(mDb.hasBuildStatus("{b1}", type));
  EXPECT_EQ(type, kv::proxy::BT_Parcela);
  EXPECT_FALSE(mDb.hasBuildStatus("{missing}", type));
  EXPECT_TRUE(mDb.setBuildType("{b1}", kv::proxy::BT_ParcelaDownloaded));
  EXPECT_EQ(column("{b1}", "verdtype"), "3");
}

TEST_F(BuildRegistryTest, StatusTextsAndTheHook) {
  open(kv::proxy::PR_Static);
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus("{b1}", "p1", "", kv::proxy::BT_Unknown));
  struct Case {
    BuildStatus status;
    const char* info;
    const char* statusInfo;
    bool changes;
  };
  const Case cases[] = {
      {kv::proxy::BS_PublishingError, "x", "Publishing error (x)", true},
      {kv::proxy::BS_PublishingError, "", "Publishing error", false},
      {kv::proxy::BS_Published, "", "Published", true},
      {kv::proxy::BS_Published, "it's", "Published (it's)", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statusInfo);
    const int modifications = mDb.mModifications;
    ASSERT_TRUE(mDb.updateBuildStatus("{b1}", c.status, "log", c.info));
    EXPECT_EQ(column("{b1}", "statusinfo"), c.statusInfo);
    EXPECT_EQ(mDb.mModifications - modifications, c.changes ? 1 : 0);
  }
  // A build that does not exist: true, no hook.
  const int modifications = mDb.mModifications;
  EXPECT_TRUE(mDb.updateBuildStatus("{none}", kv::proxy::BS_Published, "", ""));
  EXPECT_EQ(mDb.mModifications, modifications);
  // Web data and properties together take $5 and $6.
  const std::string properties = "{}";
  const bool webData = true;
  ASSERT_TRUE(mDb.updateBuildStatus("{b1}", kv::proxy::BS_Publishing, "", &properties, &webData, ""));
  EXPECT_EQ(column("{b1}", "haswebdata"), "t");
  kv::proxy::BuildType type = kv::proxy::BT_Parcela;
  EXPECT_TRUE(mDb.hasBuildStatus("{b1}", type));
  EXPECT_EQ(type, kv::proxy::BT_Unknown);
  EXPECT_FALSE(mDb.setBuildType("{b1}", 2)); // types are local only
}

TEST_F(BuildRegistryTest, StatusToStringTable) {
  struct Case {
    int status;
    const char* text;
  };
  const Case cases[] = {{0, "Unknown"},        {5, "Published"},
                        {10, "UnknownError"},  {11, "Db not listed"},
                        {14, "BuildStatus unexpected value"},
                        {21, "File Missing"},  {24, "Pg docstore is missing"},
                        {30, "Invalid build version"}, {31, "BuildStatus unexpected value"},
                        {-1, "BuildStatus unexpected value"}};
  for (const Case& c : cases)
    EXPECT_STREQ(ProxyDb::BuildStatusToString(static_cast<BuildStatus>(c.status)), c.text) << c.status;
}

TEST_F(BuildRegistryTest, ListJoinsTheServersDatabases) {
  open(kv::proxy::PR_Static);
  const std::string unlisted = makeDatabase("unlisted", true);
  const std::string uncommented = makeDatabase("nocomment", false);
  const std::string present = makeDatabase("present", true);
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus(present, "p1", "", kv::proxy::BT_Unknown));
  ASSERT_TRUE(mDb.updateBuildStatus(present, kv::proxy::BS_Published, "", ""));
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus("{gone}", "p2", "", kv::proxy::BT_Unknown));
  ASSERT_TRUE(mDb.updateBuildStatus("{gone}", kv::proxy::BS_Published, "", ""));
  ASSERT_TRUE(mDb.createOrReplaceBuildStatus("{restoring}", "p2", "", kv::proxy::BT_Unknown));
  ASSERT_TRUE(mDb.updateBuildStatus("{restoring}", kv::proxy::BS_Restoring, "", ""));

  Builds builds;
  ASSERT_TRUE(mDb.getBuildStatus(builds, false, "", kv::proxy::BS_Unknown, ""));
  std::map<std::string, ProxyDb::BuildStatusContainer> byId;
  for (const auto& build : builds) byId[build.mBuildId] = build;
  EXPECT_TRUE(std::is_sorted(builds.begin(), builds.end()));
  EXPECT_EQ(byId.count(uncommented), 0u);
  ASSERT_EQ(byId.count(unlisted), 1u);
  ProxyDb::BuildStatusContainer expectedUnlisted;
  expectedUnlisted.mBuildId = unlisted;
  expectedUnlisted.mStatus = kv::proxy::BS_DbNotListed;
  EXPECT_EQ(byId[unlisted], expectedUnlisted);
  EXPECT_EQ(byId["{gone}"].mStatus, kv::proxy::BS_DbMissing);
  EXPECT_EQ(byId["{gone}"].mStatusTimestamp, "");
  EXPECT_EQ(byId[present].mStatus, kv::proxy::BS_Published);
  EXPECT_NE(byId[present].mStatusTimestamp, "");
  EXPECT_EQ(byId["{restoring}"].mStatus, kv::proxy::BS_Restoring);

  // Filters; details bring the properties.
  ASSERT_TRUE(mDb.getBuildStatus(builds, true, "p2", kv::proxy::BS_Restoring, ""));
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].mBuildId, "{restoring}");
  EXPECT_EQ(builds[0].mBuildProperties, "{}");
  ASSERT_TRUE(mDb.getBuildStatus(builds, false, "", kv::proxy::BS_Unknown, "{it's}"));
  EXPECT_TRUE(builds.empty());

  std::string comment = "stale";
  EXPECT_TRUE(mDb.getDbComment(present, comment));
  EXPECT_EQ(comment, "build");
  EXPECT_FALSE(mDb.getDbComment(uncommented, comment));
  EXPECT_EQ(comment, "");
  EXPECT_FALSE(mDb.getDbComment("it's", comment));

  std::set<std::string> notRegistered{"kept"};
  ASSERT_TRUE(mDb.getBuildDbNotRegistered(notRegistered));
  EXPECT_EQ(notRegistered.count("kept"), 1u);
  EXPECT_EQ(notRegistered.count(unlisted), 1u);
  EXPECT_EQ(notRegistered.count(uncommented), 1u);
  EXPECT_EQ(notRegistered.count(present), 0u);
}

TEST_F(BuildRegistryTest, PropertiesOfARecord) {
  ProxyDb::BuildStatusContainer build;
  of::ofBuildProperties properties;
  EXPECT_FALSE(build.extractBuildProperties(properties));
  build.mBuildProperties = R"({"projectid":"p9","buildversion":"8.0"})";
  EXPECT_TRUE(build.extractBuildProperties(properties));
  EXPECT_EQ(properties.getBuildVersion(), "8.0");
  build.mBuildProperties = "{";
  EXPECT_FALSE(build.extractBuildProperties(properties));
}

TEST_F(BuildRegistryTest, ReplaceStatusesAndUnpublish) {
  open(kv::proxy::PR_Static);
  for (const char* id : {"{a}", "{b}", "{c}"})
    ASSERT_TRUE(mDb.createOrReplaceBuildStatus(id, "p", "", kv::proxy::BT_Unknown));
  ASSERT_TRUE(mDb.updateBuildStatus("{a}", kv::proxy::BS_Publishing, "", ""));
  const std::string good = R"({"buildversion":"8.0"})", old = R"({"buildversion":"7.0"})";
  ASSERT_TRUE(mDb.updateBuildStatus("{b}", kv::proxy::BS_Published, "", &good, nullptr, ""));
  ASSERT_TRUE(mDb.updateBuildStatus("{c}", kv::proxy::BS_Published, "", &old, nullptr, ""));
  const std::string stamp = column("{a}", "statustimestamp::text");
  ASSERT_TRUE(mDb.replaceBuildStatus(kv::proxy::BS_Publishing, kv::proxy::BS_PublishingError));
  EXPECT_EQ(column("{a}", "status || ',' || statusinfo"), "9,Publishing");
  EXPECT_EQ(column("{a}", "statustimestamp::text"), stamp);
  ASSERT_TRUE(mDb.unpublishBuildsWithInvalidVersion());
  EXPECT_EQ(column("{b}", "status"), "5");
  EXPECT_EQ(column("{c}", "status || ',' || statusinfo"), "30,Invalid build version");
  ASSERT_TRUE(mDb.updateBuildsStatusOfProject("p", kv::proxy::BS_Restoring, kv::proxy::BS_Published, "e"));
  EXPECT_EQ(column("{b}", "status || ',' || errorlog"), "2,e");
  EXPECT_EQ(column("{a}", "status"), "9");
  ASSERT_TRUE(mDb.dropBuildStatus("{a}"));
  EXPECT_EQ(column("{a}", "status"), "");
  EXPECT_TRUE(mDb.updateBuildSourceDescriptor("{b}", ""));
  EXPECT_FALSE(mDb.updateBuildSourceDescriptor("{b}", "src")); // static: no source
}

TEST_F(BuildRegistryTest, CleanExpiredBuildsOnAStaticProxyRunsNothing) {
  open(kv::proxy::PR_Static);
  // There is no credential table here: any statement would fail.
  qzpgtest::LogCapture log;
  EXPECT_TRUE(mDb.cleanExpiredBuilds());
  EXPECT_EQ(log.all(), "");
}

TEST_F(BuildRegistryTest, CleanExpiredBuildsLocally) {
  open(kv::proxy::PR_Verdance);
  const std::uint64_t past = static_cast<std::uint64_t>(qz::qzSystemUtils::GetSecElapsedSinceEpoch() - 60) * 1000;
  const std::uint64_t future = past + 3600 * 1000;
  // Beyond the signed 64-bit column: the farthest expiry it can hold.
  const std::uint64_t never = UINT64_MAX;
  struct Row {
    const char* id;
    kv::proxy::BuildType type;
    const std::uint64_t* expiry; // null: no credential
    const char* after;           // verdtype after the clean, "" when deleted
  };
  const Row rows[] = {
      {"{dl-expired}", kv::proxy::BT_Downloaded, &past, ""},
      {"{dl-valid}", kv::proxy::BT_Downloaded, &future, "1"},
      {"{dl-none}", kv::proxy::BT_Downloaded, nullptr, ""},
      {"{pd-expired}", kv::proxy::BT_ParcelaDownloaded, &past, "2"},
      {"{pd-valid}", kv::proxy::BT_ParcelaDownloaded, &future, "3"},
      {"{parcela}", kv::proxy::BT_Parcela, nullptr, "2"},
      {"{dl-never}", kv::proxy::BT_Downloaded, &never, "1"},
  };
  for (const Row& row : rows) {
    ASSERT_TRUE(mDb.createOrReplaceBuildStatus(row.id, "p", "", row.type));
    if (row.expiry) {
      ASSERT_TRUE(mDb.addCredential(row.id, *row.expiry));
    }
  }
  ASSERT_TRUE(mDb.cleanExpiredBuilds());
  for (const Row& row : rows) EXPECT_EQ(column(row.id, "verdtype"), row.after) << row.id;

  Builds builds;
  ASSERT_TRUE(mDb.getBuildStatus(builds, false, "", kv::proxy::BS_Unknown, "{dl-valid}"));
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_EQ(builds[0].mCredentialExpiration, static_cast<std::int64_t>(future));
  EXPECT_EQ(builds[0].mBuildType, kv::proxy::BT_Downloaded);
  ASSERT_TRUE(mDb.updateCredential("{dl-valid}", future + 1));
  ASSERT_TRUE(mDb.addCredential("{dl-valid}", future + 2)); // replaces
  EXPECT_EQ(ProxySql("SELECT count(*) || ',' || max(exptime) FROM \"ProxyAdministration\".\"BuildCredentials\" "
                     "WHERE dbnameorbuildid='{dl-valid}'"),
            "1," + std::to_string(future + 2));
  ASSERT_TRUE(mDb.updateCredential("{dl-never}", never));
  ASSERT_TRUE(mDb.cleanExpiredBuilds());
  EXPECT_EQ(column("{dl-never}", "verdtype"), "1");
  EXPECT_EQ(ProxySql("SELECT exptime FROM \"ProxyAdministration\".\"BuildCredentials\" WHERE "
                     "dbnameorbuildid='{dl-never}'"),
            std::to_string(INT64_MAX));
  ASSERT_TRUE(mDb.removeCredential("{dl-valid}"));
  ASSERT_TRUE(mDb.getBuildStatus(builds, false, "", kv::proxy::BS_Unknown, "{dl-valid}"));
  EXPECT_EQ(builds.at(0).mCredentialExpiration, 0);
  // The credential goes with its build row.
  ASSERT_TRUE(mDb.dropBuildStatus("{pd-valid}"));
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"BuildCredentials\" WHERE "
                     "dbnameorbuildid='{pd-valid}'"),
            "0");
}

} // namespace
