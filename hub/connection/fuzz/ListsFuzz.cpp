// The build list and the proxy access reply come from the directory over
// the network: both readers must end cleanly on any bytes and on every cut
// of a reply, and what they accept must hold together. The first byte
// picks the reader, the rest is the reply body.
#include <LumerisHubTray/BuildListReader.h>
#include <LumerisHubTray/BuildRows.h>
#include <LumerisHubTray/ProxyAccessReader.h>
#include <LumerisHubTray/ProxyChoice.h>

#include "EveryCut.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void readBuildList(const std::string& body) {
  kv::tProjectMap projects;
  kv::BuildListReader::tTags tags;
  kv::BuildListReader::tTeams teams;
  bool hardware = false;
  bool usage = false;
  const QString error = kv::BuildListReader::Read(body, projects, tags, teams, hardware, usage);
  if (body.empty() && (!error.isEmpty() || !projects.empty())) std::abort();
  if (!error.isEmpty()) return;
  const kv::tProjectSet set = kv::BuildRows::MakeProjectSet(projects, {});
  if (set.size() > projects.size()) std::abort();
  for (const auto& [id, project] : projects) {
    if (project.mBuilds.empty()) std::abort();
    const std::vector<kv::BuildEntry> rows = kv::BuildRows::MakeRows(projects, {}, id, false);
    if (rows.empty() || rows.size() > project.mBuilds.size()) std::abort();
    for (std::size_t i = 1; i < rows.size(); ++i)
      if (rows[i - 1].mGenerationDate < rows[i].mGenerationDate) std::abort();
  }
}

void readProxies(const std::string& body) {
  std::vector<kv::ProxyEntry> proxies;
  const QString error = kv::ProxyAccessReader::Read(body, proxies);
  if (!error.isEmpty()) return;
  const kv::ProxyChoice::tHosts hosts = kv::ProxyChoice::MakeHosts(proxies);
  if (hosts.size() != proxies.size()) std::abort();
  // With no answer every host counts as best: the first proxy wins.
  std::vector<qz::IcmpHostStatRetriever::Result> results;
  for (const auto& host : hosts) {
    qz::IcmpHostStatRetriever::Result result;
    result.mHost = host;
    results.push_back(result);
  }
  const kv::ProxyEntry* chosen = kv::ProxyChoice::Choose(proxies, results);
  if (proxies.empty() ? chosen != nullptr : chosen != &proxies[0]) std::abort();
}

void readOnce(std::uint8_t which, const std::string& body) {
  if (which % 2 == 0)
    readBuildList(body);
  else
    readProxies(body);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hubfuzz::ForEveryCut(data, size, 1u << 16, 512, 256, readOnce);
  return 0;
}
