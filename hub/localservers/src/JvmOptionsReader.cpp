#include <LumerisHubTray/JvmOptionsReader.h>

namespace kv {

std::vector<std::string> JvmOptionsReader::Read(const std::string&, const std::string&) { return {}; }

} // namespace kv
