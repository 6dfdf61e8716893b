#pragma once

#include <LumerisHubTray/DirectoryBuild.h>

#include <QString>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace kv {

/// One project of the directory's build list: its builds in the order
/// received and the "projectcomment" of the last of them. A plain value.
struct ProjectBuilds {
  std::vector<DirectoryBuild> mBuilds;
  QString mComment;
};

/// The directory's projects by project id.
using tProjectMap = std::map<QString, ProjectBuilds>;
/// (project name, project id) pairs, ordered by name, then id.
using tProjectSet = std::set<std::pair<QString, QString>>;

} // namespace kv
