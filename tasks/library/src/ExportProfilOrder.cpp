#include <LumerisTasks/ExportProfilOrder.h>

#include <TaskCore/ExportProfilModelInterface.h>

#include <algorithm>

namespace kv::client {

bool ExportProfilOrder::Less(const ExportProfilModelInterface& first,
                             const ExportProfilModelInterface& second) {
  return first.getProfilName().toLower() < second.getProfilName().toLower();
}

void ExportProfilOrder::Sort(std::vector<ExportProfilModelInterface*>& profiles) {
  std::stable_sort(profiles.begin(), profiles.end(),
                   [](const ExportProfilModelInterface* first,
                      const ExportProfilModelInterface* second) { return Less(*first, *second); });
}

} // namespace kv::client
