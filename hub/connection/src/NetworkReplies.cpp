/*
 * Turns the bodies of server replies into values the hub can use, and works out when the next
 * heartbeats are due. JSON passes through readObject and then through typed lookups, so a member
 * of the wrong type counts as missing. ReadTimeBase, ReadClientVersion, ReadSignIn and
 * ReadDataSessionOpen return an empty string on success and a translated message otherwise. The
 * functions that return a bool leave their outputs as they were when they return false. No state
 * is kept between calls.
 */
#include <LumerisHubTray/NetworkReplies.h>

#include <HttpKit/JwtVerifier.h>
#include <HttpKit/Url.h>
#include <JsonKit/Json2Variant.h>
#include <qzOpenSSL/qzBase64.h>
#include <qzOpenSSL/qzIoDeviceHash.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QCoreApplication>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <vector>

namespace kv {

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

// The context names are the keys under which the translations are looked up; changing one leaves
// its messages untranslated.
QString tr(const char* text) { return QCoreApplication::translate("NetworkThread", text); }
QString trData(const char* text) { return QCoreApplication::translate("DataSessionThread", text); }

// Returns null for a missing key and for a value of another type alike. The pointer leads into the
// map and is valid only as long as the map lives unchanged.
const qz::qzVariant* member(const Map& map, const char* key, qz::qzVariant::Type type) {
  const auto found = map.find(key);
  return found != map.end() && found->second.getType() == type ? &found->second : nullptr;
}

const std::string* stringMember(const Map& map, const char* key) {
  const qz::qzVariant* value = member(map, key, qz::qzVariant::STRING);
  return value ? &value->getString() : nullptr;
}

// An empty body reads as an empty object in the JSON layer; for the replies
// it is no object at all.
bool readObject(const std::string& body, Map& map) {
  return !body.empty() && qz::json::Json2Variant::Convert(body.data(), body.size(), map);
}

// Decodes the token without verifying its signature, so the claims are no proof of who issued it.
bool readClaims(const std::string& token, Map& claims) {
  Map header;
  return qz::jwt::Verifier::ExtractJwtContentNoValidation(token.data(), token.size(), header, &claims);
}

// A missing path and a value that is no string both read as empty text.
std::string stringAtPath(const Map& map, const char* path) {
  const qz::qzVariant value = map.getValuePath(path, qz::qzVariant(), '/');
  return value.getType() == qz::qzVariant::STRING ? value.getString() : std::string();
}

// Both kinds of quotes are escaped because the result also goes into a quoted href attribute.
std::string htmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
  }
  return out;
}

// Only the text is lowered, so the prefix must be given in lower case. A text shorter than the
// prefix does not match.
bool startsWithNoCase(const std::string& text, const char* prefix) {
  for (std::size_t i = 0; prefix[i]; ++i)
    if (i >= text.size() || std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// ceil(log2(window / r)) in single precision, then window / 2^k truncated.
std::int64_t closingMargin(std::int64_t window, std::int64_t r) {
  // For a window of 600 and r = 299 the ratio is about 2.007, k becomes 2 and the margin 150. The
  // result is at most r and more than half of it, apart from rounding and truncation. r must be at
  // least 1, which both callers ensure.
  const float ratio = static_cast<float>(window) / static_cast<float>(r);
  const int k = static_cast<int>(std::ceil(std::log(ratio) / std::log(2.0f)));
  return static_cast<std::int64_t>(static_cast<float>(window) / std::ldexp(1.0f, k));
}

// A host name or address literal, nothing that could add a path, a port or
// user information to the URL built around it.
bool plainHost(const std::string& host) {
  if (host.empty()) return false;
  for (const char c : host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_' && c != ':' && c != '[' &&
        c != ']')
      return false;
  return true;
}

} // namespace

// Base 0 takes C notation: "16", "0x10" and "020" all give 16, and a sign is allowed. Leading
// white space, which strtoll would skip, is refused, and so are trailing characters, as in "12a".
// errno is cleared first because strtoll sets it on overflow but never resets it.
bool NetworkReplies::ParseCInteger(const std::string& text, std::int64_t& value) {
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return false;
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 0);
  if (errno == ERANGE || end != text.c_str() + text.size()) return false;
  value = parsed;
  return true;
}

// The discrepancy is server time minus local time: a server at 1000 and a local clock at 990 give
// 10. It is stored only once the signature matches, so a rejected reply cannot shift the hub's
// clock.
QString NetworkReplies::ReadTimeBase(const std::string& body, const std::string& challenge, const std::string& key,
                                     std::int64_t local, std::int64_t& discrepancy) {
  Map map;
  if (!readObject(body, map)) return tr("Failed to parse get version result");
  const qz::qzVariant* timebase = member(map, "timebase", qz::qzVariant::MAP);
  if (!timebase) return tr("Failed to parse timebase");
  const std::string* hash = stringMember(timebase->getMap(), "hash");
  if (!hash) return tr("Failed to parse hash of timebase");
  const std::string* time = stringMember(timebase->getMap(), "time");
  if (!time) return tr("Failed to parse time of timebase");
  std::int64_t serverTime = 0;
  std::int64_t difference = 0;
  // The server's number can be anything that fits 64 bits, so the subtraction is checked for
  // overflow before its result is used.
  if (!ParseCInteger(*time, serverTime) || __builtin_sub_overflow(serverTime, local, &difference))
    return tr("Failed to parse time of timebase (decode error)");
  // The signature covers the time text exactly as received, not the parsed number, since "0x10"
  // and "16" would parse alike but sign differently. Adding the challenge ties the reply to this
  // request.
  std::string signed_ = *time + challenge;
  std::vector<std::uint8_t> digest;
  std::string expected;
  const bool computed = qz::ComputeHmac(qz::HASH_SHA256, key.data(), key.size(), signed_.data(), signed_.size(),
                                        digest) &&
                        qz::base64Encode(digest.data(), digest.size(), expected, qz::BASE64_STANDARD);
  // DigestEquals takes a single length, so the sizes must agree first or it would read past the
  // shorter text.
  const bool same = computed && expected.size() == hash->size() &&
                    qz::DigestEquals(reinterpret_cast<const std::uint8_t*>(expected.data()),
                                     reinterpret_cast<const std::uint8_t*>(hash->data()), expected.size());
  // Cleared before the result is examined, so that it happens on a match and on a mismatch.
  qz::qzStringUtils::SecureClear(expected);
  if (!same) return tr("Failed to parse time, signature mismatch");
  discrepancy = difference;
  return QString();
}

// An offered update is looked at first, so a hub that must be replaced says so before any
// complaint about the feature version. An empty text means that the hub may go on.
QString NetworkReplies::ReadClientVersion(const std::string& body, const std::string& hubVersion) {
  Map map;
  if (body.empty()) return tr("Failed to parse get client version result");
  if (!readObject(body, map)) return tr("Failed to parse get version result");
  const qz::qzVariant* updates = member(map, "updates", qz::qzVariant::LIST);
  if (!updates) return tr("Failed to parse updates");
  if (!updates->getList().empty()) {
    // Only the first entry is read, so the server's order decides which update is offered.
    const qz::qzVariant& first = updates->getList()[0];
    if (first.getType() != qz::qzVariant::MAP) return tr("Failed to parse update content");
    const std::string* full = stringMember(first.getMap(), "fullsoftwareversion");
    const std::string* url = stringMember(first.getMap(), "url");
    if (!full || !url) return tr("Failed to parse update content");
    // An update that is the same as or older than the hub is passed over, and the feature check
    // below decides.
    if (qz::qzStringUtils::compareSoftwareVersion(*full, hubVersion, 4) == qz::qzStringUtils::NEWER) {
      const QString escaped = QString::fromStdString(htmlEscaped(*url));
      // Only an https address becomes a link; any other is shown as text.
      if (startsWithNoCase(*url, "https://"))
        return tr("A new version of 3D Trivo Lumeris client is available. You need to install the latest version "
                  "to start the software. Please download the installer with this <a href=\"%1\" "
                  "style=\"color:#db4437\">link</a>. Install it and restart 3D Trivo Lumeris.")
            .arg(escaped);
      return tr("A new version of 3D Trivo Lumeris client is available. You need to install the latest version "
                "to start the software. Please download the installer from %1. Install it and restart 3D Trivo "
                "Lumeris.")
          .arg(escaped);
    }
  }
  const qz::qzVariant* version = member(map, "version", qz::qzVariant::MAP);
  if (!version) return tr("Failed to parse the version information");
  const std::string* feature = stringMember(version->getMap(), "feature");
  if (!feature) return tr("Failed to parse feature version");
  const QString mismatch =
      tr("The 3D Trivo Lumeris client is unable to communicate with the directory because of a version mismatch. ");
  // Only an equal feature version passes: "5.9" blames the server for being older, "6.1" asks for
  // a newer client, and a text that cannot be compared ends in the default case.
  switch (qz::qzStringUtils::compareSoftwareVersion(*feature, "6.0", 2)) {
  case qz::qzStringUtils::EQUAL: return QString();
  case qz::qzStringUtils::OLDER: return mismatch + tr("The server uses an older version of 3D Trivo Lumeris.");
  case qz::qzStringUtils::NEWER:
    return mismatch + tr("The 3D Trivo Lumeris client must be updated to a more recent version of 3D Trivo Lumeris.");
  default: return tr("Failed to parse feature version value");
  }
}

QString NetworkReplies::ReadSignIn(const std::string& body, SignInReply& reply) {
  Map map;
  if (!readObject(body, map)) return tr("Failed to parse authentication result");
  const std::string* token = stringMember(map, "accesstoken");
  if (!token) return tr("Failed to parse access token");
  Map claims;
  // Unreadable claims are no error here; the caller learns of them through mClaimsRead. This flag
  // and the policy are set before the later checks, so they change even when the reply is then
  // refused.
  reply.mClaimsRead = readClaims(*token, claims);
  reply.mPolicy = qz::http::HNRP_Default;
  if (reply.mClaimsRead) {
    const std::string* ipHash = stringMember(claims, "iphash");
    if (ipHash && !ipHash->empty()) {
      // Only the last character of the claim counts: a '4' prefers IPv4, a '6' prefers IPv6, and
      // anything else leaves the default policy.
      if (ipHash->back() == '4') reply.mPolicy = qz::http::HNRP_PreferIpv4;
      if (ipHash->back() == '6') reply.mPolicy = qz::http::HNRP_PreferIpv6;
    }
  }
  const qz::qzVariant* maxAge = member(map, "max_age", qz::qzVariant::INTEGER);
  if (!maxAge) return tr("Failed to parse authentication time");
  const qz::qzVariant* subInfo = member(map, "subinfo", qz::qzVariant::MAP);
  if (!subInfo) return tr("Failed to parse sub info");
  const std::string* sub = stringMember(subInfo->getMap(), "sub");
  if (!sub) return tr("Failed to get sub id");
  // The idle duration, the rent and the picture are optional: without them the reply holds 0, 0
  // and an empty text. The members checked above are required.
  const qz::qzVariant* idle = member(map, "clientmaxidledurationsec", qz::qzVariant::INTEGER);
  const qz::qzVariant* rent = member(map, "buildrentsec", qz::qzVariant::INTEGER);
  const std::string* picture = stringMember(subInfo->getMap(), "picture");
  std::string subInfoJson;
  // The last step that can fail comes before the first of the assignments below, so these fields
  // are set together or not at all.
  if (!qz::json::Json2Variant::Convert(subInfo->getMap(), subInfoJson, false)) return tr("Failed to parse sub info");
  reply.mAccessToken = *token;
  reply.mMaxAge = maxAge->toInteger();
  reply.mSub = *sub;
  reply.mSubInfoJson = std::move(subInfoJson);
  reply.mPicture = picture ? *picture : std::string();
  reply.mClientMaxIdleDurationSec = idle ? idle->toInteger() : 0;
  reply.mBuildRentSec = rent ? rent->toInteger() : 0;
  return QString();
}

// The name of the validity member is passed in, so that one reader serves replies that name it
// differently. With checkClaims a token whose content cannot be decoded is refused, and the caller
// keeps its old token.
bool NetworkReplies::ReadRenewal(const std::string& body, const char* validityMember, bool checkClaims,
                                 std::string& token, std::int64_t& validitySec) {
  Map map;
  if (!readObject(body, map)) return false;
  const std::string* newToken = stringMember(map, "accesstoken");
  const qz::qzVariant* validity = member(map, validityMember, qz::qzVariant::INTEGER);
  if (!newToken || !validity) return false;
  Map claims;
  if (checkClaims && !readClaims(*newToken, claims)) return false;
  token = *newToken;
  validitySec = validity->toInteger();
  return true;
}

// Reads the session's values from two places: the build properties and the heartbeat interval come
// from the body, the database login and session id from the claims inside the token.
QString NetworkReplies::ReadDataSessionOpen(const std::string& body, DataSessionOpenReply& reply) {
  Map map;
  if (!readObject(body, map)) return trData("Failed to parse authentication result");
  const std::string* token = stringMember(map, "accesstoken");
  if (!token) return trData("Failed to parse access token");
  const qz::qzVariant* properties = member(map, "buildproperties", qz::qzVariant::MAP);
  if (!properties) return trData("Failed to parse buildproperties");
  std::string propertiesText;
  if (!qz::json::Json2Variant::Convert(properties->getMap(), propertiesText, false))
    return trData("Failed to parse buildproperties (string)");
  const qz::qzVariant* interval = member(map, "data_session_max_heartbeat_interval_sec", qz::qzVariant::INTEGER);
  if (!interval) return trData("Failed to parse data_session_max_heartbeat_interval_sec");
  Map claims;
  if (!readClaims(*token, claims)) return trData("Failed to get access token infos");
  // These arrays run in step by index: the claim names[i] goes to targets[i]. A new claim needs an
  // entry in each of them, at the same place, and a higher loop bound.
  std::string* const targets[] = {&reply.mPgLogin, &reply.mPgPassword, &reply.mSessionId,
                                  &reply.mSrcModelPoolVersion};
  const char* const names[] = {"pglogin", "pgpwd", "sessionid", "srcmodelpoolver"};
  // The claims are collected here first, so that a missing one leaves the caller's reply
  // untouched.
  DataSessionOpenReply read;
  std::string* const readTargets[] = {&read.mPgLogin, &read.mPgPassword, &read.mSessionId,
                                      &read.mSrcModelPoolVersion};
  for (int i = 0; i < 4; ++i) {
    const std::string* claim = stringMember(claims, names[i]);
    if (!claim) return trData("Failed to parse jwt content : ") + QLatin1String(names[i]);
    *readTargets[i] = *claim;
  }
  for (int i = 0; i < 4; ++i) *targets[i] = std::move(*readTargets[i]);
  reply.mAccessToken = *token;
  reply.mIntervalSec = interval->toInteger();
  reply.mBuildProperties = std::move(propertiesText);
  return QString();
}

// Builds the download address from the first proxy in the list. A first entry that is no object is
// treated as an empty one and so fails for want of a host.
bool NetworkReplies::ReadParcelaUrl(const std::string& body, const std::string& buildId, std::string& url) {
  Map map;
  if (!readObject(body, map)) return false;
  const qz::qzVariant* proxies = member(map, "proxies", qz::qzVariant::LIST);
  if (!proxies || proxies->getList().empty()) return false;
  const qz::qzVariant& first = proxies->getList()[0];
  const Map empty;
  const Map& proxy = first.getType() == qz::qzVariant::MAP ? first.getMap() : empty;
  const std::string* token = stringMember(proxy, "build_access_token");
  const std::string* host = stringMember(proxy, "url");
  const std::string* path = stringMember(proxy, "fileserverpath");
  if (!host || !plainHost(*host)) return false;
  qz::Url file(qz::Url::CS_Empty);
  file.setSchema("https");
  file.setHost(*host);
  file.setPort(443);
  // Set before the two segments are added, as they extend it: the path "/store" and build "b7"
  // lead to /store/parcela/b7.parcela.
  if (path) file.setEncodedPath(*path);
  file.editPath().push_back("parcela");
  file.editPath().push_back(buildId + ".parcela");
  // A missing token does not stop the download here; the parameter is then sent empty.
  file.setUrlParameters({{"accesstoken", token ? *token : std::string()}});
  url = file.toEncodedUrl();
  return true;
}

// Only a 400 reply is searched for details; any other status gives the general message. With "E1"
// and "busy" in the two members the message ends in " E1 busy".
QString NetworkReplies::ProxyInfoError(long status, const std::string& body) {
  QString message = tr("Failed to get proxys infos");
  Map map;
  if (status != 400 || !readObject(body, map)) return message;
  for (const char* path : {"more/ipc_error", "more/ipc_error_info"}) {
    const std::string text = stringAtPath(map, path);
    if (!text.empty()) message += QLatin1Char(' ') + QString::fromStdString(text);
  }
  return message;
}

// An empty result stands both for an unreadable body and for a reply without a code.
std::string NetworkReplies::ErrorCode(const std::string& body) {
  Map map;
  return readObject(body, map) ? stringAtPath(map, "more/ipc_error") : std::string();
}

// Makes a text fit for logging: "accesstoken=abc&x=1" becomes "accesstoken=***&x=1". A value runs
// up to the next separator, quote, white space or angle bracket, or to the end of the text. A new
// token parameter must be added to the list of names here.
std::string NetworkReplies::MaskTokens(const std::string& text) {
  std::string out = text;
  for (const char* name : {"accesstoken=", "nativetoken="}) {
    const std::size_t length = std::char_traits<char>::length(name);
    for (std::size_t at = out.find(name); at != std::string::npos; at = out.find(name, at)) {
      const std::size_t begin = at + length;
      std::size_t end = begin;
      while (end < out.size() && std::string_view("&\"' \t\r\n<>#").find(out[end]) == std::string_view::npos) ++end;
      out.replace(begin, end - begin, "***");
      // The search goes on after the three stars. The name itself stays in the text, so starting
      // from its old position would find it again without end.
      at = begin + 3;
    }
  }
  return out;
}

// The first heartbeat falls 600 before the expiry, and each later one roughly halves the time
// left. With an expiry of 1000 and a call at each due time, 100 leads to 400, then 700, 850, 925
// and 963, so failed attempts are repeated ever faster as the end nears.
bool NetworkReplies::NextDirectoryHeartbeat(std::int64_t now, std::int64_t expiry, std::int64_t& next) {
  constexpr std::int64_t kWindow = 600;
  // The first test keeps the subtraction of the window from overflowing. The second gives up when
  // no more than 1 is left, which also keeps the r passed to closingMargin at 1 or more.
  if (expiry <= std::numeric_limits<std::int64_t>::min() + kWindow || now >= expiry - 1) return false;
  if (now < expiry - kWindow) {
    next = expiry - kWindow;
  } else {
    // Rounding in the single-precision logarithm could make the margin too large; the lower bound
    // of now + 1 keeps the next heartbeat in the future.
    next = std::max(expiry - closingMargin(kWindow, expiry - now - 1), now + 1);
  }
  return true;
}

// Unlike the directory's heartbeat, this one also beats at a steady period while the expiry is far
// off, and closes in on it afterwards.
bool NetworkReplies::NextDataSessionHeartbeat(std::int64_t now, std::int64_t expiry, std::int64_t& next) {
  constexpr std::int64_t kWindow = 360;
  constexpr std::int64_t kPeriod = 180;
  if (expiry <= std::numeric_limits<std::int64_t>::min() + kWindow || now >= expiry - 1) return false;
  // The boundary belongs to the steady phase: with an expiry of 1000, 640 leads to 820. From there
  // the closing steps take over, r = 179 gives a margin of 90, and the next heartbeat is due at
  // 910. The condition also keeps now + kPeriod from overflowing.
  if (now <= expiry - kWindow)
    next = now + kPeriod;
  else
    next = std::max(expiry - closingMargin(kWindow, expiry - now - 1), now + 1);
  return true;
}

} // namespace kv
