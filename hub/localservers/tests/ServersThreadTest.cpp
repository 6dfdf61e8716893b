// The servers thread's commands, states and signals, the local superuser
// file and the ending of stale nodes. Real files, real processes; the
// servers themselves appear only where their programs can run here.
#include "HubTestSupport.h"
#include "ServersSignalLog.h"
#include "LocalSuperuser.h"
#include "StaleElasticKiller.h"

#include <LumerisHubTray/ServersThread.h>

#include <qzSystem/qzProcess.h>

#include <QSettings>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kv::LocalSuperuser;
using kv::ServersThread;
using servertest::SignalLog;

class ServersThreadTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { hubtest::StartNetwork(std::string()); }
  static void TearDownTestSuite() { hubtest::EndNetwork(); }

  void SetUp() override {
    mRoot = hubtest::PrepareEnvironment() + "/servers-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(mRoot + "/manager");
    std::filesystem::create_directories(mRoot + "/serverPath");
    mManagerSettings = QString::fromStdString(mRoot + "/manager/Settings.ini");
    mHubSettings = QString::fromStdString(mRoot + "/hub.ini");
    QSettings hub(mHubSettings, QSettings::IniFormat);
    hub.setValue(QStringLiteral("localserver/databasePath"), QString::fromStdString(mRoot + "/databases"));
    hub.setValue(QStringLiteral("localserver/3dData"), QString::fromStdString(mRoot + "/3dData"));
  }

  void writeManagerSettings(const QString& pgPort, const QString& elasticPort, const QString& version) {
    QSettings local(mManagerSettings, QSettings::IniFormat);
    local.clear();
    if (!pgPort.isEmpty()) local.setValue(QStringLiteral("localserver/pgport"), pgPort);
    if (!elasticPort.isEmpty()) local.setValue(QStringLiteral("localserver/elasticport"), elasticPort);
    if (!version.isEmpty()) local.setValue(QStringLiteral("localserver/version"), version);
    local.setValue(QStringLiteral("localserver/serverPath"), QString::fromStdString(mRoot + "/serverPath"));
  }

  std::string mRoot;
  QString mManagerSettings;
  QString mHubSettings;
};

// Settings that do not name both ports and the expected version: every
// command is dropped without a state change or a signal.
TEST_F(ServersThreadTest, InvalidSettingsDropEveryCommand) {
  struct Case {
    const char* mPgPort;
    const char* mElasticPort;
    const char* mVersion;
  };
  const Case cases[] = {
      {"", "9200", "6.0.0"}, {"0", "9200", "6.0.0"}, {"5432", "", "6.0.0"},
      {"5432", "9200", "2.0.0"}, {"5432", "9200", ""}, {"5432", "9200", "6.0.0 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mPgPort) + "/" + c.mElasticPort + "/" + c.mVersion);
    writeManagerSettings(c.mPgPort, c.mElasticPort, c.mVersion);
    SignalLog log;
    ServersThread thread(mManagerSettings, mHubSettings);
    log.attach(thread);
    thread.startThread();
    EXPECT_TRUE(thread.requestStart());
    EXPECT_TRUE(thread.requestRestart());
    EXPECT_TRUE(thread.requestStop());
    // The commands are taken at once; a short pause lets the thread reach
    // them before it is told to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(thread.state(), ServersThread::SS_Stopped);
    EXPECT_TRUE(log.entries().empty());
  }
  // Nothing looked for a credential either.
  EXPECT_FALSE(std::filesystem::exists(LocalSuperuser::FilePath(mRoot + "/manager")));
}

// A start whose programs are missing passes through Stopping and Stopped,
// then Starting, and fails with the cluster's message, pending until then;
// a stop afterwards signals its two changes; the superuser file was made on
// the way.
TEST_F(ServersThreadTest, StartWithoutProgramsFailsWithTheClusterMessage) {
  writeManagerSettings("5432", "9200", "6.0.0");
  SignalLog log;
  ServersThread thread(mManagerSettings, mHubSettings);
  log.attach(thread);
  thread.startThread();
  thread.requestStart();
  ASSERT_TRUE(log.waitForStatusCount(4));
  thread.requestStop();
  ASSERT_TRUE(log.waitForStatusCount(6));
  std::vector<std::pair<int, QString>> seen;
  for (const auto& entry : log.entries())
    if (entry.mSignal == "status") seen.emplace_back(entry.mState, entry.mText);
  const std::vector<std::pair<int, QString>> expected{
      {ServersThread::SS_Stopping, QString()},
      {ServersThread::SS_Stopped, QString()},
      {ServersThread::SS_Starting, QString()},
      {ServersThread::SS_Stopped, QStringLiteral("Could not start postgres server")},
      {ServersThread::SS_Stopping, QString()},
      {ServersThread::SS_Stopped, QString()},
  };
  EXPECT_EQ(seen, expected);
  // The start is pending through its opening stop sequence and until its
  // outcome is the state, so that a reader does not take the first
  // "stopped" for the outcome.
  std::vector<bool> pending;
  for (const auto& entry : log.entries())
    if (entry.mSignal == "status") pending.push_back(entry.mStartPending);
  EXPECT_EQ(pending, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_FALSE(thread.isStartPending());
  EXPECT_TRUE(std::filesystem::exists(LocalSuperuser::FilePath(mRoot + "/manager")));
}

// The local superuser file: made once with mode 0600, a role of 8 and a
// password of 32 characters that differ; read back unchanged; shared by
// loaders racing for it.
TEST(LocalSuperuserTest, MadeOnceAsAPrivateFileAndShared) {
  const std::string folder = hubtest::PrepareEnvironment() + "/superuser/made";
  std::vector<LocalSuperuser> loaded(8);
  std::vector<std::thread> loaders;
  for (auto& credential : loaded)
    loaders.emplace_back([&] {
      std::string error;
      EXPECT_TRUE(LocalSuperuser::Load(folder, credential, error)) << error;
    });
  for (auto& loader : loaders) loader.join();
  const LocalSuperuser& first = loaded.front();
  EXPECT_EQ(first.getRole().size(), 8u);
  EXPECT_EQ(first.getPassword().size(), 32u);
  EXPECT_NE(first.getPassword().substr(0, 8), first.getRole());
  for (const auto& credential : loaded) {
    EXPECT_EQ(credential.getRole(), first.getRole());
    EXPECT_EQ(credential.getPassword(), first.getPassword());
  }
  struct stat info {};
  ASSERT_EQ(::stat(LocalSuperuser::FilePath(folder).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(hubtest::ReadFile(LocalSuperuser::FilePath(folder)),
            first.getRole() + "\n" + first.getPassword() + "\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

  LocalSuperuser again;
  std::string error;
  ASSERT_TRUE(LocalSuperuser::Load(folder, again, error)) << error;
  EXPECT_EQ(again.getRole(), first.getRole());
  EXPECT_EQ(again.getPassword(), first.getPassword());

  // Two folders, two independent pairs.
  LocalSuperuser other;
  ASSERT_TRUE(LocalSuperuser::Load(folder + "-other", other, error)) << error;
  EXPECT_NE(other.getPassword(), first.getPassword());
}

// A file that is not ours is refused, and the error never shows its text.
TEST(LocalSuperuserTest, RefusesFilesThatAreNotAPair) {
  const std::string base = hubtest::PrepareEnvironment() + "/superuser/bad";
  const std::string role = "abcd1234";
  const std::string password = "0123456789abcdef0123456789abcdef";
  const std::string cases[] = {
      "",
      role + "\n",
      role + "\n" + password,
      role + "\n" + password + "\n\n",
      "1bcd1234\n" + password + "\n",
      "Abcd1234\n" + password + "\n",
      "abcd-234\n" + password + "\n",
      role + "\n" + "0123456789ABCDEF0123456789abcdef\n",
      role + " " + password + "\n",
      std::string(4096, 'a'),
  };
  int index = 0;
  for (const std::string& text : cases) {
    SCOPED_TRACE(index);
    const std::string folder = base + std::to_string(index++);
    std::filesystem::create_directories(folder);
    hubtest::WriteFile(LocalSuperuser::FilePath(folder), text);
    LocalSuperuser credential;
    std::string error;
    EXPECT_FALSE(LocalSuperuser::Load(folder, credential, error));
    EXPECT_NE(error.find(LocalSuperuser::FilePath(folder)), std::string::npos) << error;
    EXPECT_EQ(error.find(password), std::string::npos);
    EXPECT_TRUE(credential.getPassword().empty());
  }
  // A folder that cannot be made.
  hubtest::WriteFile(base + "-file", "x");
  LocalSuperuser credential;
  std::string error;
  EXPECT_FALSE(LocalSuperuser::Load(base + "-file/sub", credential, error));
  EXPECT_FALSE(error.empty());
}

// A pair cut at any byte is refused; so is a pair that is not a regular
// file of this user (a link, a FIFO, as root another user's file), whose
// owner would know the cluster's password. A pair others may read is
// loaded and made private again.
TEST(LocalSuperuserTest, CutsForeignFilesAndWideModes) {
  const std::string base = hubtest::PrepareEnvironment() + "/superuser/kinds";
  const std::string pair = "abcd1234\n0123456789abcdef0123456789abcdef\n";
  auto load = [](const std::string& folder, std::string& error) {
    LocalSuperuser credential;
    error.clear();
    return LocalSuperuser::Load(folder, credential, error);
  };
  std::string error;
  for (std::size_t length = 0; length < pair.size(); ++length) {
    const std::string folder = base + "/cut" + std::to_string(length);
    std::filesystem::create_directories(folder);
    hubtest::WriteFile(LocalSuperuser::FilePath(folder), pair.substr(0, length));
    EXPECT_FALSE(load(folder, error)) << length;
  }

  const std::string wide = base + "/wide";
  std::filesystem::create_directories(wide);
  hubtest::WriteFile(LocalSuperuser::FilePath(wide), pair);
  ASSERT_EQ(::chmod(LocalSuperuser::FilePath(wide).c_str(), 0644), 0);
  EXPECT_TRUE(load(wide, error)) << error;
  struct stat info {};
  ASSERT_EQ(::stat(LocalSuperuser::FilePath(wide).c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const std::string linked = base + "/link";
  std::filesystem::create_directories(linked);
  std::filesystem::create_symlink(LocalSuperuser::FilePath(wide), LocalSuperuser::FilePath(linked));
  EXPECT_FALSE(load(linked, error));

  const std::string fifo = base + "/fifo";
  std::filesystem::create_directories(fifo);
  ASSERT_EQ(::mkfifo(LocalSuperuser::FilePath(fifo).c_str(), 0600), 0);
  EXPECT_FALSE(load(fifo, error));
  EXPECT_NE(error.find("not a regular file of this user"), std::string::npos) << error;

  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody) {
    const std::string foreign = base + "/foreign";
    std::filesystem::create_directories(foreign);
    hubtest::WriteFile(LocalSuperuser::FilePath(foreign), pair);
    ASSERT_EQ(::chown(LocalSuperuser::FilePath(foreign).c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_FALSE(load(foreign, error));
    EXPECT_NE(error.find("not a regular file of this user"), std::string::npos) << error;
    EXPECT_EQ(error.find("0123456789abcdef"), std::string::npos);
  }
}

TEST(StaleElasticKillerTest, MatchesWholeArgumentsOnly) {
  using std::string_literals::operator""s;
  const std::string argument = "-Des.path.conf=/d/elasticsearch/config";
  struct Case {
    std::string mCmdline;
    bool mHolds;
  };
  const Case cases[] = {
      {"java\0-Xmx1g\0-Des.path.conf=/d/elasticsearch/config\0-cp\0"s, true},
      {"-Des.path.conf=/d/elasticsearch/config"s, true},
      {"java\0-Des.path.conf=/d/elasticsearch/config/\0"s, false},
      {"java\0-Des.path.conf=/d/elasticsearch/configX\0"s, false},
      {"java\0x-Des.path.conf=/d/elasticsearch/config\0"s, false},
      {"java -Des.path.conf=/d/elasticsearch/config"s, false},
      {""s, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kv::StaleElasticKiller::HoldsArgument(c.mCmdline, argument), c.mHolds) << c.mCmdline;
}

// Of three sleepers, only the one of this user holding this node's exact
// argument ends; a node of another folder and, as root, another user's
// process with the same argument live on.
TEST(StaleElasticKillerTest, EndsOnlyOwnProcessesOfThisNode) {
  const std::string config = hubtest::PrepareEnvironment() + "/stale/elasticsearch/config";
  auto sleeper = [](const std::vector<std::string>& prefix, const std::string& conf) {
    auto process = std::make_unique<qz::qzProcess>();
    std::vector<std::string> arguments = prefix;
    for (const char* part : {"/usr/bin/python3", "-c", "import time; time.sleep(30)"})
      arguments.emplace_back(part);
    arguments.push_back("-Des.path.conf=" + conf);
    const std::string program = arguments.front();
    arguments.erase(arguments.begin());
    EXPECT_TRUE(process->startProcess(program, arguments, false, qz::qzProcess::Inherit));
    return process;
  };
  auto ours = sleeper({}, config);
  auto otherNode = sleeper({}, config + "2");
  std::unique_ptr<qz::qzProcess> otherUser;
  if (::geteuid() == 0 && ::getpwnam("nobody"))
    otherUser = sleeper({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--"},
                        config);
  // Let the interpreters replace the setpriv and spawn images.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  EXPECT_EQ(kv::StaleElasticKiller::KillNodesOf(config), 1u);
  EXPECT_TRUE(ours->waitForFinished(5000));
  EXPECT_FALSE(otherNode->waitForFinished(200));
  if (otherUser) {
    EXPECT_FALSE(otherUser->waitForFinished(200));
  }
  otherNode->killProcess();
  if (otherUser) {
    otherUser->killProcess();
    EXPECT_TRUE(otherUser->waitForFinished(5000));
  }
  EXPECT_TRUE(otherNode->waitForFinished(5000));
}

} // namespace
