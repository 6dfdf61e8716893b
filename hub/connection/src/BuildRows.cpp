#include <LumerisHubTray/BuildRows.h>

namespace kv {

tProjectSet BuildRows::MakeProjectSet(const tProjectMap&, const std::vector<LocalProjectBuilds>&) { return {}; }

std::vector<BuildEntry> BuildRows::MakeRows(const tProjectMap&, const std::vector<LocalProjectBuilds>&,
                                            const QString&, bool) {
  return {};
}

bool BuildRows::IsProjectEmpty(const tProjectMap& projects, const QString& projectId) {
  const auto found = projects.find(projectId);
  return found == projects.end() || found->second.mBuilds.empty();
}

} // namespace kv
