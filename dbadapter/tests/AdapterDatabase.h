/*
 * Provides a GoogleTest fixture that builds its surroundings from the inside out: HTTP kit,
 * database and tables, a temporary folder with the build's id table, then the proxy's
 * configuration. Later steps use what earlier ones stored, such as mParameters, mFolder, mTag and
 * mProxyPort, so the order in SetUp matters. Tests then send statements through mConnection, or
 * over HTTP to mQueryUrl, and look at the effects with called and proxyRequests. TearDown takes
 * the surroundings down again, users before what they use.
 */
#pragma once

// A database of this test process holding the stand-in session schema "t"
// and the build tables the adapter reads, a build whose instance-id table
// maps the part instances 1, 2, 3 to the geometry instances 10, 20, 30,
// and the test proxy of the run (tools/testproxy, ctest fixture
// LiveGenProxy) answering SQL over HTTP on that database for this test's
// tag, with its own bearer token.

#include "InstanceIdTableFile.h"
#include "PgTestCluster.h"

#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpConnectionPool.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace adaptertest {

// Polls the condition while running this thread's Qt events, so work that completes through queued
// events can finish during the wait. The condition is tested before the clock, so one that already
// holds succeeds even with 0 seconds.
inline bool WaitFor(const std::function<bool()>& done, int seconds = 30) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // One more pass delivers events that were queued by the time the condition came true.
  QCoreApplication::processEvents();
  return true;
}

class AdapterDatabase : public testing::Test {
protected:
  // Given to the proxy and put in mToken, so the two agree by default. A test that configures the
  // proxy with another token makes them differ.
  static constexpr const char* kToken = "session-token";

  // An ASSERT that fails ends SetUp early; GoogleTest then skips the test body but still calls
  // TearDown.
  void SetUp() override {
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
    mParameters = qzpgtest::Params(qzpgtest::Unique("kv_adapter_http"));
    // Clears away a database of the same name before creating one. The result is ignored because
    // there may be none to drop.
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    ASSERT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(mParameters));
    mConnection = std::make_unique<qz::pg::qzPostgreConnection>(mParameters);
    ASSERT_TRUE(mConnection->open());
    std::ifstream schema(QZ_ADAPTER_STANDIN_SCHEMA);
    std::stringstream text;
    text << schema.rdbuf();
    // run returns the error text, so comparing with an empty string prints the database's message
    // when the schema fails.
    ASSERT_EQ(run(text.str()), "");
    ASSERT_EQ(run("CREATE SCHEMA \"MetadataCache\"; CREATE TABLE \"MetadataCache\".\"Confs\" (n serial, json text);"
                  "CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".elasticsearchscroll (docname text, "
                  "doccontent bytea, doctype text, param text[]);"),
              "");

    // mkdtemp replaces the six X in place, so this has to be a writable array and not a pointer to
    // a literal.
    char folder[] = "/tmp/kvadapterhttpXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    mFolder = folder;
    ASSERT_EQ(mkdir((mFolder + "/b1").c_str(), 0700), 0);
    ASSERT_TRUE(WriteInstanceIdTable(mFolder + "/b1/InstanceIdTable.bin.compressed", 30, {10, 20, 30}));
    mDmuInfo = of::ofDMUInfo(mParameters, of::ofDMUInfo::GDL_Local, "", "", 0, {}, BuildProperties("b1"), "",
                             mFolder, {}, {});

    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    // For a test Reads in a suite Adapter the tag is "Adapter.Reads". The tag is part of the
    // proxy's URLs, which keeps the configuration and request log of one test apart from
    // another's.
    mTag = std::string(info->test_suite_name()) + "." + info->name();
    std::ifstream in(QZ_TESTPROXY_STATE);
    std::stringstream state;
    state << in.rdbuf();
    qz::qzVariant::qzVariantMapImpl facts;
    ASSERT_TRUE(qz::json::Json2Variant::Convert(state.str().data(), state.str().size(), facts))
        << "no test proxy state in " << QZ_TESTPROXY_STATE;
    mProxyPort = std::uint16_t(facts["http"].toInteger());
    // Needs mTag and mProxyPort for the URL and mParameters for the body, so it cannot move
    // further up.
    configureProxy(kToken);
    mQueryUrl = proxyUrl({"t", mTag, "client", "md_processquery.cgi"});
    mToken.setValue(kToken);
  }

  /// Derived fixtures destroy what uses the pools first, then call this.
  void TearDown() override {
    // The pools and the connection go before the drop, since PostgreSQL refuses to drop a database
    // that still has sessions.
    mHttpPool.reset();
    mPool.reset();
    mConnection.reset();
    qz::pg::qzPostgreConnection::DropPgDb(mParameters);
    std::remove((mFolder + "/b1/InstanceIdTable.bin.compressed").c_str());
    // rmdir removes empty directories only, hence file, inner folder, outer folder. A test that
    // writes more files here has to delete them itself.
    rmdir((mFolder + "/b1").c_str());
    rmdir(mFolder.c_str());
    qz::terminateHttpKit();
  }

  qz::Url proxyUrl(const std::vector<std::string>& path) const {
    qz::Url url(qz::Url::CS_Empty);
    url.setSchema("http");
    url.setHost("127.0.0.1");
    url.setPort(mProxyPort);
    url.setPath(path);
    return url;
  }

  /// The tag's configuration: the token it accepts, the database it runs
  /// statements on, and `extra` JSON members (",\"faults\":[...]").
  void configureProxy(const std::string& token, const std::string& extra = "") const {
    const qzpgtest::ClusterFacts& cluster = qzpgtest::Cluster();
    // The pieces are joined without escaping, so token and names must not contain quotes or
    // backslashes. The extra text goes in after the pg object and therefore starts with a comma.
    const std::string body = "{\"token\":\"" + token + "\",\"pg\":{\"host\":\"" + cluster.mHost +
                             "\",\"port\":" + std::to_string(cluster.mPort) + ",\"dbname\":\"" +
                             mParameters.mDbName + "\",\"user\":\"" + mParameters.mUser + "\"}" + extra + "}";
    // A connection of its own keeps this control traffic out of mHttpPool.
    qz::http::HttpConnection connection(true);
    EXPECT_TRUE(qz::http::HttpHelpers::HttpPost(connection, proxyUrl({"_control", mTag}), body, 200)) << body;
  }

  /// The requests the tag received, oldest first.
  qz::qzVariant::qzVariantListImpl proxyRequests() const {
    qz::http::HttpConnection connection(true);
    std::string text;
    qz::qzVariant::qzVariantListImpl list;
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. On failure the
    // list comes back as it stands.
    EXPECT_TRUE(qz::http::HttpHelpers::HttpGetJson(connection, proxyUrl({"_control", mTag, "log"}), text));
    EXPECT_TRUE(qz::json::Json2Variant::Convert(text.data(), text.size(), list));
    return list;
  }

  // Runs SQL on the fixture's own connection, past the proxy, so it leaves no entry in the proxy's
  // log.
  std::string run(const std::string& sql) {
    qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
    return query.execSynchronous(sql) ? std::string() : query.getLastErrorMsg();
  }

  /// Part 4 has the instances 1 and 2, part 5 the instance 3; the leaves
  /// 1, 2, 3 carry the geometry instances 10, 20, 30. The error text, empty
  /// on success.
  std::string addPartInstanceTables() {
    // Each instance covers a single leaf: (2, 4, 2, 2) is instance 2 of part 4 with the leaves 2
    // to 2, and the leaf row (2, 20) leads on to geometry instance 20.
    return run("CREATE TABLE \"Metadata\".\"PartInstances\" (instanceid int4, partid int4, subleafmin int4, "
               "subleafmax int4); INSERT INTO \"Metadata\".\"PartInstances\" VALUES (1, 4, 1, 1), (2, 4, 2, 2), "
               "(3, 5, 3, 3); CREATE TABLE \"Metadata\".\"PartInstancesLeaves\" (instanceid int4, "
               "geometryinstanceid int4); INSERT INTO \"Metadata\".\"PartInstancesLeaves\" VALUES (1, 10), "
               "(2, 20), (3, 30);");
  }

  // The entry is the function name, a colon and the recorded arguments, and has to match in full.
  // It tells whether such a call was made, not how often or in what order.
  bool called(const std::string& entry) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(*mConnection);
    EXPECT_TRUE(query.execSynchronous("SELECT fn || ':' || args FROM \"UserData_t\".calls ORDER BY n"));
    for (int row = 0; row < query.getResult().getRowCount(); ++row)
      if (query.getResult().getValueAsText(row, 0) == entry) return true;
    return false;
  }

  qz::pg::qzPostgreConnectionParameters mParameters;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
  std::unique_ptr<qz::pg::qzPostgreConnectionPool> mPool =
      std::make_unique<qz::pg::qzPostgreConnectionPool>("adapter");
  std::unique_ptr<qz::http::HttpConnectionPool> mHttpPool = std::make_unique<qz::http::HttpConnectionPool>();
  std::string mFolder;
  std::string mTag;
  std::uint16_t mProxyPort = 0;
  of::ofDMUInfo mDmuInfo;
  of::ofGeometricDbCache mGeometricCache;
  qz::Url mQueryUrl{qz::Url::CS_Empty};
  qz::qzMultithreadTemplateHolder<std::string> mToken;
};

} // namespace adaptertest
