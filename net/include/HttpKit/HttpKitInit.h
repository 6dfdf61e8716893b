#pragma once

#include <HttpKit/HttpKitExport.h>
#include <qzSystem/qzVersionRecord.h>

#include <cstdint>
#include <string>

/// The HTTP library's life cycle and the policies shared by every connection.
///
/// Start and end run on the program's main thread, before and after every
/// other use of the library (all pools destroyed, no transfer running). The
/// defaults are plain values that any thread reads during transfers; set them
/// at start-up.
namespace qz::http {

enum HostNameResolutionPolicy : std::int32_t {
  HNRP_Default = 0,    // the library default
  HNRP_Whatever = 1,   // any address family
  HNRP_PreferIpv6 = 2, // IPv6 first, any family after a failure
  HNRP_PreferIpv4 = 3, // IPv4 first, any family after a failure
};

enum ProxyPolicy : std::int32_t {
  PP_Default = 0,
  PP_NoProxy = 1,        // direct connection, environment ignored
  PP_AutomaticProxy = 2, // found by HttpProxyFinder
  PP_ManualProxy = 3,    // the proxy URL of the connection's parameters
};

enum SSLValidatePolicy : std::int32_t {
  SVP_DefaultBehavior = 0,
  SVP_VerifyPeerAndHost = 1,
  SVP_NoVerify = 2,
};

} // namespace qz::http

namespace qz {

/// Counted start: the first call starts qzCompress and qzOpenSSL (with the
/// system's root certificates), stores the defaults, starts libcurl and the
/// library's periodic thread (2 s, it purges the pools). Later calls only
/// count and do not change the defaults. Throws std::runtime_error
/// ("qzHttpKit : ssl versionning error") when libcurl's OpenSSL is not known.
HTTPKIT_EXPORT void initializeHttpKit(bool verifySSLCertByDefault,
                                      http::HostNameResolutionPolicy resolution,
                                      http::ProxyPolicy proxy);
/// The last call ends the library; verification and address family return to
/// their load-time defaults (true, HNRP_Whatever), the proxy default stays.
HTTPKIT_EXPORT void terminateHttpKit();
HTTPKIT_EXPORT bool IsHttpKitInitialized();

HTTPKIT_EXPORT bool IsVerifySSLCertByDefault();
HTTPKIT_EXPORT void SetVerifySSLCertByDefault(bool verify);
/// Keeps 1, 2 or 3; any other value stores HNRP_Whatever.
HTTPKIT_EXPORT http::HostNameResolutionPolicy GetDefaultHostNameResolutionPolicy();
HTTPKIT_EXPORT void SetDefaultHostNameResolutionPolicy(http::HostNameResolutionPolicy policy);
/// Keeps PP_NoProxy and PP_AutomaticProxy; any other value stores PP_NoProxy
/// (a manual proxy needs a URL and exists per connection only).
HTTPKIT_EXPORT http::ProxyPolicy GetDefaultProxyPolicy();
HTTPKIT_EXPORT void SetDefaultProxyPolicy(http::ProxyPolicy policy);

/// The one host whose certificate is not checked even when verification is on
/// (a local server with a self-made certificate); "127.0.0.1" by default,
/// empty for none. Compared exactly with the URL's host text. Set it at
/// start-up: transfers on any thread read it.
HTTPKIT_EXPORT std::string GetSSLVerificationExemptHost();
HTTPKIT_EXPORT void SetSSLVerificationExemptHost(const std::string& host);

} // namespace qz

namespace HttpKit {

/// The version of the HTTP library: 3.0.0.30 of June 2026.
struct Version : qz::impl::VersionRecord<3, 0, 0, 30, 2026, 6> {};

} // namespace HttpKit
