#include <LumerisTasks/ExportProfilOrder.h>

#include <TaskCore/ExportProfilModelInterface.h>

#include <algorithm>

namespace kv::client {

bool ExportProfilOrder::Less(const ExportProfilModelInterface& first,
                             const ExportProfilModelInterface& second) {
  const QString a = first.getProfilName().toLower();
  const QString b = second.getProfilName().toLower();
  // Names equal after lower-casing go by their own text, so that every
  // list of one kind shows them in the same order whatever order they came.
  return a != b ? a < b : first.getProfilName() < second.getProfilName();
}

void ExportProfilOrder::Sort(std::vector<ExportProfilModelInterface*>& profiles) {
  std::stable_sort(profiles.begin(), profiles.end(),
                   [](const ExportProfilModelInterface* first,
                      const ExportProfilModelInterface* second) { return Less(*first, *second); });
}

} // namespace kv::client
