#pragma once

#include <LumerisHubTray/LocalBuild.h>

#include <QString>

#include <vector>

namespace kv {

/// The installed builds of one project in the local VAZ manager. A plain
/// value.
struct LocalProjectBuilds {
  QString mProjectName; ///< the project comment of its builds
  QString mProjectId;
  bool mHasPublishedBuild = false;
  std::vector<LocalBuild> mBuilds;
};

} // namespace kv
