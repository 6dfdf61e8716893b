// The uninstall of a proxy service's data against a role-10 administration
// database and build databases of the test cluster, the search stand-in (an
// alias over two slots, whose deletion it refuses as Elasticsearch 6 does)
// and a CouchDB stand-in of the test's own.

#include "CouchTestSupport.h"
#include "HttpKitTestServer.h"
#include "ProxyTestSupport.h"

#include <DaemonRelayCore/MaintenanceBehaviors.h>
#include <DaemonRelayCore/MetadataSwissKnifeCdb.h>

#include <QzLogCapture.h>
#include <QzTestSupport.h>

#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

namespace fs = std::filesystem;
using qz::http::HttpHelpers;
using qztest::TestServer;

/// A loopback port on which nothing listens.
std::uint16_t ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Zeroed, so the port is 0 and bind lets the system choose a free one, which getsockname then
  // reads back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  // The port is held in network byte order: the bytes 1F 90 become 8080 on any host.
  return ntohs(address.sin_port);
}

class UninstallTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { msCouch = std::make_unique<qztest::PrivateCouchServer>("fullCouchDB"); }
  static void TearDownTestSuite() { msCouch.reset(); }

  void SetUp() override {
    ASSERT_TRUE(msCouch->started());
    // One file lies two folders deep and one at the top, so emptying the folder has to recurse.
    fs::create_directories(mWork.file("sub/deeper"));
    std::ofstream(mWork.file("sub/deeper/file")) << "x";
    std::ofstream(mWork.file("top")) << "x";
  }
  // Also runs after an uninstall that has already dropped the database, so it has to cope with a
  // missing one.
  void TearDown() override { proxytest::DropProxyDatabase(); }

  bool databaseExists(const std::string& name) {
    return qzpgtest::RawQuery("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") == "1";
  }
  qz::Url es(const std::string& path) { return TestServer::At(TestServer::Get().mEs, path); }
  // Asks for the mapping, which answers for an index as well as for an alias, so one helper checks
  // both.
  bool esExists(const std::string& name) {
    qz::http::HttpConnection connection(true);
    return HttpHelpers::HttpGet(connection, es(name + "/_mapping"));
  }

  /// The uninstall's own WARNING lines (the connection layers log theirs).
  std::vector<std::string> ownWarnings() const {
    // Collected in the order of logging, and only lines that begin with one of the three prefixes,
    // so a test can compare the whole list.
    std::vector<std::string> warnings;
    for (const qztest::CapturedLine& line : mLog.lines())
      if (line.type == qz::WARNING && (line.message.rfind("Fail to remove", 0) == 0 ||
                                       line.message.rfind("Fail to drop", 0) == 0 ||
                                       line.message.rfind("UninstallProxyServiceData", 0) == 0))
        warnings.push_back(line.message);
    return warnings;
  }

  static std::unique_ptr<qztest::PrivateCouchServer> msCouch;
  qztest::ScopedTempDir mWork;
  qztest::LogCapture mLog;
};
std::unique_ptr<qztest::PrivateCouchServer> UninstallTest::msCouch;

TEST_F(UninstallTest, EverythingTheServiceMadeGoesButTheWorkingFolder) {
  const std::string project = qzpgtest::Unique("uninstall");
  const std::string b1 = "{" + qzpgtest::Unique("ub1") + "}", b2 = "{" + qzpgtest::Unique("ub2") + "}";
  {
    // The block ends the life of the test's own connection object before the uninstall has to drop
    // the same database.
    ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Verdance));
    proxytest::TestProxyDb db;
    ASSERT_TRUE(db.openProxyConnection());
    for (const std::string& build : {b1, b2}) {
      ASSERT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + build + "\""), "");
      // The uninstall is given no build or project names, only servers and a folder. These rows
      // are where it can learn of both builds and of the project.
      ASSERT_TRUE(db.createOrReplaceBuildStatus(build, project, "", kv::proxy::BT_Parcela));
    }
  }
  ASSERT_EQ(qzpgtest::RawQuery("CREATE DATABASE \"" + project + "\""), "");
  // The project's index: two slots and the master alias on one of them.
  qz::http::HttpConnection connection(true);
  for (const char* slot : {"_a", "_b"}) ASSERT_TRUE(HttpHelpers::HttpPut(connection, es(project + slot), "{}", 200));
  // The alias carries the plain project name and points at the "_a" slot; "_b" stays without an
  // alias and must be found by other means.
  const std::string actions = R"({"actions":[{"add":{"index":")" + project + R"(_a","alias":")" + project + R"("}}]})";
  ASSERT_TRUE(HttpHelpers::HttpPostJson(connection, es("_aliases"), actions.data(), actions.size(), 200));
  // Shows that the alias resolves beforehand, so that its absence after the uninstall means
  // something.
  ASSERT_TRUE(esExists(project));
  // The project's CouchDB database is already gone: not a failure.
  kv::deployment::MetadataSwissKnifeCdb couch(nullptr, msCouch->parameters());
  ASSERT_FALSE(couch.isCouchDbExists(project));

  EXPECT_TRUE(kv::proxy::behavior::UninstallProxyServiceData(
      qzpgtest::Params(), msCouch->parameters(), qz::elasticsearch::ESConnectionParameters(es("")), mWork.path()));
  for (const std::string& database : {b1, b2, project, std::string("LumerisProxy")})
    EXPECT_FALSE(databaseExists(database)) << database;
  // The alias is refused as a target for deletion, so it can only vanish together with the slot
  // behind it.
  for (const std::string& index : {project, project + "_a", project + "_b"}) EXPECT_FALSE(esExists(index)) << index;
  EXPECT_TRUE(fs::is_directory(mWork.path()));
  // The folder is emptied but must itself remain.
  EXPECT_TRUE(fs::is_empty(mWork.path()));
  EXPECT_TRUE(ownWarnings().empty());
}

TEST_F(UninstallTest, AnUnreachableServerStillEmptiesTheWorkingFolder) {
  qz::pg::qzPostgreConnectionParameters unreachable = qzpgtest::Params();
  // Only the port of the PostgreSQL server changes; the other two servers stay reachable.
  unreachable.mPort = ClosedPort();
  EXPECT_FALSE(kv::proxy::behavior::UninstallProxyServiceData(
      unreachable, msCouch->parameters(), qz::elasticsearch::ESConnectionParameters(es("")), mWork.path()));
  // The exact list shows that the uninstall goes on after the first failure: it still tries to
  // drop the administration database, and then empties the folder, while the result stays false.
  EXPECT_EQ(ownWarnings(), (std::vector<std::string>{"UninstallProxyServiceData could not open service db",
                                                "Fail to remove LumerisProxy db"}));
  EXPECT_TRUE(fs::is_directory(mWork.path()));
  EXPECT_TRUE(fs::is_empty(mWork.path()));
}

TEST_F(UninstallTest, AMissingWorkingFolderCountsAsEmptied) {
  // The administration database exists but lists no build, so the missing folder is the one
  // unusual condition in this run.
  ASSERT_TRUE(proxytest::MakeProxyDatabase(kv::proxy::PR_Verdance));
  EXPECT_TRUE(kv::proxy::behavior::UninstallProxyServiceData(qzpgtest::Params(), msCouch->parameters(),
                                                             qz::elasticsearch::ESConnectionParameters(es("")),
                                                             mWork.file("missing")));
}

} // namespace
