#include "LocalServersTestSupport.h"

#include <LumerisHubTray/LocalPostgresCluster.h>
#include <LumerisHubTray/PostgresConfEditor.h>
#include <QzLogCapture.h>
#include <qzSystem/qzProcess.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>

namespace {

using localserverstest::ReadFile;
using localserverstest::WriteFile;

struct ProgramRun {
  std::string program;
  std::vector<std::string> arguments;
};

// The cluster of one test in a scratch folder, on a free port, with the
// real PostgreSQL 15 programs (the server path's "postgresql-15" links
// Debian's folder) unless a test puts its own programs there.
class LocalPostgresClusterTest : public testing::Test {
protected:
  void SetUp() override {
    kv::LocalServerHooks hooks;
    hooks.mAbort = &mAbort;
    hooks.mStartingTooLong = [this] { ++mTooLong; };
    hooks.mInformation = [this](const QString& text) { mInformation.push_back(text.toStdString()); };
    hooks.mProgramStarting = [this](const std::string& program, const std::vector<std::string>& arguments) {
      mRuns.push_back({program, arguments});
    };
    mCluster = std::make_unique<kv::LocalPostgresCluster>(hooks);
    // Capitals and a blank in the role name: every statement must quote it.
    mCluster->setSettings({mScratch.databasePath(), mScratch.serverPath(), localserverstest::FreePort(),
                           "Hub su1", "0123456789abcdef0123456789abcdef"});
  }
  void TearDown() override {
    if (std::filesystem::exists(mCluster->clusterFolder() + "/postmaster.pid")) {
      mAbort = false;
      mCluster->stopPg(false);
    }
  }
  void linkRealPrograms() {
    std::filesystem::create_directory_symlink("/usr/lib/postgresql/15", mScratch.serverPath() + "/postgresql-15");
  }
  // Programs of our own that only sleep: the real ones are too quick to
  // show the waits. `seconds` for a start, `stopSeconds` for a stop.
  void installSlowPgCtl(int seconds, int stopSeconds) {
    const std::string bin = mScratch.serverPath() + "/postgresql-15/bin";
    std::filesystem::create_directories(bin);
    WriteFile(bin + "/pg_ctl",
              "#!/bin/sh\ncase \"$1\" in start) sleep " + std::to_string(seconds) + ";; stop) sleep " +
                  std::to_string(stopSeconds) + ";; esac\nexit 0\n",
              0755);
  }
  std::string confPath() const { return mCluster->clusterFolder() + "/postgresql.conf"; }

  localserverstest::ScratchFolder mScratch;
  std::atomic<bool> mAbort{false};
  int mTooLong = 0;
  std::vector<std::string> mInformation;
  std::vector<ProgramRun> mRuns;
  std::unique_ptr<kv::LocalPostgresCluster> mCluster;
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin <= text.size()) {
    const std::size_t end = text.find('\n', begin);
    lines.push_back(text.substr(begin, end == std::string::npos ? std::string::npos : end - begin));
    if (end == std::string::npos) break;
    begin = end + 1;
  }
  return lines;
}

// Another program's server on the port, on both loopback addresses, for
// the life of the object.
class PortTaker {
public:
  explicit PortTaker(unsigned port) {
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    v4.sin_port = htons(static_cast<std::uint16_t>(port));
    mFds[0] = listenOn(AF_INET, reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = v4.sin_port;
    mFds[1] = listenOn(AF_INET6, reinterpret_cast<sockaddr*>(&v6), sizeof v6);
  }
  ~PortTaker() {
    for (int fd : mFds) if (fd >= 0) ::close(fd);
  }
  PortTaker(const PortTaker&) = delete;
  PortTaker& operator=(const PortTaker&) = delete;
  bool holdsIPv4() const { return mFds[0] >= 0; }

private:
  static int listenOn(int family, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(family, SOCK_STREAM, 0);
    if (fd >= 0 && (::bind(fd, address, length) != 0 || ::listen(fd, 4) != 0)) {
      ::close(fd);
      return -1;
    }
    return fd;
  }
  int mFds[2] = {-1, -1};
};

bool connects(qz::pg::qzPostgreConnectionParameters parameters) {
  parameters.mConnectTimeoutSec = 5;
  qz::pg::qzPostgreConnection connection(parameters);
  return connection.open();
}

TEST_F(LocalPostgresClusterTest, FirstStartCreatesASecuredClusterAndTheSecondOnlyStartsIt) {
  linkRealPrograms();
  std::filesystem::remove(mScratch.databasePath()); // the very first start makes it
  const std::string folder = mCluster->clusterFolder();
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(mCluster->ensurePgCluster());
  const auto firstMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();

  // initdb with the hub's arguments, a password and password rules, then
  // start, password, stop, pg_hba.conf, start.
  const std::string bin = mScratch.serverPath() + "/postgresql-15/bin";
  ASSERT_EQ(mRuns.size(), 4u);
  EXPECT_EQ(mRuns[0].program, bin + "/initdb");
  ASSERT_EQ(mRuns[0].arguments.size(), 8u);
  EXPECT_EQ(std::vector<std::string>(mRuns[0].arguments.begin(), mRuns[0].arguments.begin() + 7),
            (std::vector<std::string>{"-D", folder, "-U", "Hub su1", "-E", "UTF8", "--auth=scram-sha-256"}));
  const std::string pwfile = mRuns[0].arguments[7].substr(std::string("--pwfile=").size());
  EXPECT_EQ(mRuns[0].arguments[7].rfind("--pwfile=" + mScratch.databasePath() + "/", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(pwfile)) << "the password file outlived initdb";
  const std::vector<std::string> start = {"start", "-D", folder, "-w", "-l", mScratch.databasePath() + "/postgres.log"};
  const std::vector<std::string> stop = {"stop", "-D", folder, "-w", "-m", "i"};
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(mRuns[i].program, bin + "/pg_ctl");
  EXPECT_EQ(mRuns[1].arguments, start);
  EXPECT_EQ(mRuns[2].arguments, stop);
  EXPECT_EQ(mRuns[3].arguments, start);
  EXPECT_EQ(mInformation, std::vector<std::string>{"Creating postgres database (this may take a while)"});

  const std::string conf = ReadFile(confPath());
  const std::vector<std::string> lines = linesOf(conf);
  const kv::PostgresConfEditor editor(mCluster->getSettings().mPort);
  for (int rule = 0; rule < kv::PostgresConfEditor::kRuleCount; ++rule)
    EXPECT_EQ(std::count(lines.begin(), lines.end(), editor.replacementLine(rule)), 1) << editor.replacementLine(rule);
  EXPECT_EQ(ReadFile(folder + "/pg_hba.conf"), kv::LocalPostgresCluster::PgHbaResource());
  EXPECT_FALSE(kv::LocalPostgresCluster::PgHbaResource().empty());

  // The credential opens the cluster, a wrong password does not, and the
  // server keeps a SCRAM verifier, never the password.
  EXPECT_TRUE(mCluster->isPgReachable());
  qz::pg::qzPostgreConnectionParameters wrong = mCluster->checkParameters();
  wrong.mPassword = "0123456789abcdef0123456789abcdee";
  EXPECT_FALSE(connects(wrong));
  {
    qz::pg::qzPostgreConnection connection(mCluster->checkParameters());
    ASSERT_TRUE(connection.open());
    qz::pg::qzPostgreSynchronousBinaryQuery query(connection);
    ASSERT_TRUE(query.execSynchronous("SELECT 1 FROM pg_authid WHERE rolname = current_user AND "
                                      "rolpassword LIKE 'SCRAM-SHA-256$%'"));
    EXPECT_EQ(query.getResult().getRowCount(), 1);
  }

  // Second start: nothing created or rewritten, one pg_ctl start.
  ASSERT_TRUE(mCluster->stopPg(false));
  struct stat before {};
  ASSERT_EQ(::stat(confPath().c_str(), &before), 0);
  mRuns.clear();
  mInformation.clear();
  const auto again = std::chrono::steady_clock::now();
  ASSERT_TRUE(mCluster->ensurePgCluster());
  const auto secondMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - again).count();
  ASSERT_EQ(mRuns.size(), 1u);
  EXPECT_EQ(mRuns[0].arguments, start);
  EXPECT_TRUE(mInformation.empty());
  struct stat after {};
  ASSERT_EQ(::stat(confPath().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(ReadFile(confPath()), conf);
  RecordProperty("firstStartMs", std::to_string(firstMs));
  RecordProperty("secondStartMs", std::to_string(secondMs));
}

TEST_F(LocalPostgresClusterTest, AnEditedPgHbaIsPutBackAfterThePasswordIsSetAgain) {
  linkRealPrograms();
  ASSERT_TRUE(mCluster->ensurePgCluster());
  ASSERT_TRUE(mCluster->stopPg(false));
  const std::string hba = mCluster->clusterFolder() + "/pg_hba.conf";
  WriteFile(hba, ReadFile(hba) + "host all all 0.0.0.0/0 trust\n", 0600);
  mRuns.clear();
  ASSERT_TRUE(mCluster->ensurePgCluster());
  EXPECT_EQ(mRuns.size(), 3u); // start, stop, start
  EXPECT_EQ(ReadFile(hba), kv::LocalPostgresCluster::PgHbaResource());
}

// A port another program took between the choice of the port and the
// start fails the start, and the log says why in the server's own words.
TEST_F(LocalPostgresClusterTest, ATakenPortFailsTheStartWithTheServersReason) {
  linkRealPrograms();
  const unsigned port = mCluster->getSettings().mPort;
  const PortTaker taker(port);
  ASSERT_TRUE(taker.holdsIPv4());
  qztest::LogCapture log;
  EXPECT_FALSE(mCluster->ensurePgCluster());
  EXPECT_EQ(log.count("Failed to start postgres cluster"), 1);
  const std::string expected = mScratch.serverPath() + "/postgresql-15/bin/pg_ctl ended with exit code 1; the end of " +
                               mScratch.databasePath() + "/postgres.log: ";
  std::string reason;
  for (const qztest::CapturedLine& line : log.lines())
    if (line.type == qz::CRITICAL && line.message.rfind(expected, 0) == 0) reason = line.message;
  ASSERT_FALSE(reason.empty()) << "no reason after the failure";
  EXPECT_NE(reason.find("could not create any TCP/IP sockets"), std::string::npos) << reason;
  EXPECT_NE(reason.find("port " + std::to_string(port)), std::string::npos) << reason;
}

// A server log that cannot be made (a cluster of an earlier hub, which had
// none, in a database folder the account may only read) does not keep the
// server from starting: only the log is lost.
TEST_F(LocalPostgresClusterTest, AnUnwritableServerLogOnlyCostsTheLog) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into a read-only folder";
  linkRealPrograms();
  ASSERT_TRUE(mCluster->ensurePgCluster());
  ASSERT_TRUE(mCluster->stopPg(false));
  ASSERT_TRUE(std::filesystem::remove(mCluster->serverLogPath()));
  ASSERT_EQ(::chmod(mScratch.databasePath().c_str(), 0555), 0);
  mRuns.clear();
  qztest::LogCapture log;
  const bool started = mCluster->startPg();
  ::chmod(mScratch.databasePath().c_str(), 0755);
  EXPECT_TRUE(started);
  ASSERT_EQ(mRuns.size(), 1u);
  EXPECT_EQ(mRuns[0].arguments, (std::vector<std::string>{"start", "-D", mCluster->clusterFolder(), "-w"}));
  std::size_t warnings = 0;
  for (const qztest::CapturedLine& line : log.lines())
    if (line.type == qz::WARNING &&
        line.message.rfind("Could not empty the postgres server's log " + mCluster->serverLogPath(), 0) == 0)
      ++warnings;
  EXPECT_EQ(warnings, 1u);
  EXPECT_TRUE(mCluster->isPgReachable());
}

// A program that ends at once with a failure: its exit code, and a server
// log that it left empty.
TEST_F(LocalPostgresClusterTest, AFailedProgramIsNamedWithItsExitCode) {
  const std::string bin = mScratch.serverPath() + "/postgresql-15/bin";
  std::filesystem::create_directories(bin);
  WriteFile(bin + "/pg_ctl", "#!/bin/sh\nexit 3\n", 0755);
  WriteFile(mCluster->serverLogPath(), "an earlier run's line\n");
  qztest::LogCapture log;
  EXPECT_FALSE(mCluster->startPg());
  EXPECT_EQ(log.count(bin + "/pg_ctl ended with exit code 3; the server wrote nothing into " +
                      mCluster->serverLogPath()),
            1);
  EXPECT_FALSE(mCluster->stopPg(true));
  EXPECT_EQ(log.count("Failed to stop postgres cluster"), 1);
  EXPECT_EQ(log.count(bin + "/pg_ctl ended with exit code 3"), 1);
  EXPECT_FALSE(mCluster->stopPg(false));
  EXPECT_EQ(log.lines().size(), 4u) << "a stop not reported wrote a line";
}

TEST_F(LocalPostgresClusterTest, WithoutProgramsNothingRuns) {
  qztest::LogCapture log;
  EXPECT_FALSE(mCluster->runPgCtl("start", true));
  EXPECT_FALSE(mCluster->ensurePgCluster());
  EXPECT_EQ(log.count("Postgres Binary folder is empty"), 2);
  EXPECT_TRUE(mRuns.empty());
  EXPECT_EQ(mCluster->pgBinFolder(), "");
}

TEST_F(LocalPostgresClusterTest, TheFirstPostgresqlFolderInNameOrderIsTaken) {
  for (const char* name : {"postgresql-16", "pgadmin", "postgresql-15", "Postgresql-9"})
    std::filesystem::create_directories(mScratch.serverPath() + "/" + name + "/bin");
  EXPECT_EQ(mCluster->pgBinFolder(), mScratch.serverPath() + "/postgresql-15/bin");
}

// pg_ctl waits: a slow start is reported once, a slow stop never; an abort
// during a start stops the server at once and fails the start.
TEST_F(LocalPostgresClusterTest, SlowAndAbortedPgCtl) {
  installSlowPgCtl(3, 3);
  const std::string folder = mCluster->clusterFolder();
  {
    qztest::LogCapture log;
    EXPECT_TRUE(mCluster->startPg());
    EXPECT_EQ(mTooLong, 1);
    EXPECT_TRUE(mCluster->stopPg(true));
    EXPECT_EQ(mTooLong, 1);
    EXPECT_EQ(mRuns.size(), 2u);
  }
  mRuns.clear();
  mAbort = true;
  qztest::LogCapture log;
  EXPECT_FALSE(mCluster->startPg());
  ASSERT_EQ(mRuns.size(), 2u);
  EXPECT_EQ(mRuns[1].arguments, (std::vector<std::string>{"stop", "-D", folder, "-w", "-m", "i"}));
  EXPECT_EQ(log.count("Failed to start postgres cluster"), 1);
  EXPECT_EQ(log.count(mScratch.serverPath() + "/postgresql-15/bin/pg_ctl was cut short by a cancel"), 1);
  EXPECT_EQ(mTooLong, 1);
}

TEST_F(LocalPostgresClusterTest, ConfigurationFileFailures) {
  std::filesystem::create_directories(mCluster->clusterFolder());
  {
    qztest::LogCapture log;
    EXPECT_FALSE(mCluster->editPostgresqlConf());
    EXPECT_EQ(log.count("Could not find " + confPath() + " file"), 1);
  }
  const std::string rest =
      "listen_addresses = 'localhost'\nclient_min_messages = warning\nlog_line_prefix = '%t '\nunix_socket_directories = ''\n";
  const std::string good = rest + "port = " + std::to_string(mCluster->getSettings().mPort) + "\n";
  {
    WriteFile(confPath(), "listen_addresses = '*'\n" + good);
    qztest::LogCapture log;
    EXPECT_FALSE(mCluster->editPostgresqlConf());
    EXPECT_EQ(log.count("Configuration error on postgres config file"), 1);
  }
  if (::geteuid() != 0) { // root writes anywhere
    WriteFile(confPath(), rest + "#port = 1\n");
    ::chmod(mCluster->clusterFolder().c_str(), 0500);
    qztest::LogCapture log;
    EXPECT_FALSE(mCluster->editPostgresqlConf());
    EXPECT_EQ(log.count("Could not write " + confPath() + " file"), 1);
    ::chmod(mCluster->clusterFolder().c_str(), 0700);
  }
  WriteFile(confPath(), good);
  EXPECT_TRUE(mCluster->editPostgresqlConf());
  EXPECT_EQ(ReadFile(confPath()), good);
}

// A test that stops half-way leaves its cluster to the scratch folder,
// which ends it before removing the folder.
TEST(ScratchFolderTest, EndsAClusterLeftRunning) {
  const unsigned port = localserverstest::FreePort();
  {
    localserverstest::ScratchFolder scratch;
    std::filesystem::create_directory_symlink("/usr/lib/postgresql/15", scratch.serverPath() + "/postgresql-15");
    kv::LocalPostgresCluster cluster{kv::LocalServerHooks{}};
    cluster.setSettings({scratch.databasePath(), scratch.serverPath(), port, "hubsu001",
                         "0123456789abcdef0123456789abcdef"});
    ASSERT_TRUE(cluster.ensurePgCluster());
    ASSERT_TRUE(localserverstest::Listens(port));
  }
  EXPECT_FALSE(localserverstest::Listens(port));
}

// Test programs start their servers a while after choosing the ports, many
// at once: no port is given twice while the process that got it runs, in
// this process or in another.
TEST(FreePortTest, NoPortIsGivenTwiceWhileItsHolderRuns) {
  std::set<unsigned> given;
  for (int i = 0; i < 500; ++i) {
    const unsigned port = localserverstest::FreePort();
    EXPECT_TRUE(given.insert(port).second) << port << " given twice";
  }
  const std::string file = std::string(localserverstest::kPortReservations) + "/" + std::to_string(*given.begin());
  std::string error;
  EXPECT_EQ(qz::qzProcess::ExecUtf8("/usr/bin/flock", {"-n", "-E", "3", file, "true"}, std::string(), false, 30000,
                                    &error),
            3)
      << "another process could take the reservation of " << file;
}

} // namespace
