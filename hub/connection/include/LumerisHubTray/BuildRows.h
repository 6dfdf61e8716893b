#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/LocalProjectBuilds.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>
#include <LumerisHubTray/ProjectBuilds.h>

#include <QString>

#include <vector>

namespace kv {

/// The directory's projects merged with the local VAZ manager's builds into
/// what the windows show. Stateless; any thread.
class LUMERISHUBTRAY_EXPORT BuildRows {
public:
  BuildRows() = delete;

  /// (project comment, id) of every directory project, then (name, id) of
  /// every local project; pairs already present are kept once.
  static tProjectSet MakeProjectSet(const tProjectMap& projects, const std::vector<LocalProjectBuilds>& local);

  /// The rows of one project: its directory builds (a build id once; the
  /// expiry is now), then the builds of the first local project with that
  /// id, which inherit may-download from the last earlier row of the same
  /// build id. Sorted by later generation date, then comment, then kind
  /// (descending with preferLocal).
  static std::vector<BuildEntry> MakeRows(const tProjectMap& projects, const std::vector<LocalProjectBuilds>& local,
                                          const QString& projectId, bool preferLocal);

  /// True when the map has no such project or the project has no build.
  static bool IsProjectEmpty(const tProjectMap& projects, const QString& projectId);
};

} // namespace kv
