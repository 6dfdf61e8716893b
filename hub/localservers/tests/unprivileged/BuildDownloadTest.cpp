// The download of a build from a proxy through the local VAZ manager, on a
// real local cluster and the proxy's stand-in (tools/testproxy, started by
// the ctest fixture LumerisHubProxy): the build files it asks for, the
// already-installed builds, refused ids, cut or failing answers and a
// cancel, none of which leaves a build record.

#include "VerdanceBuildFixture.h"

#include "PgTestCluster.h"
#include "ProxyStandIn.h"
#include "QzLogCapture.h"
#include "SessionFixture.h"

#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <JsonKit/Json2Variant.h>
#include <PgRecordStore/DocStoreUploader.h>
#include <HttpKit/HttpKitInit.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

using verdancetest::End;
namespace fs = std::filesystem;

constexpr const char* kToken = "download-token";
constexpr const char* kProxyPassword = "proxy-pass-7f3e";
constexpr const char* kBuild = "{5b0c9d7e-1f2a-4b3c-8d4e-5f6a7b8c9d0e}";

class BuildDownloadTest : public verdancetest::VerdanceBuildStoreTest {
protected:
  void SetUp() override {
    VerdanceBuildStoreTest::SetUp();
    ASSERT_NE(proxystandin::port(true), 0) << "no proxy stand-in";
    mToken.setValue(kToken);
    configure("");
    initializeOrFail();
  }

  /// This test's space on the proxy; `extra` is JSON members added to its
  /// configuration.
  void configure(const std::string& extra) {
    proxystandin::configure(tag(), "{\"root\":\"" + mRoot + "\",\"token\":\"" + kToken + "\"" + extra + "}");
  }
  /// The paths the proxy served this test, oldest first, without the tag.
  static std::vector<std::string> requestedPaths() {
    const std::string prefix = "/t/" + tag() + "/";
    std::vector<std::string> paths = proxystandin::requests(tag());
    for (std::string& path : paths)
      if (path.rfind(prefix, 0) == 0) path = path.substr(prefix.size());
    return paths;
  }
  void serveBuildFile(const std::string& name, const std::string& bytes) {
    const std::string folder = mRoot + "/builddata/" + kBuild;
    fs::create_directories(folder);
    std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }
  void serveFixedFiles() {
    serveBuildFile("data.pg", "not a dump");
    serveBuildFile("ld.ofgeom", "low definition");
    serveBuildFile("DynamicLowDef.bin.compressed", "dynamic");
  }

  /// The source of the test's space, over HTTPS.
  kv::VerdanceProxy::DownloadSource source(const std::string& build = kBuild) const {
    kv::VerdanceProxy::DownloadSource proxy;
    proxy.mPgPort = 1;
    proxy.mHttpPort = 0x70000u | static_cast<std::uint32_t>(proxystandin::port(true)); // only the low 16 bits count
    proxy.mDatabaseName = build;
    proxy.mHost = "127.0.0.1";
    proxy.mPath = {"t", tag()};
    return proxy;
  }
  End download(const std::string& build = kBuild) {
    return ended(manager().downloadBuild("login", kProxyPassword, source(build), 4102444800000));
  }
  /// Neither the proxy's password nor its access token reaches a log line,
  /// debug lines included.
  static void expectNoSecretIn(const qztest::LogCapture& log) {
    for (const qztest::CapturedLine& line : log.lines()) {
      EXPECT_EQ(line.message.find(kProxyPassword), std::string::npos) << line.message;
      EXPECT_EQ(line.message.find(kToken), std::string::npos) << line.message;
    }
  }

  static std::string recordOf(const std::string& id) {
    return sql("SELECT verdtype::text FROM \"ProxyAdministration\".\"Builds\" WHERE dbnameorbuildid = '" + id + "'");
  }
  static std::string credentialsOf(const std::string& id) {
    return sql("SELECT string_agg(exptime::text, ',') FROM \"ProxyAdministration\".\"BuildCredentials\" "
               "WHERE dbnameorbuildid = '" + id + "'");
  }
  std::string buildFolder() const { return workingFolder() + "/" + kBuild; }

  static std::string tag() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
  }

  const std::string mRoot = dataFolder() + "/../proxyroot";
};

TEST_F(BuildDownloadTest, FixedFilesThenOneFilePerVisibilitySet) {
  serveFixedFiles();
  serveBuildFile("visiblers_3.vis.compressed", "three");
  serveBuildFile("visiblers_12.vis.compressed", "twelve");
  const std::string build = std::string("builddata/") + kBuild + "/";
  const struct {
    const char* mSets;
    std::vector<std::string> mFiles;
  } cases[] = {
      {"[12,3]",
       {"data.pg", "ld.ofgeom", "DynamicLowDef.bin.compressed", "visiblers_3.vis.compressed",
        "visiblers_12.vis.compressed"}},
      // An empty list is a build without visibility sets.
      {"[]", {"data.pg", "ld.ofgeom", "DynamicLowDef.bin.compressed"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mSets);
    configure(std::string(",\"visiblers\":") + row.mSets);
    // A stale file of an earlier attempt goes first.
    fs::create_directories(buildFolder());
    std::ofstream(buildFolder() + "/stale") << "x";
    const qztest::LogCapture log;
    const End end = download();
    expectNoSecretIn(log);
    EXPECT_EQ(end.mOperation, kv::VerdanceProxy::DownloadBuild);
    // The stand-in's data.pg is no dump: the restore, the step after the
    // files, fails.
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, "postgres restoration failed");
    std::vector<std::string> expected{"client/getvisiblersetlist.cgi"};
    for (const std::string& file : row.mFiles) expected.push_back(build + file);
    EXPECT_EQ(requestedPaths(), expected);
    std::set<std::string> stored;
    for (const auto& entry : fs::directory_iterator(buildFolder())) stored.insert(entry.path().filename().string());
    EXPECT_EQ(stored, std::set<std::string>(row.mFiles.begin(), row.mFiles.end()));
    EXPECT_EQ(recordOf(kBuild), "");
  }
  std::ifstream kept(buildFolder() + "/ld.ofgeom");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "low definition");
}

TEST_F(BuildDownloadTest, InstalledBuildsOnlyGetTheCredential) {
  const struct {
    int mType;
    bool mSuccess;
    const char* mMessage;
    const char* mTypeAfter;
  } cases[] = {
      {2, true, "", "3"}, // installed from a package: now downloaded too
      {1, true, "", "1"},
      {3, true, "", "3"},
      {0, false, "unknown error", "0"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mType);
    const std::string id = "{installed-" + std::to_string(row.mType) + "}";
    ASSERT_NE(sql("INSERT INTO \"ProxyAdministration\".\"Builds\" (dbnameorbuildid, projectid, sourcedescriptor, "
                  "verdtype) VALUES ('" + id + "', 'p1', '', " + std::to_string(row.mType) + ")"),
              "ERROR");
    const End end = download(id);
    EXPECT_EQ(end.mSuccess, row.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
    EXPECT_EQ(recordOf(id), row.mTypeAfter);
    EXPECT_EQ(credentialsOf(id), row.mSuccess ? "4102444800000" : "");
  }
  EXPECT_TRUE(requestedPaths().empty());
  EXPECT_FALSE(fs::exists(workingFolder() + "/{installed-2}"));
}

TEST_F(BuildDownloadTest, IdsReachingOutsideTheStoreAreRefused) {
  std::ofstream(dataFolder() + "/keep") << "kept";
  for (const char* id : {"", ".", "..", "../..", "../builds", "a/b", "a\\b", "a\nb"}) {
    SCOPED_TRACE(id);
    const End end = download(id);
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, "Invalid build id");
  }
  EXPECT_TRUE(requestedPaths().empty());
  EXPECT_TRUE(fs::exists(dataFolder() + "/keep"));
  EXPECT_TRUE(fs::exists(workingFolder()));
  EXPECT_EQ(sql("SELECT count(*) FROM \"ProxyAdministration\".\"Builds\""), "0");
}

TEST_F(BuildDownloadTest, CutOrFailingAnswersFailCleanly) {
  serveFixedFiles();
  const struct {
    const char* mFault;
    const char* mMessage;
  } cases[] = {
      {"{\"match\":\"getvisiblersetlist\",\"kind\":\"truncate\",\"bytes\":10}", "Fail to retrieve visibler list"},
      {"{\"match\":\"getvisiblersetlist\",\"kind\":\"drop\"}", "Fail to retrieve visibler list"},
      {"{\"match\":\"getvisiblersetlist\",\"kind\":\"status\",\"code\":500,\"body\":\"no\"}",
       "Fail to retrieve visibler list"},
      {"{\"match\":\"ld.ofgeom\",\"kind\":\"truncate\",\"bytes\":4}", "Fail to retrieve build files"},
      {"{\"match\":\"data.pg\",\"kind\":\"drop\"}", "Fail to retrieve build files"},
      {"{\"match\":\"DynamicLowDef\",\"kind\":\"status\",\"code\":404,\"body\":\"none\"}",
       "Fail to retrieve build files"},
      {"{\"match\":\"visiblers_4\",\"kind\":\"empty\"}", "Fail to retrieve build files"},
  };
  serveBuildFile("visiblers_4.vis.compressed", "four");
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mFault);
    configure(std::string(",\"visiblers\":[4],\"faults\":[") + row.mFault + "]");
    const End end = download();
    EXPECT_FALSE(end.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
    EXPECT_EQ(recordOf(kBuild), "");
    // A file cut short is not kept as if it were whole.
    EXPECT_FALSE(fs::exists(buildFolder() + "/ld.ofgeom") && fs::file_size(buildFolder() + "/ld.ofgeom") != 14);
  }
  // A missing file is a failure too.
  configure(",\"visiblers\":[5]");
  const End end = download();
  EXPECT_EQ(end.mMessage, "Fail to retrieve build files");
}

TEST_F(BuildDownloadTest, EveryCutOfTheListAndOfAFileFails) {
  serveFixedFiles();
  const std::size_t listSize = std::string("{\"visiblersetlist\": [4]}").size();
  for (std::size_t cut = 0; cut < listSize; ++cut) {
    configure(",\"visiblers\":[4],\"faults\":[{\"match\":\"getvisiblersetlist\",\"kind\":\"truncate\",\"bytes\":" +
              std::to_string(cut) + "}]");
    EXPECT_EQ(download().mMessage, "Fail to retrieve visibler list") << "list cut at " << cut;
  }
  for (std::size_t cut = 0; cut < std::string("not a dump").size(); ++cut) {
    configure(",\"visiblers\":[],\"faults\":[{\"match\":\"data.pg\",\"kind\":\"truncate\",\"bytes\":" +
              std::to_string(cut) + "}]");
    EXPECT_EQ(download().mMessage, "Fail to retrieve build files") << "data.pg cut at " << cut;
    EXPECT_FALSE(fs::exists(buildFolder() + "/data.pg")) << "data.pg cut at " << cut;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM \"ProxyAdministration\".\"Builds\""), "0");
}

TEST_F(BuildDownloadTest, FullDiskFailsTheDownload) {
  // A file size limit makes the writes past it fail as on a full disk
  // (EFBIG in place of the signal).
  serveFixedFiles();
  serveBuildFile("visiblers_4.vis.compressed", std::string(4096, 'v'));
  configure(",\"visiblers\":[4]");
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit limit{}, saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  limit = saved;
  limit.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  const End end = download();
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Fail to retrieve build files");
  EXPECT_FALSE(fs::exists(buildFolder() + "/visiblers_4.vis.compressed"));
  EXPECT_EQ(recordOf(kBuild), "");
}

TEST_F(BuildDownloadTest, CancelDuringTheFilesEndsWithoutABuild) {
  serveFixedFiles();
  configure(",\"visiblers\":[],\"faults\":[{\"match\":\"data.pg\",\"kind\":\"drip\",\"chunk\":1,\"delay_ms\":200}]");
  ASSERT_TRUE(manager().downloadBuild("login", "password", source(), 4102444800000));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  manager().cancel();
  const std::optional<End> end = mSignals.waitEnd(2, std::chrono::seconds(20));
  ASSERT_TRUE(end);
  EXPECT_FALSE(end->mSuccess);
  EXPECT_EQ(end->mMessage, "cancelled by user");
  EXPECT_EQ(recordOf(kBuild), "");
  EXPECT_FALSE(fs::exists(buildFolder() + "/data.pg"));
}

} // namespace

namespace {

/// The proxy's side of a download on the TLS cluster of the test run (its
/// server certificate for "localhost" signed by the run's test CA): the
/// build database, served dumped as the proxy's "data.pg".
class RemoteBuildDownloadTest : public BuildDownloadTest {
protected:
  RemoteBuildDownloadTest() { mElasticPort = std::to_string(sSearch->port()); }

  static void SetUpTestSuite() {
    BuildDownloadTest::SetUpTestSuite();
    sSearch = new verdancetest::SearchStandIn();
  }
  static void TearDownTestSuite() {
    delete sSearch;
    sSearch = nullptr;
    BuildDownloadTest::TearDownTestSuite();
  }
  void SetUp() override {
    ASSERT_TRUE(sSearch->listens()) << "the search stand-in did not start";
    BuildDownloadTest::SetUp();
    ASSERT_NE(qzpgtest::Cluster().mPort, 0u);
    mExempt = qz::GetSSLVerificationExemptHost();
    // The file server is reached by the certificate's name as well.
    qz::SetSSLVerificationExemptHost("localhost");
  }
  void TearDown() override {
    qz::SetSSLVerificationExemptHost(mExempt);
    unsetenv("PGSSLROOTCERT");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(kBuild));
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(storeName()));
    BuildDownloadTest::TearDown();
  }

  /// The proxy's build database with `buildVersion` (and `mirror` as its
  /// source-model mirror version when given), and its dump served.
  void serveBuild(const std::string& buildVersion, const std::string& mirror = std::string()) {
    const qz::pg::qzPostgreConnectionParameters remote = qzpgtest::Params(kBuild);
    qz::pg::qzPostgreConnection::DropPgDb(remote);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(remote));
    {
      qz::pg::qzPostgreConnection session(remote);
      ASSERT_TRUE(session.open());
      qz::pg::qzPostgreSynchronousGenericQuery query(session);
      ASSERT_TRUE(query.execSynchronous(std::string(qzbuildtest::SessionBuildSchema()) +
                                        "UPDATE \"ZeRirAro\".\"BuildProperties\" SET jsondata = '{\"buildid\": \"" +
                                        kBuild + "\", \"projectid\": \"p1\", \"buildversion\": \"" + buildVersion +
                                        (mirror.empty() ? "" : "\", \"sourcemodelmirrorversion\": \"" + mirror) +
                                        "\"}';"
                                        // No source model: the geometry step has nothing to fetch.
                                        "CREATE TABLE \"ZeRirAro\".\"SourceModels\" (source_model_build_id int4, "
                                        "source_model_id int4, icount int4, vcount int4, highdef_version int4);"))
          << query.getLastErrorMsg();
    }
    kv::deployment::ServersSwissKnife knife(nullptr);
    ASSERT_TRUE(knife.createPgDump(remote, mRoot + "/builddata/" + kBuild));
    serveBuildFile("ld.ofgeom", "low definition");
    serveBuildFile("DynamicLowDef.bin.compressed", "dynamic");
    configure(",\"visiblers\":[]");
  }
  End downloadFromCluster() {
    kv::VerdanceProxy::DownloadSource proxy = source();
    proxy.mHost = "localhost";
    proxy.mPgPort = qzpgtest::Cluster().mPort;
    return ended(manager().downloadBuild(qzpgtest::Cluster().mUser, kProxyPassword, proxy, 4102444800000));
  }

  static std::string storeName() {
    return kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName("p1");
  }
  /// The project's metadata store on the proxy's cluster, holding `documents`
  /// (JSON texts).
  static void serveStore(const std::vector<std::string>& documents) {
    const qz::pg::qzPostgreConnectionParameters store = qzpgtest::Params(storeName());
    qz::pg::qzPostgreConnection::DropPgDb(store);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(store));
    qz::pg::qzPostgreConnection session(store);
    ASSERT_TRUE(session.open());
    qz::pg::qzPostgreSynchronousGenericQuery query(session);
    ASSERT_TRUE(query.execSynchronous("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN "
                                      "duplicate_object THEN NULL; END $$"))
        << query.getLastErrorMsg();
    for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
      std::string text;
      ASSERT_TRUE(qz::rc::GetResource(name, text)) << name;
      ASSERT_TRUE(query.execSynchronous(text)) << name << ": " << query.getLastErrorMsg();
    }
    qz::pg::qzPostgreConnectionPool pool{"ProxyStore"};
    bool failed = false;
    kv::server::DocStoreUploader uploader(failed, pool, store, &kv::proxy::DocTypeFromName, {}, false, "test", 1000,
                                          1ull << 30);
    for (const std::string& json : documents) {
      qz::qzVariant::qzVariantMapImpl document;
      ASSERT_TRUE(qz::json::Json2Variant::Convert(json.data(), json.size(), document)) << json;
      uploader.addDocument(document);
    }
    uploader.uploadDocuments(true);
    ASSERT_FALSE(failed);
  }
  static std::string localStoreDocuments() { return sql("SELECT count(*) FROM \"DocStore\".\"Documents\"", storeName()); }

  std::string mExempt;
  static verdancetest::SearchStandIn* sSearch;
};

verdancetest::SearchStandIn* RemoteBuildDownloadTest::sSearch = nullptr;

TEST_F(RemoteBuildDownloadTest, TheProxyDatabaseIsCheckedAfterTheRestore) {
  serveBuild("8.1");
  const struct {
    std::string mRoots;
    const char* mMessage;
  } cases[] = {
      // The server's certificate is checked against the given roots.
      {qzpgtest::Cluster().mOtherCaFile, "postgres database is not valid"},
      {qzpgtest::Cluster().mCaFile, "version mismatch"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mRoots);
    setenv("PGSSLROOTCERT", row.mRoots.c_str(), 1);
    const qztest::LogCapture log;
    const End fromCluster = downloadFromCluster();
    expectNoSecretIn(log);
    EXPECT_FALSE(fromCluster.mSuccess);
    EXPECT_EQ(fromCluster.mMessage, row.mMessage);
    // The restore ran: the local build database is there, without a record.
    EXPECT_EQ(sql("SELECT count(*) FROM pg_database WHERE datname = '" + std::string(kBuild) + "'", "postgres"), "1");
    EXPECT_EQ(recordOf(kBuild), "");
  }
  // The right version goes on through the geometry pool and the project's
  // document store to the documents, which this small build lacks: the
  // replication fails, still without a record.
  serveBuild("8.0");
  const End end = downloadFromCluster();
  EXPECT_FALSE(end.mSuccess);
  EXPECT_EQ(end.mMessage, "Fail to restore metadata");
  EXPECT_EQ(recordOf(kBuild), "");
  // The pool was made where a viewer looks from the build's folder (the
  // build has no mirror version: the properties' default).
  EXPECT_TRUE(fs::is_directory(buildFolder() + "/../../sourcemodels/p1-0~" + std::string(32, '0') + "/data"));

  // A mirror version that is no plain folder name would put the pool
  // elsewhere: refused with its own message, before any pool is made.
  fs::remove_all(dataFolder() + "/sourcemodels");
  serveBuild("8.0", "../up");
  const End outside = downloadFromCluster();
  EXPECT_FALSE(outside.mSuccess);
  EXPECT_EQ(outside.mMessage, "Invalid source model mirror version");
  EXPECT_FALSE(fs::exists(dataFolder() + "/sourcemodels"));
}

// The whole download: the build restored from the proxy's dump, its
// documents replicated from the proxy's store, indexed and the build
// published as a downloaded one with its credential; and a cancel while the
// index waits for a document whose indexed version is older than the
// build's, or while an index already in sync is checked, which publishes
// nothing and leaves what it made to the full clean-up.
TEST_F(RemoteBuildDownloadTest, DownloadRunsToPublicationOrIsCancelledDuringTheIndexWait) {
  setenv("PGSSLROOTCERT", qzpgtest::Cluster().mCaFile.c_str(), 1);
  std::atomic<int> cancelAt{101};
  std::atomic<int> settleMs{0};
  QObject::connect(&manager(), &kv::VerdanceProxy::proxyProgressChanged, &manager(), [&](int percent) {
    if (percent < cancelAt) return;
    // On the manager's thread: the river goes on meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs.load()));
    mManager->cancel();
  }, Qt::DirectConnection);
  const struct {
    long long mPartTimeStamp; // the build lists part10 at 10
    int mCancelAt;
    int mSettleMs; // before the cancel, for the river to index everything
    bool mSuccess;
    const char* mMessage;
    const char* mRecord;
    const char* mCredentials;
  } cases[] = {
      // 44 %: the documents are in the local store and the river runs.
      {5, 44, 0, false, "cancelled by user", "", ""},
      // The index already in sync at the first check and the river done
      // (nothing after the wait looks again): the cancel still wins.
      {10, 44, 3000, false, "cancelled by user", "", ""},
      {10, 101, 0, true, "", "1 5", "4102444800000"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.mPartTimeStamp);
    serveBuild("8.0");
    // The restorable dump of the build, with all its document lists in one
    // relation as the replication reads them.
    dumpBuild(kBuild, "8.0", {}, mRoot + "/builddata/" + kBuild,
              "CREATE VIEW \"Metadata\".\"JsonDocuments\" AS SELECT docname, doctypeid, ts FROM "
              "\"Metadata\".\"JsonExistingMetadataDocuments\" UNION ALL SELECT docname, doctypeid, ts FROM "
              "\"Metadata\".\"JsonAttachedDocuments\" UNION ALL SELECT docname, doctypeid, ts FROM "
              "\"Metadata\".\"JsonProjectDocuments\";");
    serveStore({"{\"id\":\"prj\",\"type\":\"projectdocument\",\"ts\":1}",
                "{\"id\":\"part10\",\"type\":\"partmetadata\",\"ts\":" + std::to_string(row.mPartTimeStamp) + "}",
                "{\"id\":\"inst41\",\"type\":\"instancemetadata\",\"ts\":41}"});
    cancelAt = row.mCancelAt;
    settleMs = row.mSettleMs;
    const End end = downloadFromCluster();
    EXPECT_EQ(end.mSuccess, row.mSuccess);
    EXPECT_EQ(end.mMessage, row.mMessage);
    EXPECT_EQ(sql("SELECT verdtype::text || ' ' || status::text FROM \"ProxyAdministration\".\"Builds\" WHERE "
                  "dbnameorbuildid = '" + std::string(kBuild) + "'"),
              row.mRecord);
    EXPECT_EQ(credentialsOf(kBuild), row.mCredentials);
    if (row.mSuccess) {
      EXPECT_EQ(localStoreDocuments(), "2");
      // Published with the properties that the downloaded build holds.
      EXPECT_EQ(sql("SELECT statusinfo || ' ' || (buildproperties->>'buildid') || ' ' || "
                    "(buildproperties->>'projectid') FROM \"ProxyAdministration\".\"Builds\""),
                "Published " + std::string(kBuild) + " p1");
    }
    for (const char* file : {"data.pg", "ld.ofgeom", "DynamicLowDef.bin.compressed"})
      EXPECT_TRUE(fs::exists(buildFolder() + "/" + file)) << file;
    if (row.mSuccess) {
      const End removed = ended(manager().removeBuild(kBuild));
      EXPECT_TRUE(removed.mSuccess) << removed.mMessage;
    }
    // The full clean-up takes back what a cancelled download made, and the
    // project's local store once it has no build.
    const End cleaned = ended(manager().cleanUp());
    EXPECT_TRUE(cleaned.mSuccess) << cleaned.mMessage;
    EXPECT_EQ(sql("SELECT count(*) FROM pg_database WHERE datname IN ('" + std::string(kBuild) + "', '" +
                      storeName() + "')",
                  "postgres"),
              "0");
    EXPECT_FALSE(fs::exists(buildFolder()));
  }
}

} // namespace
