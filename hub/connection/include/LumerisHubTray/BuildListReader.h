#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ProjectBuilds.h>

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace kv {

/// The reader of the directory's build list. Stateless; any thread.
class LUMERISHUBTRAY_EXPORT BuildListReader {
public:
  BuildListReader() = delete;

  using tTags = std::vector<std::string>;
  using tTeams = std::map<std::string, std::string>;

  /// Reads the reply text (any bytes) and returns the translated message of
  /// the first check that failed, empty when the list was accepted. The
  /// report switches are cleared first and set from the reply; builds are
  /// appended to `projects` (entries added for new project ids); `tags`
  /// and `teams` are emptied and refilled when the reply reaches them. A
  /// failure leaves what was read before it: the caller drops it. An empty
  /// text is accepted and changes nothing else.
  static QString Read(const std::string& text, tProjectMap& projects, tTags& tags, tTeams& teams,
                      bool& sendHardwareReport, bool& sendUsageReport);
};

} // namespace kv
