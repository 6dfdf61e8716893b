#pragma once

// The local store the local VAZ manager works on, for its tests: one local
// cluster (real PostgreSQL 15 programs, run from the private tree of
// tools/pgtestcluster.sh that also offers the server extension stand-ins a
// build's restore creates) per test suite in a scratch folder,
// a fresh proxy administration database for each test with the settings
// the servers thread writes, the working folder, and a recorder of the
// manager's three signals.

#include "LocalServersTestSupport.h"

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/ServersSwissKnife.h>
#include <HttpKit/HttpConnectionPool.h>
#include <LumerisHubTray/LocalPostgresCluster.h>
#include <LumerisHubTray/VerdanceProxy.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace verdancetest {

/// One endProcessing.
struct End {
  int mOperation = -1;
  bool mSuccess = false;
  std::string mMessage;
};

/// Records the manager's signals through direct connections, whatever
/// thread emits them. Attach it before the first request; destroy the
/// manager first.
class ManagerSignals {
public:
  void attach(kv::VerdanceProxy& manager) {
    QObject::connect(&manager, &kv::VerdanceProxy::startProcessing, &manager, [this](int operation) {
      std::lock_guard<std::mutex> lock(mMutex);
      mStarts.push_back(operation);
    }, Qt::DirectConnection);
    QObject::connect(&manager, &kv::VerdanceProxy::proxyProgressChanged, &manager, [this](int percent) {
      std::lock_guard<std::mutex> lock(mMutex);
      mProgress.push_back(percent);
    }, Qt::DirectConnection);
    QObject::connect(&manager, &kv::VerdanceProxy::endProcessing, &manager,
                     [this](int operation, bool success, const QString& message) {
                       std::lock_guard<std::mutex> lock(mMutex);
                       mEnds.push_back({operation, success, message.toStdString()});
                       mChanged.notify_all();
                     },
                     Qt::DirectConnection);
  }
  /// The `count`-th endProcessing (from 1), waited for up to `bound`.
  std::optional<End> waitEnd(std::size_t count, std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mChanged.wait_for(lock, bound, [&] { return mEnds.size() >= count; })) return std::nullopt;
    return mEnds[count - 1];
  }
  std::vector<int> starts() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mStarts;
  }
  std::vector<int> progress() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mProgress;
  }
  std::size_t endCount() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mEnds.size();
  }

private:
  mutable std::mutex mMutex;
  std::condition_variable mChanged;
  std::vector<int> mStarts;
  std::vector<int> mProgress;
  std::vector<End> mEnds;
};

/// The suite's cluster and each test's administration database and manager.
class VerdanceStoreTest : public testing::Test {
protected:
  static constexpr const char* kRole = "hubadmin";
  static constexpr const char* kPassword = "0123456789abcdef0123456789abcdef";

  static void SetUpTestSuite() {
    // The administration database's scripts are resources of the proxy core.
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    kv::proxy::initializeDaemonRelayCoreLibrary();
    sScratch = new localserverstest::ScratchFolder();
    const std::string programs = ExtensionTree(sScratch->root() + "/pgtree");
    if (!programs.empty()) {
      std::filesystem::create_directory_symlink(std::filesystem::path(programs).parent_path(),
                                                sScratch->serverPath() + "/postgresql-15");
    }
    sCluster = new kv::LocalPostgresCluster(kv::LocalServerHooks{});
    sCluster->setSettings(
        {sScratch->databasePath(), sScratch->serverPath(), localserverstest::FreePort(), kRole, kPassword});
    sStarted = sCluster->ensurePgCluster();
  }
  static void TearDownTestSuite() {
    if (sStarted) sCluster->stopPg(false);
    delete sCluster;
    delete sScratch;
    sCluster = nullptr;
    sScratch = nullptr;
    kv::proxy::terminateDaemonRelayCoreLibrary();
    qz::terminateQzSystem();
  }

  void SetUp() override {
    ASSERT_TRUE(sStarted) << "the local cluster did not start";
    std::filesystem::create_directories(workingFolder());
    ASSERT_TRUE(makeAdministrationDb({{"workingfolder", dataFolder()}, {"elasticport", mElasticPort}}));
  }
  void TearDown() override {
    mManager.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dataFolder(), ignored);
  }

  /// The program folder of a server tree made in `folder`; empty (with a
  /// failure) when the script fails.
  static std::string ExtensionTree(const std::string& folder) {
    const std::string command = std::string("bash '") + QZ_PG_TEST_CLUSTER_SCRIPT + "' ext-tree '" + folder + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[512];
      while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
      if (::pclose(pipe) != 0) out.clear();
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    EXPECT_FALSE(out.empty()) << command << " failed";
    return out;
  }

  /// The cluster, database `database` (empty: the server's default).
  static qz::pg::qzPostgreConnectionParameters connection(const std::string& database = std::string()) {
    qz::pg::qzPostgreConnectionParameters parameters = sCluster->checkParameters();
    parameters.mDbName = database;
    return parameters;
  }
  /// "workingfolder" of the settings; the builds are in its "builds".
  static std::string dataFolder() { return sScratch->root() + "/3dData"; }
  static std::string workingFolder() { return dataFolder() + "/builds"; }

  /// A new "LumerisProxy" for the local VAZ manager with these settings.
  static bool makeAdministrationDb(const std::map<std::string, std::string>& settings) {
    qz::pg::qzPostgreConnection::DropPgDb(connection("LumerisProxy"));
    kv::deployment::ServersSwissKnife knife(nullptr);
    return knife.createProxyAdministrationDb(connection(), false, true, true, settings);
  }
  /// The first value of the statement's answer; "ERROR" when it fails.
  static std::string sql(const std::string& statement, const std::string& database = "LumerisProxy") {
    qz::pg::qzPostgreConnection session(connection(database));
    if (!session.open()) return "ERROR";
    qz::pg::qzPostgreSynchronousBinaryQuery query(session);
    if (!query.execSynchronous(statement)) return "ERROR";
    const qz::pg::qzPostgreResult& result = query.getResult();
    if (result.getRowCount() <= 0 || result.getColumnCount() <= 0) return std::string();
    return result.getValueAsText(0, 0);
  }

  /// A manager on the cluster, its signals recorded.
  kv::VerdanceProxy& manager() {
    if (!mManager) {
      qz::pg::qzPostgreConnectionParameters local = connection();
      local.mConnectTimeoutSec = mConnectTimeoutSec;
      mManager = std::make_unique<kv::VerdanceProxy>(mToken, local, &mHttpPool, false);
      mSignals.attach(*mManager);
    }
    return *mManager;
  }
  /// Initialize run to its end: its result.
  std::optional<End> initializeManager() {
    const std::size_t before = mSignals.endCount();
    if (!manager().initialize()) return std::nullopt;
    return mSignals.waitEnd(before + 1);
  }

  static localserverstest::ScratchFolder* sScratch;
  static kv::LocalPostgresCluster* sCluster;
  static bool sStarted;

  /// "elasticport" of the settings, read by SetUp: nothing answers on 9.
  std::string mElasticPort = "9";
  /// The manager's connect time-out, read when manager() makes it.
  std::uint32_t mConnectTimeoutSec = 30;
  qz::qzMultithreadTemplateHolder<std::string> mToken;
  qz::http::HttpConnectionPool mHttpPool;
  ManagerSignals mSignals; // before the manager: it outlives the manager's thread
  std::unique_ptr<kv::VerdanceProxy> mManager;
};

inline localserverstest::ScratchFolder* VerdanceStoreTest::sScratch = nullptr;
inline kv::LocalPostgresCluster* VerdanceStoreTest::sCluster = nullptr;
inline bool VerdanceStoreTest::sStarted = false;

} // namespace verdancetest
