// Project resources against the administration database and document
// stores of the test cluster, a CouchDB stand-in of the test's own in its
// full mode, the search stand-in, and the loopback server's canned replies
// where a test must see which requests were sent.

#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>
#include <DaemonRelayCore/ProjectResourcesHelper.h>
#include <DaemonRelayCore/ProxyProjectDbInfo.h>

#include "CannedRoutes.h"
#include "CouchTestSupport.h"
#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <HttpKit/CouchToEsRiver.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <PgRecordStore/DocStoreRiver.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using kv::proxy::behavior::ProjectResourcesHelper;
using qz::http::HttpHelpers;
using qztest::TestServer;

using Canned = qztest::CannedRoutes;

/// A loopback TCP relay to the cluster: connections made through it live on
/// after `closeListener`, new ones are refused, as when the server host goes
/// away under an open session.
class Relay {
public:
  // The port in the zeroed address is 0, so the system picks a free one and getsockname reads it
  // back. The thread starts last, because it uses the listener from its first round on.
  explicit Relay(std::uint16_t target) : mTarget(target) {
    mListener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (::bind(mListener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(mListener, 8) != 0 ||
        ::getsockname(mListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "relay socket";
    mPort = ntohs(address.sin_port);
    mThread = std::thread([this] { pump(); });
  }
  // The thread is stopped and joined before a descriptor is closed. It polls these sockets and may
  // itself close the listener and set it to -1, so reading either earlier would race with it.
  ~Relay() {
    mStop = true;
    mThread.join();
    for (int fd : mSockets) ::close(fd);
    if (mListener >= 0) ::close(mListener);
  }
  std::uint16_t port() const { return mPort; }
  // Only raises a flag. The relay thread closes the listener at the start of its next round, so
  // the port can still accept for a moment after this returns; WaitUntilRefused bridges that gap.
  void closeListener() { mCloseListener = true; }

private:
  // One thread serves the listener and all pairs. The 20 ms poll limit bounds how long a raised
  // flag goes unnoticed while the sockets are quiet.
  void pump() {
    std::vector<std::pair<int, int>> pairs;
    while (!mStop) {
      if (mCloseListener && mListener >= 0) {
        ::close(mListener);
        // The -1 keeps the closed descriptor out of later polls and out of the destructor, where
        // its number might by then belong to another file.
        mListener = -1;
      }
      // Rebuilt in each round in a fixed order: the listener if it is open, then two entries per
      // pair. The index below walks the results in exactly that order.
      std::vector<pollfd> fds;
      if (mListener >= 0) fds.push_back({mListener, POLLIN, 0});
      for (const auto& [a, b] : pairs) {
        fds.push_back({a, POLLIN, 0});
        fds.push_back({b, POLLIN, 0});
      }
      // A timeout or an error of poll leads back to the loop head, where both flags are read
      // again.
      if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
      std::size_t at = 0;
      // The index moves past the listener's entry only if that entry exists, since the left side
      // is tested first. With the listener closed, entry 0 already belongs to the first pair.
      if (mListener >= 0 && (fds[at++].revents & POLLIN)) {
        const int client = ::accept(mListener, nullptr, nullptr);
        const int server = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(mTarget);
        // The pair is kept only once the cluster side is connected as well, and both descriptors
        // are noted for the destructor.
        if (client >= 0 && ::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
          pairs.emplace_back(client, server);
          mSockets.push_back(client);
          mSockets.push_back(server);
        }
        // The list of pairs may have grown since the poll and no longer matches its results. Data
        // waiting on older pairs is not lost, as the next poll reports it again.
        continue;
      }
      // Takes a to b before b to a, the order in which the two entries were added, so that each
      // result is read for its own socket.
      for (const auto& [a, b] : pairs)
        for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}})
          if (fds[at++].revents & (POLLIN | POLLHUP)) {
            char buffer[65536];
            const ssize_t n = ::read(from, buffer, sizeof(buffer));
            if (n > 0) (void)!::write(to, buffer, static_cast<std::size_t>(n));
          }
    }
  }

  std::uint16_t mTarget;
  std::uint16_t mPort = 0;
  int mListener = -1;
  // Filled by the relay thread and read by the destructor after the join, so it needs no lock.
  std::vector<int> mSockets;
  // The only members both threads use while the relay runs apart from the port, which is fixed
  // before the thread starts.
  std::atomic<bool> mStop{false}, mCloseListener{false};
  std::thread mThread;
};

/// Until a connection to the port is refused, at most 10 s.
bool WaitUntilRefused(std::uint16_t port) {
  // 1000 tries with 10 ms between them make up the limit. A try that still gets through is closed
  // at once and leaves the relay with one more pair.
  for (int i = 0; i < 1000; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool refused = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0;
    ::close(fd);
    if (refused) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ProjectResourcesTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { msCouch = std::make_unique<qztest::PrivateCouchServer>("fullCouchDB"); }
  static void TearDownTestSuite() { msCouch.reset(); }

  void SetUp() override {
    // Checked here and not where the server is started, so that each test stops at once with this
    // message if the start failed.
    ASSERT_TRUE(msCouch->started());
    ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Static));
    ASSERT_TRUE(mDb.openProxyConnection());
    mProject = qzpgtest::Unique("res");
    mStore = mProject + "_docstore";
    // Roles belong to the whole cluster and outlive the test databases. The role may therefore
    // exist already, or another session may create it at the same moment, and both errors are
    // swallowed.
    qzpgtest::RawQuery("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object OR "
                       "unique_violation THEN NULL; END $$;");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mStore));
  }
  void TearDown() override {
    // The river and the manager go first, so that neither is still at work on the databases
    // dropped below.
    mRiver.reset();
    mManager.reset();
    // PostgreSQL refuses to drop a database marked as a template. One test sets that mark, and if
    // it stops early the store would otherwise stay on the cluster.
    qzpgtest::RawQuery("UPDATE pg_database SET datistemplate = false WHERE datname = '" + mStore + "'");
    qz::pg::qzPostgreConnection::DropPgDb(qzpgtest::Params(mStore), &mPgPool);
    // The session is closed before its database is dropped, because PostgreSQL does not drop a
    // database in use unless forced to.
    mDb.closeProxyConnection();
    proxytest::DropProxyDatabase();
  }

  /// "type:available" of the project's rows, in list order.
  std::string rows() {
    std::list<kv::proxy::tProxyProjectDbInfo> list;
    EXPECT_TRUE(mDb.getProxyProjectDbInfoList(list));
    // Each entry ends in a space, so expected texts do too, as in "assetdb:1 metadatastore:0 ". An
    // empty text means that the project has no rows.
    std::string text;
    for (const auto& row : list)
      if (row.mProjectId == mProject) text += row.mDbType + (row.mIsDbAvailable ? ":1 " : ":0 ");
    return text;
  }
  // Asks the cluster's catalogue instead of connecting to the store, so the question leaves no
  // session there that could get in the way of a later drop.
  bool storeExists() {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + mStore + "'") == "1";
  }
  // The administration connection's parameters with the store's name put in. The tests look up the
  // river's registration with the same values.
  qz::pg::qzPostgreConnectionParameters storeParameters() {
    qz::pg::qzPostgreConnectionParameters parameters = mDb.getConnectionParameters();
    parameters.mDbName = mStore;
    return parameters;
  }
  // Builds a helper on the given servers. The river and the manager are made on first demand, stay
  // owned by the fixture and are shared by later helpers of the same test, so the manager keeps
  // the addresses of the call that created it. Without withRiver the helper gets null even if the
  // fixture already has a river.
  std::unique_ptr<ProjectResourcesHelper> helper(const qz::couch::CouchConnectionParameters& couch,
                                                 const qz::elasticsearch::ESConnectionParameters& es,
                                                 bool withRiver = true, bool withManager = false) {
    if (withRiver && !mRiver) mRiver = std::make_unique<kv::proxy::DocStoreRiver>(1, 1000, false);
    if (withManager && !mManager) {
      qz::couch::CouchToEsRiverManager::Parameters parameters;
      parameters.mCouchParameters = couch;
      parameters.mESParameters = es;
      parameters.mWorkerCount = 1;
      mManager = std::make_unique<qz::couch::CouchToEsRiverManager>(parameters);
    }
    return std::make_unique<ProjectResourcesHelper>(mDb, mHttpPool, mPgPool, couch, es,
                                                    withRiver ? mRiver.get() : nullptr, nullptr,
                                                    withManager ? mManager.get() : nullptr, nullptr, nullptr);
  }

  static std::unique_ptr<qztest::PrivateCouchServer> msCouch;
  proxytest::TestProxyDb mDb;
  qz::http::HttpConnectionPool mHttpPool;
  qz::pg::qzPostgreConnectionPool mPgPool{"resources"};
  std::unique_ptr<kv::proxy::DocStoreRiver> mRiver;
  std::unique_ptr<qz::couch::CouchToEsRiverManager> mManager;
  std::string mProject, mStore;
};
std::unique_ptr<qztest::PrivateCouchServer> ProjectResourcesTest::msCouch;

// With four available rows and no refresh, the rows alone decide. Both server addresses lead to
// the canned server, so a request to either would show in its log, and the store stays absent
// although its row calls it available.
TEST_F(ProjectResourcesTest, AvailableRowsWithoutRefreshContactNoServer) {
  for (const char* type : {"assetdb", "assetindex", "metadataindex", "metadatastore"})
    ASSERT_TRUE(mDb.registerProjectDbInfo(mProject, type, true));
  Canned canned("{}");
  auto resources = helper(canned.at(), canned.at());
  EXPECT_TRUE(resources->checkOrCreateProjectResources(mProject, false, false, false, false));
  EXPECT_EQ(canned.requests().size(), 0u);
  EXPECT_FALSE(storeExists());
  EXPECT_EQ(rows(), "assetdb:1 assetindex:1 metadataindex:1 metadatastore:1 ");
}

TEST_F(ProjectResourcesTest, MetadataResourcesAreMadeAndRecorded) {
  // Answers the GET for the project's name with status 200, which stands for an existing alias.
  Canned found("{\"" + mProject + "\": {\"status\": 200, \"chunks\": [\"{}\"]}}");
  auto resources = helper(msCouch->parameters(), found.at());
  // Without rows: both are registered, the store is made and its river
  // registered; the index row takes the outcome of the alias GET.
  EXPECT_TRUE(resources->checkOrCreateProjectResources(mProject, false, true, false, false));
  EXPECT_TRUE(storeExists());
  EXPECT_TRUE(mRiver->isRiverRegistered(storeParameters()));
  EXPECT_EQ(rows(), "metadataindex:1 metadatastore:1 ");
  // An existing store that is registered unavailable: a check without
  // refresh records nothing, a refresh records it; a missing alias marks the
  // index unavailable.
  ASSERT_TRUE(mDb.updateProjectDbInfo(mProject, "metadatastore", false));
  // No routes at all, so the alias is not found. The second helper shares the database and the
  // river with the first and differs in the search address only.
  Canned missing("{}");
  auto other = helper(msCouch->parameters(), missing.at());
  EXPECT_TRUE(other->checkOrCreateProjectResources(mProject, false, true, false, false));
  // The index row keeps its 1 although the alias is gone, because an available row is not checked
  // again without a refresh.
  EXPECT_EQ(rows(), "metadataindex:1 metadatastore:0 ");
  EXPECT_TRUE(other->checkOrCreateProjectResources(mProject, true, true, false, false));
  EXPECT_EQ(rows(), "metadataindex:0 metadatastore:1 ");
}

TEST_F(ProjectResourcesTest, FlagsChooseTheResources) {
  Canned canned("{}");
  qztest::LogCapture log;
  // No river: refused before anything, whatever the flags.
  EXPECT_FALSE(helper(msCouch->parameters(), canned.at(), false)->checkOrCreateProjectResources(
      mProject, false, true, true, false));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "checkOrCreateProjectResources internal error"));
  auto resources = helper(msCouch->parameters(), canned.at());
  // Each of the two flags confines the call to its own kind of resource. With both set nothing is
  // left to do, and the call succeeds without adding a row.
  EXPECT_TRUE(resources->checkOrCreateProjectResources(mProject, false, true, true, false));
  EXPECT_EQ(rows(), "");
  // The asset database alone; an empty id fails the call and the others are
  // still handled.
  EXPECT_FALSE(resources->checkOrCreateProjectResources(std::set<std::string>{"", mProject}, false, false, true,
                                                        false));
  // The empty id sorts first in the set, so it is met before the real project, whose asset
  // database is made all the same.
  EXPECT_EQ(rows(), "assetdb:1 ");
  // The server is asked directly, as the row alone would not prove that the database was made.
  kv::deployment::MetadataSwissKnifeCdb couch(nullptr, msCouch->parameters());
  EXPECT_TRUE(couch.isCouchDbExists(mProject + "_assets"));
  EXPECT_FALSE(storeExists());
  // The canned server plays the search server here, so neither the refused call nor the asset
  // database may touch the indexes.
  EXPECT_EQ(canned.requests().size(), 0u);
}

// Makes all resources, then removes them in two calls, the first of which is kept from dropping
// the store.
TEST_F(ProjectResourcesTest, EveryResourceIsMadeThenRemovedIndexesFirst) {
  auto resources = helper(msCouch->parameters(), qztest::Es(), true, true);
  ASSERT_TRUE(resources->checkOrCreateProjectResources(mProject, true, false, false, false));
  // Compares only the two asset entries; the metadata entries after them may take either value
  // here.
  EXPECT_NE(rows().find("assetdb:1 assetindex:1 "), std::string::npos) << rows();
  EXPECT_TRUE(mManager->getIndexInfo(mProject + "_assets", nullptr, nullptr, nullptr));

  // A store that cannot be dropped keeps its row and leaves the result true.
  qzpgtest::RawQuery("UPDATE pg_database SET datistemplate = true WHERE datname = '" + mStore + "'");
  qztest::LogCapture log;
  EXPECT_TRUE(resources->removeProjectResources(mProject, true));
  // Both index rows are gone although the store could not be dropped, so the indexes do not wait
  // for the store's removal. The asset database's row also outlasts this call and goes with the
  // next one, which passes false.
  EXPECT_EQ(rows(), "assetdb:1 metadatastore:1 ");
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to remove docstore " + mStore));
  // The river lets go of the store even though the store itself remains.
  EXPECT_FALSE(mRiver->isRiverRegistered(storeParameters()));
  EXPECT_FALSE(mManager->getIndexInfo(mProject + "_assets", nullptr, nullptr, nullptr));

  qzpgtest::RawQuery("UPDATE pg_database SET datistemplate = false WHERE datname = '" + mStore + "'");
  // The messages checked below must come from the second removal and not from the first.
  log.clear();
  EXPECT_TRUE(resources->removeProjectResources(mProject, false));
  EXPECT_EQ(rows(), "");
  EXPECT_FALSE(storeExists());
  kv::deployment::MetadataSwissKnifeCdb couch(nullptr, msCouch->parameters());
  EXPECT_FALSE(couch.isCouchDbExists(mProject + "_assets"));
  EXPECT_TRUE(log.has(qz::DEBUG, "cleanup", "Remove asset db '" + mProject + "_assets'"));
  EXPECT_TRUE(log.has(qz::DEBUG, "cleanup", "Remove metadata docstore '" + mStore + "'"));
  // An empty id fails the call here too, even when it is the only one.
  EXPECT_FALSE(resources->removeProjectResources(std::set<std::string>{""}, false));
}

// The administration session stays usable while new connections are refused, so rows can still be
// read and written but the store can be neither checked nor made.
TEST_F(ProjectResourcesTest, AnUnreachableServerLeavesTheStoreUnavailableAndGoesOn) {
  Relay relay(static_cast<std::uint16_t>(qzpgtest::Cluster().mPort));
  // Host and port are replaced by the relay's. The host is given as a number because the relay
  // listens on the IPv4 loopback address only.
  qz::pg::qzPostgreConnectionParameters parameters = qzpgtest::Params();
  parameters.mHost = "127.0.0.1";
  parameters.mPort = relay.port();
  kv::proxy::ProxyDb proxy(parameters, kv::proxy::ProxyDb::AllProxies());
  // Must be open before the listener closes, since this session has to go through the relay as
  // well.
  ASSERT_TRUE(proxy.openProxyConnection());
  relay.closeListener();
  // Without the wait the helper might still reach the cluster in the relay's last round and create
  // the store.
  ASSERT_TRUE(WaitUntilRefused(relay.port()));
  kv::proxy::DocStoreRiver river(1, 1000, false);
  Canned found("{\"" + mProject + "\": {\"status\": 200, \"chunks\": [\"{}\"]}}");
  ProjectResourcesHelper resources(proxy, mHttpPool, mPgPool, msCouch->parameters(), found.at(), &river, nullptr,
                                   nullptr, nullptr, nullptr);
  qztest::LogCapture log;
  // An unreachable server does not fail the call. The store's row is recorded as 0, and the index
  // row still takes the result of its alias request.
  EXPECT_TRUE(resources.checkOrCreateProjectResources(mProject, false, true, false, false));
  // Being unable to connect is not reported as a failed creation.
  EXPECT_FALSE(log.has(qz::CRITICAL, "", "Fail to create"));
  EXPECT_FALSE(storeExists());
  // Read through the fixture's own connection, which does not pass through the relay.
  EXPECT_EQ(rows(), "metadataindex:1 metadatastore:0 ");
  // Closed while the relay still forwards, so the session ends in the normal way.
  proxy.closeProxyConnection();
}

TEST_F(ProjectResourcesTest, AStoreIsCreatedOnceAndAnExistingOneIsLeftAlone) {
  kv::deployment::ServersSwissKnife servers(&mPgPool);
  ASSERT_TRUE(servers.createProjectDocStoreDb(storeParameters()));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT count(*) FROM \"DocStore\".\"Version\"", mStore), "1");
  // A marker that would vanish if the second creation dropped the store or built it anew.
  qzpgtest::RawQuery("INSERT INTO \"DocStore\".\"Documents\" (docname, ts, type) VALUES ('kept', 1, 1)", mStore);
  qztest::LogCapture log;
  // Creating over an existing store is an error with a critical line, not a silent success. A
  // caller has to test for the store first.
  EXPECT_FALSE(servers.createProjectDocStoreDb(storeParameters()));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "createProjectDocStoreDb : failed to create the db " + mStore));
  EXPECT_EQ(qzpgtest::RawQuery("SELECT docname FROM \"DocStore\".\"Documents\"", mStore), "kept");
}

// Many projects in one call: each step finds its row among all of them
// (a linear search per step made 20,000 projects take 18 s here).
TEST_F(ProjectResourcesTest, ManyAvailableProjectsAreFoundWithoutARequest) {
  // Joins 20,000 numbers with four types into 80,000 rows in a single statement; registering them
  // one by one would dominate the running time.
  proxytest::ProxySql("INSERT INTO \"ProxyAdministration\".\"ProjectDbsInfo\" (projectid, dbtype, isdbavailable) "
                      "SELECT 'w' || i, t, true FROM generate_series(1, 20000) i, "
                      "unnest(ARRAY['assetdb','assetindex','metadataindex','metadatastore']) t");
  std::set<std::string> ids;
  // The ids repeat the SQL's naming, "w1" to "w20000", so each finds its four rows.
  for (int i = 1; i <= 20000; ++i) ids.insert("w" + std::to_string(i));
  Canned canned("{}");
  auto resources = helper(canned.at(), canned.at());
  EXPECT_TRUE(resources->checkOrCreateProjectResources(ids, false, false, false, false));
  EXPECT_EQ(canned.requests().size(), 0u);
  // The rows are unchanged as well: none was added and none was marked unavailable.
  EXPECT_EQ(proxytest::ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"ProjectDbsInfo\" WHERE isdbavailable"),
            "80000");
}

} // namespace
