#include <LumerisHubTray/ProxyChoice.h>

#include <algorithm>

namespace kv {

ProxyChoice::tHosts ProxyChoice::MakeHosts(const std::vector<ProxyEntry>& proxies) {
  tHosts hosts;
  hosts.reserve(proxies.size());
  for (const ProxyEntry& proxy : proxies)
    hosts.push_back({proxy.mUrl, static_cast<std::uint16_t>(proxy.mPortPg & 0xFFFFu)});
  return hosts;
}

ProxyChoice::tResults ProxyChoice::SingleHostResult(const qz::IcmpHostStatRetriever::Host& host) {
  qz::IcmpHostStatRetriever::Result result;
  result.mHost = host;
  result.mRoundTripMs = 1;
  result.mTtl = 1;
  return {result};
}

const ProxyEntry* ProxyChoice::Choose(const std::vector<ProxyEntry>& proxies, const tResults& results) {
  const tResults best = qz::IcmpHostStatRetriever::GetBestResults(results);
  for (const ProxyEntry& proxy : proxies) {
    const bool answered = std::any_of(best.begin(), best.end(), [&proxy](const qz::IcmpHostStatRetriever::Result& r) {
      return r.mHost.mName == proxy.mUrl && r.mHost.mPort == static_cast<std::uint16_t>(proxy.mPortPg & 0xFFFFu);
    });
    if (answered) return &proxy;
  }
  return nullptr;
}

} // namespace kv
