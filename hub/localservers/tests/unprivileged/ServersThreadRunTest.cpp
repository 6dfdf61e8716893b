// The servers thread running the real cluster (PostgreSQL 15's programs)
// and the stand-in node (the fake java): full starts, the periodic check,
// slow and cancelled starts, the database preparation, and commands from
// many threads at once. initdb refuses root, so this program runs as the
// server user when the tests run as root.
#include "../ServersSignalLog.h"
#include "LocalServersTestSupport.h"
#include "LocalSuperuser.h"

#include <LumerisHubTray/ServersThread.h>

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <HttpKit/HttpKitInit.h>
#include <MigrationEngine/MigrationEngineInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzSystemInit.h>

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <vector>

#include <cstdlib>

namespace {

using kv::ServersThread;
using localserverstest::FreePort;
using localserverstest::ReadFile;
using localserverstest::WriteFile;
using servertest::SignalLog;
namespace fs = std::filesystem;

const QString kNoText;
const QString kPgFailed = QStringLiteral("Could not start postgres server");

class ServersThreadRunTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
    kv::migration::initializeMigrationEngine();
    kv::proxy::initializeDaemonRelayCoreLibrary();
  }
  static void TearDownTestSuite() {
    kv::migration::terminateMigrationEngine();
    kv::proxy::terminateDaemonRelayCoreLibrary();
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }

  // A server folder of real programs: PostgreSQL 15's initdb, and a pg_ctl
  // that logs its arguments and, while the file "slow" exists, waits
  // seconds before a start; the fake java as the node's runtime.
  void SetUp() override {
    ::setenv("QZ_ES_STANDIN_RUNNER", QZ_ES_STANDIN_RUNNER, 1);
    mRoot = mScratch.root();
    ::setenv("QZ_FAKE_JAVA_PID", (mRoot + "/java.pid").c_str(), 1);
    const std::string bin = mRoot + "/server/postgresql-15/bin";
    fs::create_directories(bin);
    fs::create_symlink("/usr/lib/postgresql/15/bin/initdb", bin + "/initdb");
    WriteFile(bin + "/pg_ctl",
              "#!/bin/sh\n"
              "echo \"$*\" >> '" + mRoot + "/pg_ctl.log'\n"
              "if [ \"$1\" = start ] && [ -e '" + mRoot + "/slow' ]; then sleep \"$(cat '" + mRoot +
                  "/slow')\"; fi\n"
              "exec /usr/lib/postgresql/15/bin/pg_ctl \"$@\"\n",
              0700);
    fs::create_directories(mRoot + "/server/jdk1.8.0_222/bin");
    fs::create_directories(mRoot + "/server/elasticsearch-6.8.23/bin");
    fs::copy_file(QZ_FAKE_JAVA, mRoot + "/server/jdk1.8.0_222/bin/java");
    fs::permissions(mRoot + "/server/jdk1.8.0_222/bin/java", fs::perms::owner_all);
    fs::create_directories(mRoot + "/manager");
    mPgPort = FreePort();
    mElasticPort = FreePort();
    writeSettings(mRoot + "/3dData");
  }

  // A cluster a failed test left running is ended by the scratch folder.
  void TearDown() override { ::unsetenv("QZ_FAKE_JAVA_PID"); }

  void writeSettings(const std::string& dataFolder3d) {
    QSettings hub(hubSettings(), QSettings::IniFormat);
    hub.setValue(QStringLiteral("localserver/databasePath"), QString::fromStdString(mRoot + "/databases"));
    hub.setValue(QStringLiteral("localserver/3dData"), QString::fromStdString(dataFolder3d));
    hub.setValue(QStringLiteral("localserver/elasticStartTimeoutSec"), 30);
    QSettings local(managerSettings(), QSettings::IniFormat);
    local.setValue(QStringLiteral("localserver/pgport"), mPgPort);
    local.setValue(QStringLiteral("localserver/elasticport"), mElasticPort);
    local.setValue(QStringLiteral("localserver/version"), QStringLiteral("6.0.0"));
    local.setValue(QStringLiteral("localserver/serverPath"), QString::fromStdString(mRoot + "/server"));
  }

  QString managerSettings() const { return QString::fromStdString(mRoot + "/manager/Settings.ini"); }
  QString hubSettings() const { return QString::fromStdString(mRoot + "/hub.ini"); }

  /// A thread of this test's settings, recorded by `log`, started.
  std::unique_ptr<ServersThread> startedThread(SignalLog& log) {
    auto thread = std::make_unique<ServersThread>(managerSettings(), hubSettings());
    log.attach(*thread);
    thread->startThread();
    return thread;
  }

  qz::pg::qzPostgreConnectionParameters superuserParameters(const std::string& db) const {
    kv::LocalSuperuser credential;
    std::string error;
    EXPECT_TRUE(kv::LocalSuperuser::Load(mRoot + "/manager", credential, error)) << error;
    qz::pg::qzPostgreConnectionParameters parameters;
    parameters.mDbName = db;
    parameters.mUser = credential.getRole();
    parameters.mPassword = credential.getPassword();
    parameters.mPort = mPgPort;
    parameters.mConnectTimeoutSec = 10;
    return parameters;
  }

  /// The values of the proxy administration database's settings table, as
  /// "key=value" lines in key order; empty when it cannot be read.
  std::string proxySettings() const {
    qz::pg::qzPostgreConnection connection(superuserParameters("LumerisProxy"));
    if (!connection.open()) return std::string();
    qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
    std::string lines;
    if (query.execSynchronous("SELECT propname || '=' || propvalue FROM \"ProxyAdministration\".\"Settings\" "
                              "ORDER BY propname")) {
      for (int row = 0; row < query.getResult().getRowCount(); ++row)
        lines += query.getResult().getValueAsText(row, 0) + "\n";
    }
    connection.close();
    return lines;
  }

  localserverstest::ScratchFolder mScratch;
  std::string mRoot;
  unsigned mPgPort = 0;
  unsigned mElasticPort = 0;
};

// First start on an empty folder: Stopping, Stopped, Starting, Running; the
// administration database made for first run with the two options; a
// second start of the same thread runs the "up to date" road (no first-run
// text); both servers killed while running: the check reports both joined
// within a few seconds.
TEST_F(ServersThreadRunTest, FirstStartSecondStartAndBothDead) {
  SignalLog log;
  auto thread = startedThread(log);
  thread->requestStart();
  ASSERT_TRUE(log.waitForStatusCount(4));
  EXPECT_EQ(log.statuses(), (std::vector<std::pair<int, QString>>{{ServersThread::SS_Stopping, kNoText},
                                                                   {ServersThread::SS_Stopped, kNoText},
                                                                   {ServersThread::SS_Starting, kNoText},
                                                                   {ServersThread::SS_Running, kNoText}}));
  std::size_t firstRun = 0;
  for (const auto& entry : log.entries())
    firstRun += entry.mSignal == "information" && entry.mText == QStringLiteral("Preparing databases for first run");
  EXPECT_EQ(firstRun, 1u);
  const std::string settings = proxySettings();
  EXPECT_NE(settings.find("elasticport=" + std::to_string(mElasticPort) + "\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("workingfolder=" + mRoot + "/3dData\n"), std::string::npos) << settings;

  // SC_Start while running: stopped and started again, 0, 1, 2, 3; the
  // database is up to date, so its settings are updated (a new node port).
  mElasticPort = FreePort();
  writeSettings(mRoot + "/3dData");
  thread->requestStart();
  ASSERT_TRUE(log.waitForStatusCount(8));
  const auto statuses = log.statuses();
  const std::vector<std::pair<int, QString>> again(statuses.begin() + 4, statuses.end());
  EXPECT_EQ(again,
            (std::vector<std::pair<int, QString>>{{ServersThread::SS_Stopping, kNoText},
                                                  {ServersThread::SS_Stopped, kNoText},
                                                  {ServersThread::SS_Starting, kNoText},
                                                  {ServersThread::SS_Running, kNoText}}));
  firstRun = 0;
  for (const auto& entry : log.entries())
    firstRun += entry.mSignal == "information" && entry.mText == QStringLiteral("Preparing databases for first run");
  EXPECT_EQ(firstRun, 1u);
  const std::string updated = proxySettings();
  EXPECT_NE(updated.find("elasticport=" + std::to_string(mElasticPort) + "\n"), std::string::npos) << updated;

  // Both dead, killed by two signals back to back: the next check finds
  // them (it runs every 2000 ms). A check already past its PostgreSQL probe
  // when the signals land sees the node alone stopped, and says so.
  const pid_t postmaster = static_cast<pid_t>(std::atol(ReadFile(mRoot + "/databases/postgres/postmaster.pid").c_str()));
  const pid_t java = static_cast<pid_t>(std::atol(ReadFile(mRoot + "/java.pid").c_str()));
  ASSERT_GT(postmaster, 0);
  ASSERT_GT(java, 0);
  ASSERT_EQ(::kill(postmaster, SIGKILL), 0);
  ASSERT_EQ(::kill(java, SIGKILL), 0);
  ASSERT_TRUE(log.waitForStatusCount(9, std::chrono::seconds(20)));
  const std::pair<int, QString> last = log.statuses().back();
  EXPECT_EQ(last.first, ServersThread::SS_Stopped);
  EXPECT_TRUE(last.second == QStringLiteral("Postgres server stopped,Elastic server stopped") ||
              last.second == QStringLiteral("Elastic server stopped"))
      << last.second.toStdString();
}

// A pg_ctl start that takes 4 s: one serverStartingTooLong, then every later
// change of that start (and of the next stop) followed by
// serverStartingFinallyStarted. cancelWaiting during such a start: an
// immediate stop is run and the start fails with the cluster's text.
TEST_F(ServersThreadRunTest, SlowAndCancelledPgStart) {
  {
    SignalLog log;
    auto thread = startedThread(log);
    WriteFile(mRoot + "/slow", "4\n");
    thread->requestStart();
    ASSERT_TRUE(log.waitForStatusCount(4));
    thread->requestStop();
    // The last change is followed by its finallyStarted.
    ASSERT_TRUE(log.waitForCount("finallyStarted", 3));
    std::vector<std::string> order;
    for (const auto& entry : log.entries())
      if (entry.mSignal != "information") order.push_back(entry.mSignal);
    EXPECT_EQ(order, (std::vector<std::string>{"status", "status", "status", "tooLong", "status",
                                               "finallyStarted", "status", "finallyStarted", "status",
                                               "finallyStarted"}));
    EXPECT_EQ(log.statuses()[3], (std::pair<int, QString>{ServersThread::SS_Running, kNoText}));
  }
  {
    WriteFile(mRoot + "/slow", "6\n");
    WriteFile(mRoot + "/pg_ctl.log", std::string());
    SignalLog log;
    auto thread = startedThread(log);
    thread->requestStart();
    ASSERT_TRUE(log.waitForCount("tooLong", 1));
    thread->cancelWaiting();
    ASSERT_TRUE(log.waitForStatusCount(4));
    EXPECT_EQ(log.statuses().back(), (std::pair<int, QString>{ServersThread::SS_Stopped, kPgFailed}));
    const std::string calls = ReadFile(mRoot + "/pg_ctl.log");
    const std::string folder = mRoot + "/databases/postgres";
    EXPECT_NE(calls.find("start -D " + folder + " -w -l " + mRoot + "/databases/postgres.log\nstop -D " + folder +
                         " -w -m i\n"),
              std::string::npos)
        << calls;
  }
}

// A node that never reports a usable health: the start waits at most the
// "localserver/elasticStartTimeoutSec" bound; a stop request ends the wait
// at once, also when it was posted before the start began, and so does
// destroying the thread.
TEST_F(ServersThreadRunTest, NeverUsableNodeIsBounded) {
  ::setenv("QZ_FAKE_JAVA_HEALTH", "red", 1);
  QSettings(hubSettings(), QSettings::IniFormat).setValue(QStringLiteral("localserver/elasticStartTimeoutSec"), 3);
  const auto elasticFailed =
      std::pair<int, QString>{ServersThread::SS_Stopped, QStringLiteral("Could not start elasticsearch server")};
  SignalLog log;
  auto thread = startedThread(log);
  thread->requestStart();
  ASSERT_TRUE(log.waitForStatusCount(4));
  EXPECT_EQ(log.statuses().back(), elasticFailed);

  QSettings(hubSettings(), QSettings::IniFormat).setValue(QStringLiteral("localserver/elasticStartTimeoutSec"), 600);
  // Listening, and answering "red": the start is in its health wait.
  const auto waitForNode = [&] {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!localserverstest::Listens(mElasticPort) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    return localserverstest::Listens(mElasticPort);
  };
  thread->requestStart();
  ASSERT_TRUE(waitForNode());
  auto before = std::chrono::steady_clock::now();
  thread->requestStop();
  ASSERT_TRUE(log.waitForStatusCount(10, std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  const auto statuses = log.statuses();
  EXPECT_EQ(statuses[7], elasticFailed);
  EXPECT_EQ(statuses[9], (std::pair<int, QString>{ServersThread::SS_Stopped, kNoText}));

  // Posted together, the stop is not lost when the start begins: the start
  // ends at its first wait.
  thread->requestStart();
  thread->requestStop();
  before = std::chrono::steady_clock::now();
  ASSERT_TRUE(log.waitForStatusCount(16, std::chrono::seconds(30)));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  EXPECT_EQ(log.statuses()[13].first, ServersThread::SS_Stopped);
  EXPECT_FALSE(log.statuses()[13].second.isEmpty());

  thread->requestStart();
  ASSERT_TRUE(waitForNode());
  before = std::chrono::steady_clock::now();
  thread.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(20));
  ::unsetenv("QZ_FAKE_JAVA_HEALTH");
}

// The preparation's failures: a 3D data folder that cannot be made (1), an
// up-to-date administration database whose settings cannot be written (10)
// and one at a version no step leads from (11). The servers run, yet the
// start ends with "Could not configure all servers".
TEST_F(ServersThreadRunTest, PreparationFailuresStopTheStart) {
  const auto configureFailed =
      std::pair<int, QString>{ServersThread::SS_Stopped, QStringLiteral("Could not configure all servers")};
  WriteFile(mRoot + "/file", "x");
  writeSettings(mRoot + "/file/3dData");
  SignalLog log;
  auto thread = startedThread(log);
  thread->requestStart();
  ASSERT_TRUE(log.waitForStatusCount(4));
  EXPECT_EQ(log.statuses().back(), configureFailed);

  writeSettings(mRoot + "/3dData");
  thread->requestStart();
  ASSERT_TRUE(log.waitForStatusCount(8));
  ASSERT_EQ(log.statuses().back(), (std::pair<int, QString>{ServersThread::SS_Running, kNoText}));
  const auto administration = [&](const char* statement) {
    qz::pg::qzPostgreConnection connection(superuserParameters("LumerisProxy"));
    ASSERT_TRUE(connection.open());
    qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
    ASSERT_TRUE(query.execSynchronous(statement)) << query.getLastErrorMsg();
  };
  // An up-to-date database whose settings cannot be updated (10).
  administration("ALTER TABLE \"ProxyAdministration\".\"Settings\" RENAME TO \"SettingsAway\"");
  thread->requestRestart();
  ASSERT_TRUE(log.waitForStatusCount(12));
  EXPECT_EQ(log.statuses().back(), configureFailed);
  administration("ALTER TABLE \"ProxyAdministration\".\"SettingsAway\" RENAME TO \"Settings\"");
  thread->requestRestart();
  ASSERT_TRUE(log.waitForStatusCount(16));
  ASSERT_EQ(log.statuses().back(), (std::pair<int, QString>{ServersThread::SS_Running, kNoText}));

  administration("UPDATE \"ProxyAdministration\".\"Version\" SET major=1, minor=0");
  thread->requestRestart();
  ASSERT_TRUE(log.waitForStatusCount(20));
  EXPECT_EQ(log.statuses().back(), configureFailed);
}

// Commands posted, cancelled and destroyed from several threads at once, for
// a bounded time, over a server folder without programs (every start fails
// at once): every command ends, nothing races (the servers thread's tests
// run under ThreadSanitizer), and destruction returns while the thread is
// busy.
TEST_F(ServersThreadRunTest, CommandsCancelAndDestructionFromManyThreads) {
  fs::create_directories(mRoot + "/empty-server");
  QSettings(managerSettings(), QSettings::IniFormat)
      .setValue(QStringLiteral("localserver/serverPath"), QString::fromStdString(mRoot + "/empty-server"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int rounds = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    SignalLog log;
    auto thread = std::make_unique<ServersThread>(managerSettings(), hubSettings());
    log.attach(*thread);
    thread->startThread();
    std::vector<std::thread> posters;
    for (int p = 0; p < 3; ++p) {
      posters.emplace_back([&, p] {
        for (int i = 0; i < 20; ++i) {
          switch ((i + p) % 4) {
          case 0: thread->requestStart(); break;
          case 1: thread->requestStop(); break;
          case 2: thread->requestRestart(); break;
          default: thread->cancelWaiting(); break;
          }
          const int state = thread->state();
          EXPECT_GE(state, ServersThread::SS_Stopping);
          EXPECT_LE(state, ServersThread::SS_Running);
        }
      });
    }
    for (auto& poster : posters) poster.join();
    const auto before = std::chrono::steady_clock::now();
    thread.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    // A state change is followed by finallyStarted only after a too-long
    // report, which nothing here waits long enough to make.
    for (const auto& entry : log.entries()) EXPECT_NE(entry.mSignal, "finallyStarted");
    ++rounds;
  }
  EXPECT_GT(rounds, 0);
}

} // namespace
