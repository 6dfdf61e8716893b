/*
 * Checks how a JSON hand-over is read into a HandOver, and how that object then fills the database
 * parameters, the server URLs and the list of servers whose certificate is not verified. Read()
 * also takes empty, cut or wrongly typed text; what it can't use is left at its default, so
 * callers go on with the object and get no error to check.
 */
#include <LumerisPlugin/HandOver.h>

#include <HttpKit/CouchConnectionParameters.h>

#include <gtest/gtest.h>

#include <limits>

using kv::client::HandOver;

namespace {

struct TypeCase {
  const char* json;
  bool connected;
  bool localAccount;
  const char* scheme;
  bool sslRequired;
};

TEST(LumerisPluginHandOver, TheConnectionTypeSetsFlagsSchemeAndTls) {
  // A missing type acts as 0, the one value that asks for TLS. An unknown one such as 7 acts as 1:
  // neither connected nor a local account, and plain http.
  const TypeCase cases[] = {
      {"{}", true, false, "https", true},
      {"{\"type\":0}", true, false, "https", true},
      {"{\"type\":1}", false, false, "http", false},
      {"{\"type\":2}", false, true, "http", false},
      {"{\"type\":7}", false, false, "http", false},
      {"{\"type\":\"1\"}", true, false, "https", true}, // not a number: absent
  };
  for (const TypeCase& c : cases) {
    const HandOver handOver = HandOver::Read(c.json);
    EXPECT_EQ(handOver.isConnected(), c.connected) << c.json;
    EXPECT_EQ(handOver.isLocalAccount(), c.localAccount) << c.json;
    EXPECT_EQ(handOver.getScheme(), c.scheme) << c.json;
    // Fresh for each case, so no TLS flag is left over from the case before.
    qz::pg::qzPostgreConnectionParameters database;
    handOver.fillDatabase(database, "3.2.18.237");
    EXPECT_EQ(database.mSslRequired, c.sslRequired) << c.json;
  }
}

TEST(LumerisPluginHandOver, ReadsEveryKeyIntoTheAddressesAndTheDatabase) {
  // Both ports of 70000 are above the 16-bit limit and the host is an IPv6 address, as URL and
  // database treat these differently. The key "unknown" has to be ignored.
  const HandOver handOver = HandOver::Read(R"({
    "type": 1, "buildid": "b42", "dmupath": "/builds/b42", "proxybearer": "bearer",
    "directory": {"host": "dir.example", "port": 8443, "username": "ann", "oidcsubid": "sub-1", "sessionid": "ds"},
    "proxy": {"host": "::1", "pgport": 70000, "httpport": 70000, "cdbport": 5984, "esport": 9200,
              "sessionid": "ps", "httppath": ["api", "v1"], "cdbpath": ["couch"], "espath": [],
              "pguser": "reader", "pgpwd": "secret"},
    "buildinfo": "{}", "sendhwreport": true, "sendusagereport": true,
    "hostnameresolutionpolicy": 3, "timediscrepancy": -12,
    "teams": {"t": 1}, "tags": ["a", "b"], "security": {"verifysslpeer": false}, "unknown": 1})");
  EXPECT_EQ(handOver.directoryHost, QStringLiteral("dir.example"));
  EXPECT_EQ(handOver.directoryPort, 8443u);
  EXPECT_EQ(handOver.directoryUserName, QStringLiteral("ann"));
  EXPECT_EQ(handOver.directorySubId, QStringLiteral("sub-1"));
  // The two session ids differ, so mixing up directory and proxy would show.
  EXPECT_EQ(handOver.directorySessionId, "ds");
  EXPECT_EQ(handOver.proxySessionId, "ps");
  EXPECT_EQ(handOver.dmuPath, "/builds/b42");
  EXPECT_EQ(handOver.proxyBearer, "bearer");
  EXPECT_EQ(handOver.buildInfo, "{}");
  EXPECT_TRUE(handOver.sendHwReport);
  EXPECT_TRUE(handOver.sendUsageReport);
  EXPECT_EQ(handOver.resolutionPolicy, qz::http::HNRP_PreferIpv4);
  EXPECT_EQ(handOver.timeDiscrepancy, -12);
  EXPECT_EQ(handOver.teams.size(), 1u);
  EXPECT_EQ(handOver.tags.size(), 2u);
  EXPECT_FALSE(handOver.verifySslPeer);

  // The proxy address keeps the low 16 bits of its port, the database all 32.
  qz::Url proxy;
  handOver.fillAddress(proxy, handOver.httpPort, handOver.httpPath);
  EXPECT_EQ(proxy.getSchema(), "http");
  // A URL needs brackets around an IPv6 address, while the database below gets the bare "::1".
  EXPECT_EQ(proxy.getHost(), "[::1]");
  // 70000 - 65536 = 4464.
  EXPECT_EQ(proxy.getPort(), 4464);
  EXPECT_EQ(proxy.getPath(), (qz::Url::tPath{"api", "v1"}));
  qz::couch::CouchConnectionParameters couch;
  handOver.fillAddress(couch, handOver.cdbPort, handOver.cdbPath);
  EXPECT_EQ(couch.getPort(), 5984);
  EXPECT_EQ(couch.getPath(), qz::Url::tPath{"couch"});
  // Verification off: for the session's own servers only, as their URLs name them.
  EXPECT_EQ(handOver.uncheckedAddresses(), (std::vector<std::pair<std::string, std::uint16_t>>{
                                               {"[::1]", 4464}, {"[::1]", 5984}, {"[::1]", 9200}}));

  qz::pg::qzPostgreConnectionParameters database;
  handOver.fillDatabase(database, "3.2.18.237");
  // The database is named after the build id.
  EXPECT_EQ(database.mDbName, "b42");
  EXPECT_EQ(database.mUser, "reader");
  EXPECT_EQ(database.mPassword, "secret");
  EXPECT_EQ(database.mHost, "::1");
  EXPECT_EQ(database.mPort, 70000u);
  // No key in the text sets the timeout: fillDatabase() supplies it.
  EXPECT_EQ(database.mConnectTimeoutSec, 60u);
  EXPECT_EQ(database.mApplicationName, "3DAvavi Lumeris 3.2.18.237");
}

TEST(LumerisPluginHandOver, MissingOrBrokenInputGivesTheDefaults) {
  // The last text has the number 1 where a boolean belongs, which must not switch verification
  // off.
  for (const char* json : {"", "not json", "[1,2]", "{\"proxy\": 3}", "{\"security\": {\"verifysslpeer\": 1}}"}) {
    const HandOver handOver = HandOver::Read(json);
    EXPECT_TRUE(handOver.verifySslPeer) << json;
    EXPECT_TRUE(handOver.uncheckedAddresses().empty()) << json;
    // Without a type the hand-over counts as type 0, which is connected.
    EXPECT_TRUE(handOver.isConnected()) << json;
    EXPECT_TRUE(handOver.proxyHost.empty()) << json;
    EXPECT_EQ(handOver.httpPort, 0) << json;
    EXPECT_EQ(handOver.maxIdleDurationMs, 0) << json;
  }
}

TEST(LumerisPluginHandOver, TheIdleLimitStaysWithinTheTimersRange) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Seconds become milliseconds in 32 signed bits, with 2147483647 as the largest value. 2147483 s
  // gives 2147483000 and fits; 2147484 s would give 2147484000, so it is held at the maximum.
  // Negative values and 1e300 give 0 instead.
  const std::pair<const char*, std::int32_t> cases[] = {
      {"0", 0},          {"-5", 0},          {"1800", 1800000}, {"2147483", 2147483000},
      {"2147484", kMax}, {"2592000", kMax}, {"1e300", 0},
  };
  for (const auto& [seconds, expected] : cases) {
    // The value is put in without quotes, so the reader sees a JSON number.
    const std::string json = std::string("{\"maxidledurationsec\":") + seconds + "}";
    EXPECT_EQ(HandOver::Read(QByteArray::fromStdString(json)).maxIdleDurationMs, expected) << seconds;
  }
}

} // namespace

namespace {

// A hand-over cut anywhere reads without harm: each field is either what the
// whole text holds or its default.
TEST(LumerisPluginHandOver, AHandOverCutAnywhereReadsCleanly) {
  const QByteArray whole = R"({"type":1,"buildid":"b42","proxy":{"host":"h","httpport":8080,"httppath":["a"]},)"
                           R"("maxidledurationsec":60,"security":{"verifysslpeer":false}})";
  const HandOver full = HandOver::Read(whole);
  // Starts with empty text and stops one byte short of the whole.
  for (int length = 0; length < whole.size(); ++length) {
    const HandOver cut = HandOver::Read(whole.left(length));
    EXPECT_TRUE(cut.buildId.empty() || cut.buildId == full.buildId) << length;
    // A number read in part, such as 80 from 8080, would match neither side and fail.
    EXPECT_TRUE(cut.httpPort == 0 || cut.httpPort == full.httpPort) << length;
    EXPECT_TRUE(cut.maxIdleDurationMs == 0 || cut.maxIdleDurationMs == full.maxIdleDurationMs) << length;
    EXPECT_TRUE(cut.verifySslPeer || !full.verifySslPeer) << length;
  }
}

} // namespace
