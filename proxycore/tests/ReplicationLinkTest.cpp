// Replication links with their URL stored enciphered.

#include "ProxyTestSupport.h"
#include "QzLogCapture.h"

#include <DaemonRelayCore/AesBlobCipherer.h>
#include <DaemonRelayCore/ProxyReplicationLink.h>
#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

namespace {

using kv::proxy::tProxyReplicationLink;
using proxytest::ProxySql;

constexpr const char* kPhrase = "00112233445566778899aabbccddeeff";

tProxyReplicationLink Link(const std::string& id, const std::string& project,
                           const std::string& descriptor, std::int32_t type) {
  tProxyReplicationLink link;
  link.mReplicationId = id;
  link.mProjectId = project;
  link.mUrl.fromEncodedUtf8String("http://couch:s%40cret@10.1.2.3:5984/" + project + "_assets", nullptr,
                                  false);
  link.mSourceDescriptors = {"src-a", "src-b"};
  link.mProjectAndServerDescriptor = descriptor;
  link.mReplicationType = type;
  return link;
}

class ReplicationLinkTest : public proxytest::ProxyDbExtendedTest {
protected:
  void SetUp() override {
    mHome.setPhrase(kPhrase);
    open(kv::proxy::PR_Replicating);
  }
  std::vector<tProxyReplicationLink> links(const std::string& project = "") {
    std::vector<tProxyReplicationLink> out(1);
    EXPECT_TRUE(mDb.getReplicationLinks(out, project));
    return out;
  }
  static std::vector<std::string> ids(const std::vector<tProxyReplicationLink>& links) {
    std::vector<std::string> out;
    for (const tProxyReplicationLink& link : links) out.push_back(link.mReplicationId);
    return out;
  }
};

TEST(ReplicationId, HostPortAndText) {
  qz::pg::qzPostgreConnectionParameters parameters;
  parameters.mHost = "127.0.0.1";
  parameters.mPort = 5432;
  EXPECT_EQ(tProxyReplicationLink::CreateReplicationId(parameters, "abc"), "127.0.0.1:5432/abc");
}

TEST_F(ReplicationLinkTest, LinksComeBackWithTheirUrlByProjectInIdOrder) {
  ASSERT_TRUE(mDb.registerReplicationLink(Link("r3", "p1", "d3", 0)));
  ASSERT_TRUE(mDb.registerReplicationLink(Link("r1", "p1", "d1", 2)));
  ASSERT_TRUE(mDb.registerReplicationLink(Link("r2", "p2", "d2", 1)));
  EXPECT_EQ(ids(links()), (std::vector<std::string>{"r1", "r2", "r3"}));
  const std::vector<tProxyReplicationLink> p1 = links("p1");
  ASSERT_EQ(ids(p1), (std::vector<std::string>{"r1", "r3"}));
  const tProxyReplicationLink& first = p1[0];
  EXPECT_EQ(first.mUrl.toEncodedUrl(), Link("r1", "p1", "d1", 2).mUrl.toEncodedUrl());
  EXPECT_EQ(first.mUrl.getPassword(), "s@cret");
  EXPECT_EQ(first.mSourceDescriptors, (std::vector<std::string>{"src-a", "src-b"}));
  EXPECT_EQ(first.mProjectAndServerDescriptor, "d1");
  // A new link (2) is stored as an asset link.
  EXPECT_EQ(first.mReplicationType, tProxyReplicationLink::RT_Asset);
  EXPECT_EQ(p1[1].mReplicationType, tProxyReplicationLink::RT_Metadata);
  EXPECT_EQ(ProxySql("SELECT replicationtype FROM \"ProxyAdministration\".\"ReplicationLink\" "
                     "WHERE replicationid='r1'"),
            "asset");
  // The URL is not stored in clear.
  EXPECT_EQ(ProxySql("SELECT count(*) FROM \"ProxyAdministration\".\"ReplicationLink\" WHERE "
                     "position('cret'::bytea in urlciphered) > 0"),
            "0");
  // The stored form is the URL's encoded text enciphered by the cipherer
  // seeded with the link's replication id.
  std::unique_ptr<kv::proxy::AesBlobCipherer> cipherer;
  ASSERT_TRUE(kv::proxy::CreateSecretCipherer(cipherer, "r1"));
  const std::string url = Link("r1", "p1", "d1", 2).mUrl.toEncodedUrl();
  std::vector<char> stored;
  ASSERT_TRUE(cipherer->cipher(url.data(), static_cast<std::uint32_t>(url.size()), true, stored));
  std::string storedHex;
  qz::qzStringUtils::ToHex(stored.data(), stored.size(), storedHex);
  EXPECT_EQ(ProxySql("SELECT encode(urlciphered, 'hex') FROM \"ProxyAdministration\".\"ReplicationLink\" "
                     "WHERE replicationid='r1'"),
            storedHex);
  EXPECT_TRUE(links("p9").empty());
}

TEST_F(ReplicationLinkTest, RegisteringAgainReplacesAndUpdatesChangeOneRow) {
  ASSERT_TRUE(mDb.registerReplicationLink(Link("r1", "p1", "d1", 0)));
  ASSERT_TRUE(mDb.updateReplicationLink("r1", "remote down"));
  EXPECT_EQ(links()[0].mReplicationError, "remote down");
  tProxyReplicationLink second = Link("r1", "p2", "d9", 1);
  second.mReplicationError = "ignored";
  ASSERT_TRUE(mDb.registerReplicationLink(second));
  std::vector<tProxyReplicationLink> stored = links();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].mProjectId, "p2");
  EXPECT_EQ(stored[0].mProjectAndServerDescriptor, "d9");
  EXPECT_EQ(stored[0].mReplicationError, "");

  ASSERT_TRUE(mDb.updateReplicationLinkSourceDescriptors("r1", {"only"}));
  EXPECT_EQ(links()[0].mSourceDescriptors, std::vector<std::string>{"only"});
  EXPECT_TRUE(mDb.updateReplicationLink("unknown", "x"));
  EXPECT_TRUE(mDb.updateReplicationLinkSourceDescriptors("unknown", {}));
  ASSERT_TRUE(mDb.unregisterReplicationLink("r1"));
  EXPECT_TRUE(mDb.unregisterReplicationLink("r1"));
  EXPECT_TRUE(links().empty());
}

TEST_F(ReplicationLinkTest, ClashesAndUnusablePhrasesFail) {
  ASSERT_TRUE(mDb.registerReplicationLink(Link("r1", "p1", "d1", 0)));
  {
    qztest::LogCapture log;
    EXPECT_FALSE(mDb.registerReplicationLink(Link("r2", "p1", "d1", 0)));
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to regiter replication link r2 error was "));
  }
  // The other type of the same pair is another link.
  EXPECT_TRUE(mDb.registerReplicationLink(Link("r2", "p1", "d1", 1)));

  mHome.setPhrase("not a phrase");
  qztest::LogCapture log;
  EXPECT_FALSE(mDb.registerReplicationLink(Link("r3", "p1", "d3", 0)));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to regiter replication link r3 error was "));
  const std::vector<tProxyReplicationLink> read = links();
  EXPECT_EQ(ids(read), (std::vector<std::string>{"r1", "r2"}));
  EXPECT_EQ(log.count("Fail to decipher source url"), 2);
  EXPECT_TRUE(log.has(qz::WARNING, "", "Fail to decipher source url"));
  for (const tProxyReplicationLink& link : read) EXPECT_TRUE(link.mUrl.getPassword().empty());
}

TEST_F(ReplicationLinkTest, TheHubsLocalProxyHasNoLinks) {
  open(kv::proxy::PR_Verdance);
  std::vector<tProxyReplicationLink> out(1);
  EXPECT_FALSE(mDb.getReplicationLinks(out, ""));
  EXPECT_TRUE(out.empty());
  EXPECT_FALSE(mDb.registerReplicationLink(Link("r1", "p1", "d1", 0)));
  EXPECT_FALSE(mDb.updateReplicationLink("r1", "x"));
  EXPECT_FALSE(mDb.updateReplicationLinkSourceDescriptors("r1", {}));
  EXPECT_FALSE(mDb.unregisterReplicationLink("r1"));
  mDb.closeProxyConnection();
  EXPECT_FALSE(mDb.getReplicationLinks(out, ""));
}

} // namespace
