/*
 * Checks how a JSON reply about proxies becomes a list of entries and how one entry is then picked
 * from measured round trips. The helpers build the reply text, with one member left out or set to
 * null on request, and the measurements. The reader fills a vector and returns a message that is
 * empty on success. That vector goes to MakeHosts for the hosts to measure, and to Choose together
 * with the results, which are matched to entries by host and port.
 */
#include <LumerisHubTray/ProxyAccessReader.h>
#include <LumerisHubTray/ProxyChoice.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using kv::ProxyAccessReader;
using kv::ProxyChoice;
using Result = qz::IcmpHostStatRetriever::Result;

namespace {

// The names double as the tail of the expected error message, so they must match the keys in
// proxy() letter for letter.
const char* const kMembers[] = {"portcouch",  "portelasticsearch",      "porthttp",       "portpg",
                                "url",        "label",                  "build_access_token", "haspack",
                                "hasweb",     "couchserverpath",        "elasticsearchserverpath", "fileserverpath"};

// Builds one proxy object. The key named by without is skipped, and the key named by wrong stays
// but gets null, so a missing member and a mistyped one can be tested apart.
std::string proxy(const std::string& url, int pg, const char* without = nullptr, const char* wrong = nullptr) {
  const std::pair<const char*, std::string> values[] = {
      {"portcouch", "5984"}, {"portelasticsearch", "9200"}, {"porthttp", "443"}, {"portpg", std::to_string(pg)},
      {"url", '"' + url + '"'}, {"label", R"("L")"}, {"build_access_token", R"("tok-)" + url + '"'},
      {"haspack", "true"}, {"hasweb", "false"}, {"couchserverpath", R"("/couch//db/")"},
      {"elasticsearchserverpath", R"("es")"}, {"fileserverpath", R"("files/a")"}};
  std::string text = "{";
  for (const auto& [key, value] : values) {
    if (without && std::string(without) == key) continue;
    // The comma depends on the text so far, not on the index, so leaving out the first member,
    // portcouch, still gives valid JSON.
    if (text.size() > 1) text += ',';
    text += '"' + std::string(key) + "\":" + (wrong && std::string(wrong) == key ? "null" : value);
  }
  return text + "}";
}

std::string reply(const std::string& proxies, const std::string& version = R"("8.0")") {
  return R"({"proxies":[)" + proxies + R"(],"buildproperties":{"buildversion":)" + version + "}}";
}

Result result(const std::string& host, std::uint16_t port, std::int32_t roundTrip, std::int32_t hops) {
  Result r;
  r.mHost = {host, port};
  r.mRoundTripMs = roundTrip;
  r.mTtl = hops;
  return r;
}

} // namespace

TEST(ProxyAccessReader, EachMissingOrMistypedMemberGivesItsMessage) {
  struct Case {
    std::string text;
    std::string message;
  };
  std::vector<Case> cases = {
      {"", "Failed to parse proxies, incorrect json"},
      {"{\"proxies\":", "Failed to parse proxies, incorrect json"},
      {"{}", "Failed to parse proxies, cannot find proxies"},
      {reply("3"), "Failed to parse proxies, incorrect proxy type"},
      {R"({"proxies":[]})", "Failed to parse proxies, cannot find buildproperties"},
      {R"({"proxies":[],"buildproperties":{}})", "Failed to parse buildproperties, cannot find valid buildversion"},
      {reply("", "8.0"), "Failed to parse buildproperties, cannot find valid buildversion"},
      {reply("", R"("8.1")"), "Client and server build versions are incompatible."},
  };
  // Every member is tried twice, once absent and once null, and both must give the same message.
  for (const char* key : kMembers) {
    cases.push_back({reply(proxy("a", 5432, key)), std::string("Failed to parse proxies, incorrect ") + key});
    cases.push_back({reply(proxy("a", 5432, nullptr, key)), std::string("Failed to parse proxies, incorrect ") + key});
  }
  for (const Case& c : cases) {
    std::vector<kv::ProxyEntry> proxies(1);
    EXPECT_EQ(ProxyAccessReader::Read(c.text, proxies).toStdString(), c.message) << c.text;
  }
}

TEST(ProxyAccessReader, ReadsProxiesInOrder) {
  std::vector<kv::ProxyEntry> proxies;
  ASSERT_TRUE(ProxyAccessReader::Read(reply(proxy("a", 5432) + "," + proxy("b", 70000)), proxies).isEmpty());
  ASSERT_EQ(proxies.size(), 2u);
  EXPECT_EQ(proxies[0].mUrl, "a");
  EXPECT_EQ(proxies[0].mBuildAccessToken, "tok-a");
  EXPECT_EQ(proxies[0].mPortCouch, 5984u);
  EXPECT_EQ(proxies[0].mCouchPath, (std::vector<std::string>{"couch", "db"}));
  EXPECT_EQ(proxies[0].mFileServerPath, (std::vector<std::string>{"files", "a"}));
  EXPECT_TRUE(proxies[0].mHasPack);
  EXPECT_FALSE(proxies[0].mHasWeb);
  EXPECT_EQ(proxies[1].mPortPg, 70000u);
  // Entries keep the port as read, but a host port has 16 bits: 70000 becomes 70000 - 65536 =
  // 4464.
  const ProxyChoice::tHosts hosts = ProxyChoice::MakeHosts(proxies);
  ASSERT_EQ(hosts.size(), 2u);
  EXPECT_EQ(hosts[1].mName, "b");
  EXPECT_EQ(hosts[1].mPort, 70000 & 0xFFFF);
}

TEST(ProxyChoice, PicksTheFirstOfTheBest) {
  std::vector<kv::ProxyEntry> proxies;
  ASSERT_TRUE(ProxyAccessReader::Read(reply(proxy("a", 1) + "," + proxy("b", 2) + "," + proxy("c", 3)), proxies)
                  .isEmpty());
  struct Case {
    const char* what;
    std::vector<Result> results;
    const char* chosen; // null: none
  };
  // In the first case the fastest answer takes 5 ms, so the limit is 20 ms and c at 30 ms drops
  // out despite its single hop. In the second, c at 8 ms is within the limit and its 1 hop beats
  // 3. With no answers at all, the list order decides, not the result order, so b precedes c.
  const std::vector<Case> cases = {
      // Within 15 ms of the fastest and with the fewest hops: a and b; a
      // comes first in the list.
      {"a and b best", {result("c", 3, 30, 1), result("b", 2, 5, 2), result("a", 1, 6, 2)}, "a"},
      {"fewer hops wins", {result("a", 1, 5, 3), result("c", 3, 8, 1)}, "c"},
      {"none answering", {Result{{}, {"c", 3}, {}}, Result{{}, {"b", 2}, {}}}, "b"},
      {"port differs", {result("a", 9, 1, 1)}, nullptr},
      {"no results", {}, nullptr},
  };
  for (const Case& c : cases) {
    const kv::ProxyEntry* chosen = ProxyChoice::Choose(proxies, c.results);
    if (!c.chosen)
      EXPECT_EQ(chosen, nullptr) << c.what;
    else
      EXPECT_TRUE(chosen && chosen->mUrl == c.chosen) << c.what;
  }
  // A single proxy is not measured: its ready result always chooses it.
  const std::vector<kv::ProxyEntry> one(proxies.begin() + 2, proxies.end());
  const ProxyChoice::tResults single = ProxyChoice::SingleHostResult(ProxyChoice::MakeHosts(one)[0]);
  ASSERT_EQ(single.size(), 1u);
  EXPECT_EQ(single[0].mRoundTripMs, 1);
  EXPECT_EQ(single[0].mTtl, 1);
  // Comparing addresses shows that Choose returns a pointer into the vector it was given, so that
  // vector must outlive the pointer.
  EXPECT_EQ(ProxyChoice::Choose(one, single), &one[0]);
}
