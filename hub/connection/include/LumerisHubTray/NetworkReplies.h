#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <HttpKit/HttpKitInit.h>

#include <QString>

#include <cstdint>
#include <string>

namespace kv {

/// The readers of the directory's and the proxy's replies and the heartbeat
/// timing of the network thread, free of any connection, so that they can be
/// checked on their own. Each reader takes the reply body as received
/// (any bytes) and returns the translated message of the first check that
/// failed, empty when the reply was accepted. Stateless; any thread.
class LUMERISHUBTRAY_EXPORT NetworkReplies {
public:
  NetworkReplies() = delete;

  /// The time check: "timebase" with "hash" and "time"; the hash must be the
  /// Base64 HMAC-SHA256 of time + challenge under the key. On success
  /// discrepancy = time - local.
  static QString ReadTimeBase(const std::string& body, const std::string& challenge, const std::string& key,
                              std::int64_t local, std::int64_t& discrepancy);

  /// The client-version check against the hub's version ("a.b.c.d"): a newer
  /// client stops the sign-in, so does a "feature" other than 6.0.
  static QString ReadClientVersion(const std::string& body, const std::string& hubVersion);

  struct SignInReply {
    std::string mAccessToken;
    std::int64_t mMaxAge = 0;
    std::string mSub;
    std::string mSubInfoJson;
    std::string mPicture; ///< empty: none
    std::int64_t mClientMaxIdleDurationSec = 0;
    std::int64_t mBuildRentSec = 0;
    /// From the token's "iphash": HNRP_PreferIpv4, HNRP_PreferIpv6, or
    /// HNRP_Default to keep the policy.
    qz::http::HostNameResolutionPolicy mPolicy = qz::http::HNRP_Default;
    bool mClaimsRead = false;
  };
  /// A non-empty reply of the sign-in poll.
  static QString ReadSignIn(const std::string& body, SignInReply& reply);

  /// A directory or data-session heartbeat reply that renews the token:
  /// "accesstoken" and the validity in the member named. False changes
  /// nothing. With `checkClaims` the token's claims must be readable.
  static bool ReadRenewal(const std::string& body, const char* validityMember, bool checkClaims,
                          std::string& token, std::int64_t& validitySec);

  struct DataSessionOpenReply {
    std::string mAccessToken;
    std::int64_t mIntervalSec = 0;
    std::string mBuildProperties;
    std::string mPgLogin;
    std::string mPgPassword;
    std::string mSessionId;
    std::string mSrcModelPoolVersion;
  };
  static QString ReadDataSessionOpen(const std::string& body, DataSessionOpenReply& reply);

  /// The first proxy of a packed-build access reply turned into the file's
  /// URL; false when there is no proxy.
  static bool ReadParcelaUrl(const std::string& body, const std::string& buildId, std::string& url);

  /// The message of a failed proxy access: status 400 adds "more/ipc_error"
  /// and "more/ipc_error_info" when not empty.
  static QString ProxyInfoError(long status, const std::string& body);

  /// "more/ipc_error" of a status-400 reply, empty when absent.
  static std::string ErrorCode(const std::string& body);

  /// The whole text as a C integer (decimal, 0x hexadecimal, leading-0
  /// octal, optional sign); false when it is not one or leaves 64 bits.
  static bool ParseCInteger(const std::string& text, std::int64_t& value);

  /// The text with the values of "accesstoken=" and "nativetoken=" (up to
  /// the next "&", blank, quote or line end) replaced by "***": for the
  /// connection's error and debug text before it is logged.
  static std::string MaskTokens(const std::string& text);

  /// The next directory heartbeat (server seconds) for a token ending at
  /// `expiry`: 600 s before the end, closer when renewed late; false when
  /// the token has run out.
  static bool NextDirectoryHeartbeat(std::int64_t now, std::int64_t expiry, std::int64_t& next);
  /// The next data-session heartbeat: every 180 s, closer in the last 360 s;
  /// false when the token has run out.
  static bool NextDataSessionHeartbeat(std::int64_t now, std::int64_t expiry, std::int64_t& next);
};

} // namespace kv
