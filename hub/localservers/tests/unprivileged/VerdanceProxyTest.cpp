/*
 * Drives a kv::VerdanceProxy through its asynchronous operations and checks the signals, log
 * entries, databases and folders they leave behind. A request returns a bool at once to say
 * whether it was accepted, while the outcome arrives later as an End that the test waits for by
 * its running number. That number counts ends since the start of the test, Initialize included, so
 * a test that initialises first waits for number 2 next. Requests are made one after another
 * because a manager that is busy refuses a further one. Resetting mManager destroys the manager,
 * which some tests do on purpose.
 */
#include "VerdanceStoreFixture.h"

#include <DaemonRelayCore/ProxyDb.h>
#include <QzLogCapture.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using verdancetest::End;
using Manager = kv::VerdanceProxy;

// A loopback port that takes connections into its backlog and never
// answers: a client's open waits there until its own time-out.
class SilentListener {
public:
  // The address is zeroed, so the bind asks for port 0 and the kernel picks a free one. No accept
  // call is needed: once the socket listens, the kernel completes handshakes by itself, so a
  // client connects and then gets no reply.
  SilentListener() {
    mSocket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    ::listen(mSocket, 16);
    // getsockname reads this as the buffer size and writes back the size used, so it must be set
    // before the call.
    socklen_t length = sizeof(address);
    ::getsockname(mSocket, reinterpret_cast<sockaddr*>(&address), &length);
    // The kernel reports the port in network byte order, while setPgPort is given a plain number.
    mPort = ntohs(address.sin_port);
  }
  ~SilentListener() { ::close(mSocket); }
  unsigned port() const { return mPort; }

private:
  int mSocket = -1;
  unsigned mPort = 0;
};

class VerdanceProxyTest : public verdancetest::VerdanceStoreTest {};

// A request to a manager that is not initialised is still accepted: it returns true, and the
// failure shows in its End, with an empty message. The reason goes to the log alone.
TEST_F(VerdanceProxyTest, EveryOperationBeforeInitializeEndsSilently) {
  qztest::LogCapture log;
  Manager& proxy = manager();
  // Each operation code is paired with the call that should announce it. The count of log entries
  // expected at the end equals the number of rows here, so a new row changes both.
  const std::vector<std::pair<int, std::function<bool()>>> requests = {
      {Manager::InstallParcela, [&] { return proxy.installParcela("/nothing.parcela", "secret"); }},
      {Manager::CleanUp, [&] { return proxy.cleanUp(); }},
      {Manager::RemoveBuild, [&] { return proxy.removeBuild("{b}"); }},
      {Manager::DownloadBuild, [&] { return proxy.downloadBuild("login", "password", {}, 1); }},
      {Manager::RenewBuild, [&] { return proxy.renewBuild("{b}", 1); }},
      {Manager::OpenLocalSession, [&] { return proxy.openLocalSession("{b}", "project"); }},
  };
  std::size_t count = 0;
  for (const auto& [operation, request] : requests) {
    SCOPED_TRACE(operation);
    // Must stop the test on failure, since back() below needs at least one recorded start.
    ASSERT_TRUE(request());
    // startProcessing comes in the requester's thread, before the request returns.
    EXPECT_EQ(mSignals.starts().back(), operation);
    // Waiting here also leaves the manager idle for the next request, which would be refused
    // otherwise.
    const std::optional<End> end = mSignals.waitEnd(++count);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->mOperation, operation);
    EXPECT_FALSE(end->mSuccess);
    EXPECT_EQ(end->mMessage, "");
  }
  EXPECT_EQ(log.count("Initialization not completed"), 6);
  EXPECT_TRUE(mSignals.progress().empty());
}

TEST_F(VerdanceProxyTest, OneOperationAtATime) {
  SilentListener silent;
  // Bounds how long the open against the silent port can hang, yet leaves time to make the seven
  // refused requests below while it does.
  mConnectTimeoutSec = 2;
  Manager& proxy = manager();
  proxy.setPgPort(silent.port());
  ASSERT_TRUE(proxy.cleanUp());
  // The clean-up waits in its connection's open: every request is refused,
  // without a signal.
  EXPECT_FALSE(proxy.initialize());
  // The same operation as the running one is refused too, not queued or merged.
  EXPECT_FALSE(proxy.cleanUp());
  EXPECT_FALSE(proxy.removeBuild("{b}"));
  EXPECT_FALSE(proxy.installParcela("/p", "x"));
  EXPECT_FALSE(proxy.downloadBuild("l", "p", {}, 1));
  EXPECT_FALSE(proxy.renewBuild("{b}", 1));
  EXPECT_FALSE(proxy.openLocalSession("{b}", "p"));
  // A single start shows that none of the refused requests signalled.
  EXPECT_EQ(mSignals.starts(), std::vector<int>{Manager::CleanUp});
  const std::optional<End> end = mSignals.waitEnd(1);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->mOperation, Manager::CleanUp);
  EXPECT_FALSE(end->mSuccess);
  // rfind with position 0 matches at the beginning only, so this is a prefix test; the detail
  // inside the parentheses is left open. The manager is not initialised here either, yet the
  // connection failure is what gets reported.
  EXPECT_EQ(end->mMessage.rfind("Failed to open connection with pg database (", 0), 0u) << end->mMessage;
  EXPECT_EQ(mSignals.endCount(), 1u);

  // Idle again; Initialize's connection failure has no message.
  ASSERT_TRUE(proxy.initialize());
  // Number 2, because the refused requests produced no ends.
  const std::optional<End> initialised = mSignals.waitEnd(2);
  ASSERT_TRUE(initialised);
  EXPECT_EQ(initialised->mOperation, Manager::Initialize);
  EXPECT_FALSE(initialised->mSuccess);
  EXPECT_EQ(initialised->mMessage, "");

  // The port applies from the next operation on.
  proxy.setPgPort(connection().mPort);
  const std::optional<End> reached = initializeManager();
  ASSERT_TRUE(reached);
  EXPECT_TRUE(reached->mSuccess) << reached->mMessage;
}

TEST_F(VerdanceProxyTest, InitializeChecksVersionSettingsAndBuildList) {
  struct Case {
    const char* name;
    const char* statement; // run on a fresh administration database
    bool success;
    const char* message;
    // Text expected in the log at critical level; an empty string skips that check. It is separate
    // from the message of the End, which stays empty for faults in the settings.
    const char* critical;
  };
  // The port is accepted in hexadecimal: 0x23F0 is 8192 + 768 + 240 = 9200. The value '9200ab'
  // must fail although it begins with a valid number, so a parser that stops at the first letter
  // would not pass.
  const std::vector<Case> cases = {
      {"ready", "", true, "", ""},
      {"hexadecimal port", "UPDATE \"ProxyAdministration\".\"Settings\" SET propvalue='0x23F0' WHERE propname='elasticport'",
       true, "", ""},
      {"schema 6.0", "UPDATE \"ProxyAdministration\".\"Version\" SET major=6, minor=0", false,
       "Pg DB version mismatch got 6.0, expecting 7.0", "Pg DB version mismatch got 6.0, expecting 7.0"},
      {"no working folder", "DELETE FROM \"ProxyAdministration\".\"Settings\" WHERE propname='workingfolder'", false,
       "", "Failed to retrieve 'workingfolder'"},
      {"port with letters", "UPDATE \"ProxyAdministration\".\"Settings\" SET propvalue='9200ab' WHERE propname='elasticport'",
       false, "", "Failed to parse 'elasticport'"},
      {"unreadable build list", "DROP TABLE \"ProxyAdministration\".\"Builds\" CASCADE", false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case's manager goes before its database is replaced, so none of its operations
    // can run against the new one.
    mManager.reset();
    ASSERT_TRUE(makeAdministrationDb({{"workingfolder", dataFolder()}, {"elasticport", "9200"}}));
    if (*c.statement) {
      // If the change failed, the case would run on an unaltered database and test something else.
      ASSERT_NE(sql(c.statement), "ERROR");
    }
    // Created anew for each case, so an entry logged by an earlier one cannot satisfy the checks.
    qztest::LogCapture log;
    const std::optional<End> end = initializeManager();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->mOperation, Manager::Initialize);
    EXPECT_EQ(end->mSuccess, c.success);
    EXPECT_EQ(end->mMessage, c.message);
    if (*c.critical) {
      EXPECT_TRUE(log.has(qz::CRITICAL, "", c.critical));
    }
    // The quoted setting name tells the settings faults apart: "Failed to parse 'elasticport'" has
    // a quote, the version mismatch has none. A new case with a quote in its critical text would
    // be classed as a settings fault.
    const bool settingsFault = std::string(c.critical).find("'") != std::string::npos;
    EXPECT_EQ(log.has(qz::CRITICAL, "", "Error while extracting settings"), settingsFault);
    // A manager that is not initialised refuses every other operation.
    ASSERT_TRUE(manager().cleanUp());
    const std::optional<End> cleaned = mSignals.waitEnd(mSignals.endCount() + 1);
    ASSERT_TRUE(cleaned);
    EXPECT_EQ(cleaned->mSuccess, c.success);
    EXPECT_EQ(cleaned->mMessage, "");
  }
}

TEST_F(VerdanceProxyTest, BuildListByProjectNameAndGenerationDate) {
  {
    // The inner block destroys this connection object before the manager initialises.
    kv::proxy::ProxyDb database(connection(), kv::proxy::ProxyDb::VerdanceProxy());
    ASSERT_TRUE(database.openProxyConnection());
    struct Build {
      const char* id;
      const char* project;
      const char* projectComment;
      const char* generated;
      kv::proxy::BuildType type;
    };
    // The rows are deliberately out of order, by project and by date within Alpha. The expected
    // result is {b3}, {b2}, {b1}, which neither insertion order nor id order would give.
    const std::vector<Build> builds = {
        {"{b1}", "p-zulu", "Zulu", "2024-03-01T10:00:00", kv::proxy::BT_Parcela},
        {"{b2}", "p-alpha", "Alpha", "2024-05-01T10:00:00", kv::proxy::BT_Downloaded},
        {"{b3}", "p-alpha", "Alpha", "2023-01-01T10:00:00", kv::proxy::BT_Parcela},
    };
    for (const Build& build : builds) {
      ASSERT_TRUE(database.createOrReplaceBuildStatus(build.id, build.project, "", build.type));
      // The JSON is joined by hand without escaping, so the values above must not contain quotes
      // or backslashes.
      const std::string properties = std::string("{\"projectcomment\":\"") + build.projectComment +
                                     "\",\"generationdate\":\"" + build.generated + "\",\"buildid\":\"" + build.id +
                                     "\",\"projectid\":\"" + build.project + "\"}";
      ASSERT_TRUE(database.updateBuildStatus(build.id, kv::proxy::BS_Published, "", &properties, nullptr, ""));
    }
    // Milliseconds since the epoch, the start of 2100 in UTC. Only {b2} gets a credential, which
    // is why it has an expiry below and {b3} has an invalid one.
    ASSERT_TRUE(database.addCredential("{b2}", 4102444800000ull));
  }
  const std::optional<End> end = initializeManager();
  ASSERT_TRUE(end);
  ASSERT_TRUE(end->mSuccess) << end->mMessage;

  const std::vector<kv::LocalProjectBuilds> projects = manager().getLocalBuilds();
  // The sizes are asserted before anything is indexed.
  ASSERT_EQ(projects.size(), 2u);
  EXPECT_EQ(projects[0].mProjectName.toStdString(), "Alpha");
  EXPECT_EQ(projects[0].mProjectId.toStdString(), "p-alpha");
  EXPECT_EQ(projects[1].mProjectName.toStdString(), "Zulu");
  ASSERT_EQ(projects[0].mBuilds.size(), 2u);
  ASSERT_EQ(projects[1].mBuilds.size(), 1u);
  const kv::LocalBuild& older = projects[0].mBuilds[0];
  const kv::LocalBuild& newer = projects[0].mBuilds[1];
  EXPECT_EQ(older.mProperties.getBuildId(), "{b3}");
  EXPECT_EQ(newer.mProperties.getBuildId(), "{b2}");
  EXPECT_EQ(older.mGenerationDate, QDateTime::fromString("2023-01-01T10:00:00", Qt::ISODate));
  EXPECT_TRUE(older.mValid);
  EXPECT_FALSE(older.mExpiry.isValid());
  EXPECT_EQ(older.mBuildType, kv::proxy::BT_Parcela);
  EXPECT_EQ(newer.mBuildType, kv::proxy::BT_Downloaded);
  EXPECT_EQ(newer.mExpiry.toMSecsSinceEpoch(), 4102444800000ll);
  // The published flag follows the statuses the clean-up left.
  for (const kv::LocalProjectBuilds& project : projects) {
    // The expectation is computed from the builds' own statuses, so the check holds whichever
    // statuses Initialize left.
    bool published = false;
    for (const kv::LocalBuild& build : project.mBuilds) published = published || build.mStatus == 5;
    EXPECT_EQ(project.mHasPublishedBuild, published);
  }

  manager().clearLocalBuilds();
  EXPECT_TRUE(manager().getLocalBuilds().empty());
}

// Half installed means here that a database and a folder carry the build's id, but no build was
// recorded in the administration database.
TEST_F(VerdanceProxyTest, FullCleanUpRemovesAHalfInstalledBuild) {
  const std::string id = "{0b6d5c4e-3f2a-4b1c-9d8e-7f6a5b4c3d2e}";
  // The braces and hyphens in the id require a double-quoted identifier; the query below compares
  // the same id as a single-quoted string.
  ASSERT_NE(sql("CREATE DATABASE \"" + id + "\"", "postgres"), "ERROR");
  ASSERT_NE(sql("COMMENT ON DATABASE \"" + id + "\" IS '{}'", "postgres"), "ERROR");
  const std::string folder = workingFolder() + "/" + id;
  std::filesystem::create_directories(folder + "/geometry");
  // The temporary stream closes at the end of the statement, so the file is on disk before the
  // manager starts. A file in a subfolder means that the removal has to be recursive.
  std::ofstream(folder + "/geometry/part.bin") << "data";
  const std::string exists = "SELECT count(*) FROM pg_database WHERE datname='" + id + "'";

  const std::optional<End> initialised = initializeManager();
  ASSERT_TRUE(initialised);
  ASSERT_TRUE(initialised->mSuccess) << initialised->mMessage;
  // The light form at Initialize leaves both.
  EXPECT_EQ(sql(exists, "postgres"), "1");
  EXPECT_TRUE(std::filesystem::exists(folder));

  ASSERT_TRUE(manager().cleanUp());
  const std::optional<End> cleaned = mSignals.waitEnd(2);
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned->mOperation, Manager::CleanUp);
  EXPECT_TRUE(cleaned->mSuccess);
  EXPECT_EQ(cleaned->mMessage, "");
  EXPECT_EQ(sql(exists, "postgres"), "0");
  EXPECT_FALSE(std::filesystem::exists(folder));
  // The clean-up empties the working folder but must keep the folder itself.
  EXPECT_TRUE(std::filesystem::exists(workingFolder()));
  EXPECT_TRUE(manager().getLocalBuilds().empty());
}

// The cancel may land before, during or after the run, and the End must report success in each
// case. What a cancelled run left behind is therefore not checked.
TEST_F(VerdanceProxyTest, CancelledFullCleanUpEndsTrue) {
  const std::optional<End> initialised = initializeManager();
  ASSERT_TRUE(initialised);
  ASSERT_TRUE(initialised->mSuccess) << initialised->mMessage;
  // Several nested folders give the clean-up enough work for the cancel to have something to
  // interrupt.
  for (int i = 0; i < 20; ++i)
    std::filesystem::create_directories(workingFolder() + "/{leftover-" + std::to_string(i) + "}/a/b");
  ASSERT_TRUE(manager().cleanUp());
  manager().cancel();
  const std::optional<End> cleaned = mSignals.waitEnd(2);
  ASSERT_TRUE(cleaned);
  EXPECT_EQ(cleaned->mOperation, Manager::CleanUp);
  EXPECT_TRUE(cleaned->mSuccess);
  EXPECT_EQ(cleaned->mMessage, "");
  // A later request clears the flag: the next full run removes everything.
  ASSERT_TRUE(manager().cleanUp());
  const std::optional<End> again = mSignals.waitEnd(3);
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->mSuccess);
  EXPECT_FALSE(std::filesystem::exists(workingFolder() + "/{leftover-0}"));
}

// Requests and reads on the requesting thread, and cancels from a thread of
// their own, race the manager's operations for a bounded time: every
// operation ends within its limit, and a manager destroyed mid-operation
// waits for it.
TEST_F(VerdanceProxyTest, RequestsCancelsAndReadsRaceTheOperations) {
  const std::optional<End> initialised = initializeManager();
  ASSERT_TRUE(initialised);
  ASSERT_TRUE(initialised->mSuccess) << initialised->mMessage;
  Manager& proxy = manager();
  std::atomic<bool> stop{false};
  std::thread canceller([&] {
    while (!stop.load()) {
      proxy.cancel();
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  // Starts at 1 for the end of Initialize.
  std::size_t ends = 1;
  int rounds = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  // At least 6 rounds run however slow the machine is, so each of the three requests is made
  // twice; after that, 3 seconds or 30 rounds end the loop.
  while (rounds < 6 || (std::chrono::steady_clock::now() < until && rounds < 30)) {
    std::filesystem::create_directories(workingFolder() + "/{leftover-" + std::to_string(rounds) + "}/a");
    // Rounds 0 and 3 clean up, 1 and 4 remove, 2 and 5 renew. The success of the End is not
    // checked, as the build is missing and a cancel can arrive at any moment.
    const bool requested = rounds % 3 == 0   ? proxy.cleanUp()
                           : rounds % 3 == 1 ? proxy.removeBuild("{missing}")
                                             : proxy.renewBuild("{missing}", 1);
    ASSERT_TRUE(requested) << "round " << rounds;
    // The lists are read while the operation rebuilds them.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Keeps reading until the count passes the ends already seen; the time limit stops a lost end
    // from spinning here for good.
    while (mSignals.endCount() <= ends && std::chrono::steady_clock::now() < limit) {
      (void)proxy.getLocalBuilds();
      (void)proxy.getLocalSession();
      std::this_thread::yield();
    }
    const std::optional<End> end = mSignals.waitEnd(++ends, std::chrono::seconds(60));
    ASSERT_TRUE(end) << "round " << rounds;
    ++rounds;
  }
  // The canceller holds a reference to the manager, so it must be joined before the manager is
  // destroyed.
  stop = true;
  canceller.join();
  // Destroyed with a clean-up requested: one that started ends first, one
  // that had not is dropped.
  ASSERT_TRUE(proxy.cleanUp());
  const auto before = std::chrono::steady_clock::now();
  mManager.reset();
  // After 6 rounds ends is 7, so the count may be 7 if the clean-up was dropped or 8 if it ran.
  EXPECT_LE(mSignals.endCount(), ends + 1);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(60));
}

// With no request ever made, destruction must not wait for one to arrive.
TEST_F(VerdanceProxyTest, IdleManagerEndsAtOnce) {
  manager();
  const auto before = std::chrono::steady_clock::now();
  mManager.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
}

} // namespace
