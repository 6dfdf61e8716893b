#include <LumerisHubTray/ProxyChoice.h>

namespace kv {

ProxyChoice::tHosts ProxyChoice::MakeHosts(const std::vector<ProxyEntry>&) { return {}; }

ProxyChoice::tResults ProxyChoice::SingleHostResult(const qz::IcmpHostStatRetriever::Host&) { return {}; }

const ProxyEntry* ProxyChoice::Choose(const std::vector<ProxyEntry>&, const tResults&) { return nullptr; }

} // namespace kv
