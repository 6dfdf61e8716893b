#include <LumerisHubTray/BuildListReader.h>

namespace kv {

QString BuildListReader::Read(const std::string&, tProjectMap&, tTags&, tTeams&, bool& sendHardwareReport,
                              bool& sendUsageReport) {
  sendHardwareReport = sendUsageReport = false;
  return {};
}

} // namespace kv
