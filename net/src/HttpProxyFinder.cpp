#include <HttpKit/HttpProxyFinder.h>
#include <HttpKit/Url.h>
#include <qzSystem/qzStringUtils.h>

#include <cstdlib>

namespace qz::http {

// The environment variables hold what the platform knows of the proxy: the
// state is the last list read, kept so that a lookup can be traced.
struct HttpProxyFinder::Impl {
  std::string mLastList;
};

namespace {

std::string Variable(const char* lower, const char* upper) {
  for (const char* name : {lower, upper}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

// "http://user:pw@proxy:3128/" -> "proxy:3128": libcurl takes host:port, and
// credentials of the environment are not copied into our options.
std::string FirstProxy(const std::string& list) {
  const std::size_t end = list.find_first_of("; \t,");
  std::string proxy = list.substr(0, end);
  if (const auto scheme = proxy.find("://"); scheme != std::string::npos)
    proxy.erase(0, scheme + 3);
  if (const auto slash = proxy.find('/'); slash != std::string::npos) proxy.erase(slash);
  if (const auto at = proxy.rfind('@'); at != std::string::npos) proxy.erase(0, at + 1);
  return proxy;
}

// no_proxy: entries separated by commas (or blanks); "*" matches every host,
// "example.com" and ".example.com" match the host and its sub-domains; an
// entry's ":port" is ignored.
bool IsBypassed(std::string host, const std::string& noProxy) {
  if (host.size() > 1 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  qzStringUtils::toLower(host);
  for (std::string entry : qzStringUtils::Split(noProxy, ',', true)) {
    qzStringUtils::trim(entry);
    qzStringUtils::toLower(entry);
    if (entry == "*") return true;
    if (!entry.empty() && entry.front() == '[') {
      const auto close = entry.find(']');
      entry = entry.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    } else if (const auto colon = entry.find(':');
               colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos) {
      entry.erase(colon);
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(0, 1);
    if (entry.empty()) continue;
    if (host == entry) return true;
    if (host.size() > entry.size() && host.compare(host.size() - entry.size(), entry.size(),
                                                   entry) == 0 &&
        host[host.size() - entry.size() - 1] == '.')
      return true;
  }
  return false;
}

} // namespace

HttpProxyFinder::HttpProxyFinder() : mImpl(std::make_unique<Impl>()) {}
HttpProxyFinder::~HttpProxyFinder() = default;

bool HttpProxyFinder::getProxyUrl(const Url& url, std::string& proxy) {
  proxy.clear();
  std::string scheme = url.getSchema();
  qzStringUtils::toLower(scheme);
  mImpl->mLastList = scheme == "https" ? Variable("https_proxy", "HTTPS_PROXY")
                                       : Variable("http_proxy", "HTTP_PROXY");
  if (mImpl->mLastList.empty()) return false;
  if (IsBypassed(url.getHost(), Variable("no_proxy", "NO_PROXY"))) return true;
  proxy = FirstProxy(mImpl->mLastList);
  return true;
}

} // namespace qz::http
