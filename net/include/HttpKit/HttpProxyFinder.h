#pragma once

#include <HttpKit/HttpKitExport.h>

#include <memory>
#include <string>

namespace qz {
class Url;
}

namespace qz::http {

/// Finds the proxy for a URL from the environment: `https_proxy` for https
/// URLs, `http_proxy` for the others (either case, lower case first), and
/// `no_proxy` (either case) for the hosts reached directly.
///
/// Belongs to one connection or driver slot and is used by its thread only.
class HTTPKIT_EXPORT HttpProxyFinder {
public:
  HttpProxyFinder();
  ~HttpProxyFinder();
  HttpProxyFinder(const HttpProxyFinder&) = delete;
  HttpProxyFinder& operator=(const HttpProxyFinder&) = delete;

  /// True when the environment names a proxy for the URL's scheme; `proxy`
  /// (cleared first) is then the first proxy of the list as host:port, or
  /// empty when `no_proxy` names the host. False, with no log line, when no
  /// proxy is configured.
  bool getProxyUrl(const Url& url, std::string& proxy);

private:
  struct Impl;
  std::unique_ptr<Impl> mImpl;
};

} // namespace qz::http
