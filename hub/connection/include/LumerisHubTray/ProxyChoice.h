#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ProxyEntry.h>

#include <HttpKit/IcmpHostStatRetriever.h>

#include <vector>

namespace kv {

/// Which proxy of a proxy access reply a build is opened through: the
/// hosts to measure and the pick among the measured ones. Stateless; any
/// thread.
class LUMERISHUBTRAY_EXPORT ProxyChoice {
public:
  ProxyChoice() = delete;

  using tHosts = std::vector<qz::IcmpHostStatRetriever::Host>;
  using tResults = std::vector<qz::IcmpHostStatRetriever::Result>;

  /// One host per proxy, in order: its url and the low 16 bits of its
  /// PostgreSQL port.
  static tHosts MakeHosts(const std::vector<ProxyEntry>& proxies);
  /// The ready result pushed for a single host, which is not measured.
  static tResults SingleHostResult(const qz::IcmpHostStatRetriever::Host& host);
  /// The first proxy, in list order, among the best results (all results
  /// count as best when none is valid); null when none matches.
  static const ProxyEntry* Choose(const std::vector<ProxyEntry>& proxies, const tResults& results);
};

} // namespace kv
