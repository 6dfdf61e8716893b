// A project's connector index on the search stand-in.

#include "HttpKitTestServer.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/ServersSwissKnife.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzVariantListImpl.h>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using qztest::TestServer;

int Requests(qz::http::HttpConnection& connection, const qz::Url& server, const std::string& part,
             const std::string& method) {
  std::string text;
  qz::qzVariant::qzVariantListImpl journal;
  if (!qz::http::HttpHelpers::HttpGetJson(connection,
                                          server.toUrl("_standin", "journal", {{"contains", part}}),
                                          text) ||
      !qz::json::ParseJsonList(text, journal))
    return -1;
  int count = 0;
  for (const qz::qzVariant& entry : journal)
    if (entry.toMap().getValue("method", qz::qzVariant()).toString() == method) ++count;
  return count;
}

TEST(ConnectorIndexTest, CreatedOnceAndDroppedEvenWhenMissing) {
  const auto server =
      qz::elasticsearch::ESConnectionParameters(TestServer::At(TestServer::Get().mEs, ""));
  const std::string project = "prj_ci" + std::to_string(getpid());
  const std::string index = project + "_connector";
  qz::http::HttpConnection connection;
  kv::deployment::ServersSwissKnife knife(nullptr);
  ASSERT_TRUE(knife.dropConnectorIndex(connection, server, project));
  qz::http::HttpHelpers::HttpDelete(connection, server.toUrl("_standin", "journal", {{"contains", index}}));

  qztest::LogCapture log;
  ASSERT_TRUE(knife.createConnectorIndex(connection, server, project));
  EXPECT_TRUE(knife.createConnectorIndex(connection, server, project));
  EXPECT_EQ(Requests(connection, server, index, "PUT"), 1);
  EXPECT_EQ(log.count("Connector index already exists " + index), 1);
  // The index carries the template's mapping.
  qz::qzVariant::qzVariantMapImpl mapping;
  ASSERT_TRUE(qz::http::HttpGetJsonMap(connection, server.toUrl(index, "_mapping", {}), mapping));
  EXPECT_NE(mapping.findPath((index + "/mappings/_doc/_meta/applicationversion").c_str(), '/'), nullptr);

  EXPECT_TRUE(knife.dropConnectorIndex(connection, server, project));
  EXPECT_FALSE(qz::http::HttpHelpers::HttpHead(connection, server.toUrl(index, {})));
  EXPECT_TRUE(knife.dropConnectorIndex(connection, server, project));

  // A server that refuses the creation.
  const qz::Url nowhere = TestServer::At(1, "");
  EXPECT_FALSE(knife.createConnectorIndex(connection, qz::elasticsearch::ESConnectionParameters(nowhere), project));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to create connector index, Put error: 0 "));
  EXPECT_FALSE(knife.dropConnectorIndex(connection, qz::elasticsearch::ESConnectionParameters(nowhere), project));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to delete connector index : 0 "));
}

} // namespace
