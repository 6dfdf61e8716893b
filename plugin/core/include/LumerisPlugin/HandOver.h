#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <HttpKit/HttpKitInit.h>
#include <HttpKit/Url.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kv::client {

/// The sign-in hand-over that the hub writes into the login splash block: a
/// JSON object read once at GUI start-up. Missing keys, keys of the wrong
/// type and text that is no JSON object give the defaults below; nothing
/// read here is ever logged (it carries the database password and the
/// proxy's bearer token). A plain value; any thread.
struct LUMERISPLUGIN_EXPORT HandOver {
  /// 0 remote proxy after a directory sign-in, 1 local build manager with a
  /// directory account, 2 the same with a local account.
  std::int64_t type = 0;
  QString directoryHost;
  std::uint32_t directoryPort = 0;
  QString directoryUserName;
  QString directorySubId;
  std::string directorySessionId;
  std::string proxyHost;
  std::string proxyBearer;
  std::string buildId;
  std::uint32_t pgPort = 0;
  std::uint16_t httpPort = 0;
  std::uint16_t cdbPort = 0;
  std::uint16_t esPort = 0;
  std::string proxySessionId;
  qz::Url::tPath httpPath;
  qz::Url::tPath cdbPath;
  qz::Url::tPath esPath;
  std::string dmuPath;
  std::string pgUser;
  std::string pgPassword;
  std::string buildInfo;
  /// The user's idle limit in milliseconds, at most 2^31 - 1.
  std::int32_t maxIdleDurationMs = 0;
  bool sendHwReport = false;
  bool sendUsageReport = false;
  qz::http::HostNameResolutionPolicy resolutionPolicy = qz::http::HNRP_Default;
  std::int64_t timeDiscrepancy = 0;
  /// Team name to team id; empty when absent.
  qz::qzVariant::qzVariantMapImpl teams;
  /// Empty when absent.
  qz::qzVariant::qzVariantListImpl tags;
  bool verifySslPeer = true;

  /// Reads the UTF-8 JSON text of the hand-over.
  static HandOver Read(const QByteArray& json);

  /// Only a remote proxy opens a data session.
  bool isConnected() const { return type == 0; }
  bool isLocalAccount() const { return type == 2; }
  /// "https" for a remote proxy, "http" otherwise.
  std::string getScheme() const { return isConnected() ? "https" : "http"; }

  /// The addresses of the session's own servers (the proxy host with the
  /// HTTP, document and search ports) whose certificates go unchecked: all
  /// of them when the hand-over turns verification off, none otherwise.
  /// Every other address of the process keeps its checks.
  std::vector<std::pair<std::string, std::uint16_t>> uncheckedAddresses() const;
  /// Scheme, proxy host, the address's own port and path segments.
  void fillAddress(qz::Url& address, std::uint16_t port, const qz::Url::tPath& path) const;
  /// The build's database on the proxy host; TLS required for a remote proxy.
  void fillDatabase(qz::pg::qzPostgreConnectionParameters& parameters,
                    const std::string& applicationVersion) const;
};

} // namespace kv::client
