#include <LumerisHubTray/ProxyAccessReader.h>

namespace kv {

std::string ProxyAccessReader::ExpectedBuildVersion() { return "8.0"; }

QString ProxyAccessReader::Read(const std::string&, std::vector<ProxyEntry>& proxies) {
  proxies.clear();
  return {};
}

} // namespace kv
