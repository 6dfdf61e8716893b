#include <LumerisHubTray/NetworkReplies.h>

#include <HttpKit/Jwt.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>

#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using kv::NetworkReplies;

namespace {

std::string hmacB64(const std::string& key, const std::string& data) {
  std::vector<std::uint8_t> digest;
  EXPECT_TRUE(qz::ComputeHmac(qz::HASH_SHA256, key.data(), key.size(), data.data(), data.size(), digest));
  std::string text;
  EXPECT_TRUE(qz::base64Encode(digest.data(), digest.size(), text, qz::BASE64_STANDARD));
  return text;
}

std::string b64url(const std::string& text) {
  return QByteArray::fromStdString(text)
      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)
      .toStdString();
}

// The readers take the claims without checking the signature.
std::string token(const std::string& claims) {
  return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(claims) + "." + b64url("signature");
}

std::string timeBase(const std::string& hash, const std::string& time) {
  return R"({"timebase":{"hash":")" + hash + R"(","time":")" + time + R"("}})";
}

} // namespace

TEST(NetworkSchedule, HeartbeatTimesFollowTheTokensEnd) {
  struct Case {
    bool directory;
    std::int64_t left; // seconds of the token left at now
    bool scheduled;
    std::int64_t beforeEnd; // the heartbeat comes this long before the end
  };
  const Case cases[] = {
      {false, 1000, true, 1000 - 180}, // every 180 s while 360 s or more are left
      {false, 360, true, 360 - 180},   {false, 300, true, 180}, // r = 299: k = 1
      {false, 100, true, 90},                                   // r = 99: k = 2
      // r = 1: the margin truncates to 0, the heartbeat falls at the end and expires it.
      {false, 2, true, 0},             {false, 1, false, 0},    {false, -5, false, 0},
      {true, 700, true, 600},          {true, 600, true, 300},  // late: halved windows
      {true, 500, true, 300},                                   // r = 499: k = 1
      {true, 2, true, 0},              {true, 1, false, 0},
  };
  const std::int64_t now = 1'800'000'000;
  for (const Case& c : cases) {
    std::int64_t next = -1;
    const bool scheduled = c.directory ? NetworkReplies::NextDirectoryHeartbeat(now, now + c.left, next)
                                       : NetworkReplies::NextDataSessionHeartbeat(now, now + c.left, next);
    EXPECT_EQ(scheduled, c.scheduled) << c.directory << " " << c.left;
    if (scheduled) {
      EXPECT_EQ(now + c.left - next, c.beforeEnd) << c.directory << " " << c.left;
      EXPECT_GT(next, now);
    }
  }
  // Extreme ends never overflow.
  std::int64_t next = 0;
  EXPECT_FALSE(NetworkReplies::NextDirectoryHeartbeat(0, std::numeric_limits<std::int64_t>::min(), next));
  EXPECT_TRUE(NetworkReplies::NextDataSessionHeartbeat(0, std::numeric_limits<std::int64_t>::max(), next));
  EXPECT_EQ(next, 180);
}

TEST(NetworkReplies, TimeBaseIsSignedOverTimeThenChallenge) {
  const std::string key = "time-key";
  const std::string challenge = "8d5b3c1e-0000-4000-8000-000000000001";
  const std::int64_t local = 1'800'000'000;
  const std::string ahead = std::to_string(local + 120);
  struct Case {
    std::string body;
    std::string key;
    const char* message;
  };
  const Case cases[] = {
      {timeBase(hmacB64(key, ahead + challenge), ahead), key, ""},
      {timeBase(hmacB64(key, challenge), ahead), key, "Failed to parse time, signature mismatch"},
      {timeBase(hmacB64(key, ahead), ahead), key, "Failed to parse time, signature mismatch"},
      {timeBase(hmacB64(key, challenge + ahead), ahead), key, "Failed to parse time, signature mismatch"},
      // No key (the keys file is missing): nothing can match.
      {timeBase(hmacB64(key, ahead + challenge), ahead), "", "Failed to parse time, signature mismatch"},
      {"", key, "Failed to parse get version result"},
      {"[1]", key, "Failed to parse get version result"},
      {R"({"timebase":"x"})", key, "Failed to parse timebase"},
      {R"({"timebase":{"time":"1"}})", key, "Failed to parse hash of timebase"},
      {R"({"timebase":{"hash":"h","time":1}})", key, "Failed to parse time of timebase"},
      {timeBase("h", "12a"), key, "Failed to parse time of timebase (decode error)"},
      {timeBase("h", " 12"), key, "Failed to parse time of timebase (decode error)"},
      {timeBase("h", ""), key, "Failed to parse time of timebase (decode error)"},
      // Beyond 64 bits, and a difference with the local clock that would overflow.
      {timeBase("h", "99999999999999999999"), key, "Failed to parse time of timebase (decode error)"},
      {timeBase("h", "-9223372036854775807"), key, "Failed to parse time of timebase (decode error)"},
  };
  for (const Case& c : cases) {
    std::int64_t discrepancy = -1;
    const QString message = NetworkReplies::ReadTimeBase(c.body, challenge, c.key, local, discrepancy);
    EXPECT_EQ(message.toStdString(), c.message) << c.body;
    EXPECT_EQ(discrepancy, message.isEmpty() ? 120 : -1) << c.body;
  }
}

TEST(NetworkReplies, CIntegersReadAsTheDirectoryWritesThem) {
  struct Case {
    const char* text;
    bool read;
    std::int64_t value;
  };
  const Case cases[] = {{"1800000000", true, 1800000000}, {"0x10", true, 16}, {"010", true, 8}, {"-5", true, -5},
                        {"9223372036854775807", true, std::numeric_limits<std::int64_t>::max()},
                        {"9223372036854775808", false, 0}, {"0x", false, 0}, {"1 ", false, 0}, {"", false, 0}};
  for (const Case& c : cases) {
    std::int64_t value = 0;
    EXPECT_EQ(NetworkReplies::ParseCInteger(c.text, value), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  std::int64_t value = 0;
  EXPECT_FALSE(NetworkReplies::ParseCInteger(std::string("12\0", 3), value));
}

TEST(NetworkReplies, ClientVersionsAndFeatureVersions) {
  const std::string hub = "3.2.18.237";
  const std::string mismatch =
      "The 3D Trivo Lumeris client is unable to communicate with the directory because of a version mismatch. ";
  const auto reply = [](const std::string& updates, const std::string& feature) {
    return R"({"updates":)" + updates + R"(,"version":{"feature":)" + feature + "}}";
  };
  const std::string newer = R"([{"fullsoftwareversion":"3.2.18.238","url":"https://get.example/i?a=1&b=2"}])";
  struct Case {
    std::string body;
    std::string message;
  };
  const Case cases[] = {
      {reply("[]", R"("6.0")"), ""},
      {reply("[]", R"("6.0.3")"), ""},
      {reply(R"([{"fullsoftwareversion":"3.2.18.237","url":"u"}])", R"("6.0")"), ""},
      {reply(R"([{"fullsoftwareversion":"3.2.17.999","url":"u"}])", R"("6.0")"), ""},
      {reply(R"([{"fullsoftwareversion":"garbage","url":"u"}])", R"("6.0")"), ""},
      {reply("[]", R"("5.9")"), mismatch + "The server uses an older version of 3D Trivo Lumeris."},
      {reply("[]", R"("7.0")"),
       mismatch + "The 3D Trivo Lumeris client must be updated to a more recent version of 3D Trivo Lumeris."},
      {reply("[]", R"("six")"), "Failed to parse feature version value"},
      {reply("[]", "6"), "Failed to parse feature version"},
      {R"({"updates":[]})", "Failed to parse the version information"},
      {R"({"version":{"feature":"6.0"}})", "Failed to parse updates"},
      {reply("[1]", R"("6.0")"), "Failed to parse update content"},
      {reply(R"([{"fullsoftwareversion":"9"}])", R"("6.0")"), "Failed to parse update content"},
      {"", "Failed to parse get client version result"},
      {"nope", "Failed to parse get version result"},
      // A newer client stops the sign-in, whatever the feature version says.
      {reply(newer, R"("7.0")"),
       "A new version of 3D Trivo Lumeris client is available. You need to install the latest version to start the "
       "software. Please download the installer with this <a href=\"https://get.example/i?a=1&amp;b=2\" "
       "style=\"color:#db4437\">link</a>. Install it and restart 3D Trivo Lumeris."},
      // Markup in the address stays text, and only https becomes a link.
      {reply(R"([{"fullsoftwareversion":"4","url":"https://x/\" onclick=\"a<b>"}])", R"("6.0")"),
       "A new version of 3D Trivo Lumeris client is available. You need to install the latest version to start the "
       "software. Please download the installer with this <a href=\"https://x/&quot; onclick=&quot;a&lt;b&gt;\" "
       "style=\"color:#db4437\">link</a>. Install it and restart 3D Trivo Lumeris."},
      {reply(R"([{"fullsoftwareversion":"4","url":"file:///etc/passwd"}])", R"("6.0")"),
       "A new version of 3D Trivo Lumeris client is available. You need to install the latest version to start the "
       "software. Please download the installer from file:///etc/passwd. Install it and restart 3D Trivo Lumeris."},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkReplies::ReadClientVersion(c.body, hub).toStdString(), c.message) << c.body;
}

TEST(NetworkReplies, SignInReplies) {
  const std::string access = token(R"({"iphash":"abc4"})");
  const std::string good = R"({"accesstoken":")" + access +
                           R"(","max_age":3600,"subinfo":{"sub":"u1","name":"N"},"clientmaxidledurationsec":60,)"
                           R"("buildrentsec":7})";
  NetworkReplies::SignInReply reply;
  ASSERT_EQ(NetworkReplies::ReadSignIn(good, reply).toStdString(), "");
  EXPECT_EQ(reply.mAccessToken, access);
  EXPECT_EQ(reply.mMaxAge, 3600);
  EXPECT_EQ(reply.mSub, "u1");
  EXPECT_EQ(reply.mSubInfoJson, R"({"name":"N","sub":"u1"})");
  EXPECT_EQ(reply.mPicture, "");
  EXPECT_EQ(reply.mClientMaxIdleDurationSec, 60);
  EXPECT_EQ(reply.mBuildRentSec, 7);
  EXPECT_EQ(reply.mPolicy, qz::http::HNRP_PreferIpv4);
  EXPECT_TRUE(reply.mClaimsRead);

  struct Case {
    std::string body;
    const char* message;
    qz::http::HostNameResolutionPolicy policy;
  };
  const std::string rest = R"(,"max_age":1,"subinfo":{"sub":"u","picture":"https://p/x.png"}})";
  const Case cases[] = {
      {R"({"accesstoken":")" + token(R"({"iphash":"x6"})") + "\"" + rest, "", qz::http::HNRP_PreferIpv6},
      {R"({"accesstoken":")" + token(R"({"iphash":"x5"})") + "\"" + rest, "", qz::http::HNRP_Default},
      {R"({"accesstoken":"not a token")" + rest, "", qz::http::HNRP_Default},
      {"[]", "Failed to parse authentication result", qz::http::HNRP_Default},
      {R"({"max_age":1})", "Failed to parse access token", qz::http::HNRP_Default},
      {R"({"accesstoken":"t","max_age":"1","subinfo":{"sub":"u"}})", "Failed to parse authentication time",
       qz::http::HNRP_Default},
      {R"({"accesstoken":"t","max_age":1,"subinfo":[]})", "Failed to parse sub info", qz::http::HNRP_Default},
      {R"({"accesstoken":"t","max_age":1,"subinfo":{"sub":1}})", "Failed to get sub id", qz::http::HNRP_Default},
  };
  for (const Case& c : cases) {
    NetworkReplies::SignInReply read;
    EXPECT_EQ(NetworkReplies::ReadSignIn(c.body, read).toStdString(), c.message) << c.body;
    EXPECT_EQ(read.mPolicy, c.policy) << c.body;
    if (!*c.message) {
      EXPECT_EQ(read.mPicture, "https://p/x.png");
      EXPECT_EQ(read.mClientMaxIdleDurationSec, 0);
    }
  }
}

TEST(NetworkReplies, RenewalsNeedTokenAndValidity) {
  struct Case {
    std::string body;
    const char* validity;
    bool claims;
    bool renewed;
  };
  const std::string readable = token("{}");
  const Case cases[] = {
      {R"({"accesstoken":"t2","max_age":30})", "max_age", false, true},
      {R"({"accesstoken":"t2"})", "max_age", false, false},
      {R"({"accesstoken":"t2","max_age":"30"})", "max_age", false, false},
      {R"({"max_age":30})", "max_age", false, false},
      {"", "max_age", false, false},
      {R"({"accesstoken":")" + readable + R"(","data_session_max_heartbeat_interval_sec":9})",
       "data_session_max_heartbeat_interval_sec", true, true},
      {R"({"accesstoken":"t2","data_session_max_heartbeat_interval_sec":9})",
       "data_session_max_heartbeat_interval_sec", true, false},
  };
  for (const Case& c : cases) {
    std::string renewed = "old";
    std::int64_t validity = -1;
    EXPECT_EQ(NetworkReplies::ReadRenewal(c.body, c.validity, c.claims, renewed, validity), c.renewed) << c.body;
    if (!c.renewed) {
      EXPECT_EQ(renewed, "old");
    }
  }
}

TEST(NetworkReplies, DataSessionOpenChecksInOrder) {
  const std::string claims = R"("pglogin":"l","pgpwd":"p","sessionid":"s")";
  const auto open = [](const std::string& accessToken, const std::string& extra) {
    return R"({"accesstoken":")" + accessToken + R"(","buildproperties":{"b":1})" + extra + "}";
  };
  const std::string interval = R"(,"data_session_max_heartbeat_interval_sec":600)";
  NetworkReplies::DataSessionOpenReply reply;
  ASSERT_EQ(NetworkReplies::ReadDataSessionOpen(
                open(token("{" + claims + R"(,"srcmodelpoolver":"v"})"), interval), reply)
                .toStdString(),
            "");
  EXPECT_EQ(reply.mPgLogin, "l");
  EXPECT_EQ(reply.mSrcModelPoolVersion, "v");
  EXPECT_EQ(reply.mBuildProperties, R"({"b":1})");
  EXPECT_EQ(reply.mIntervalSec, 600);

  struct Case {
    std::string body;
    const char* message;
  };
  const Case cases[] = {
      {open(token("{" + claims + "}"), interval), "Failed to parse jwt content : srcmodelpoolver"},
      {open(token(R"({"pglogin":"l"})"), interval), "Failed to parse jwt content : pgpwd"},
      {open("x", interval), "Failed to get access token infos"},
      {open("x", ""), "Failed to parse data_session_max_heartbeat_interval_sec"},
      {R"({"accesstoken":"x","buildproperties":"b"})", "Failed to parse buildproperties"},
      {R"({"accesstoken":1})", "Failed to parse access token"},
      {"", "Failed to parse authentication result"},
  };
  for (const Case& c : cases) {
    NetworkReplies::DataSessionOpenReply failed;
    EXPECT_EQ(NetworkReplies::ReadDataSessionOpen(c.body, failed).toStdString(), c.message) << c.body;
    // Nothing is taken from a refused reply.
    EXPECT_EQ(failed.mAccessToken, "");
    EXPECT_EQ(failed.mPgLogin, "");
  }
}

TEST(NetworkReplies, PackedBuildUrlFromTheFirstProxy) {
  std::string url;
  ASSERT_TRUE(NetworkReplies::ReadParcelaUrl(
      R"({"proxies":[{"build_access_token":"A1","url":"files.example","fileserverpath":"/fs/data"},)"
      R"({"build_access_token":"A2","url":"other.example","fileserverpath":"/x"}]})",
      "b1", url));
  EXPECT_EQ(url, "https://files.example:443/fs/data/parcela/b1.parcela?accesstoken=A1");
  const char* refused[] = {
      R"({"proxies":[]})", R"({"proxies":{}})", "not json", "",
      R"({"proxies":[{"build_access_token":"A","fileserverpath":"/fs"}]})",
      // A host that would bring its own path, user or address.
      R"({"proxies":[{"url":"evil.example/x?","fileserverpath":"/fs"}]})",
      R"({"proxies":[{"url":"a@b","fileserverpath":"/fs"}]})",
  };
  for (const char* body : refused) {
    url = "untouched";
    EXPECT_FALSE(NetworkReplies::ReadParcelaUrl(body, "b1", url)) << body;
    EXPECT_EQ(url, "untouched");
  }
}

TEST(NetworkReplies, ProxyAccessMessages) {
  struct Case {
    long status;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {400, R"({"more":{"ipc_error":"E1","ipc_error_info":""}})", "Failed to get proxys infos E1"},
      {400, R"({"more":{"ipc_error":"E1","ipc_error_info":"why"}})", "Failed to get proxys infos E1 why"},
      {400, R"({"more":{"ipc_error":5}})", "Failed to get proxys infos"},
      {400, "garbage", "Failed to get proxys infos"},
      {500, R"({"more":{"ipc_error":"E1"}})", "Failed to get proxys infos"},
      {0, "", "Failed to get proxys infos"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NetworkReplies::ProxyInfoError(c.status, c.body).toStdString(), c.message) << c.body;
  EXPECT_EQ(NetworkReplies::ErrorCode(R"({"more":{"ipc_error":"EC_InvalidIpStack"}})"), "EC_InvalidIpStack");
  EXPECT_EQ(NetworkReplies::ErrorCode("[]"), "");
}

TEST(NetworkReplies, TokensInUrlsAreMasked) {
  struct Case {
    const char* text;
    const char* masked;
  };
  const Case cases[] = {
      {"GET /h?accesstoken=abc.def&timeoutsec=0&nativetoken=xyz HTTP/1.1",
       "GET /h?accesstoken=***&timeoutsec=0&nativetoken=*** HTTP/1.1"},
      {"url 'https://d/x?nativetoken=q\"", "url 'https://d/x?nativetoken=***\""},
      {"accesstoken=", "accesstoken=***"},
      {"nothing secret", "nothing secret"},
  };
  for (const Case& c : cases) EXPECT_EQ(NetworkReplies::MaskTokens(c.text), c.masked);
}
