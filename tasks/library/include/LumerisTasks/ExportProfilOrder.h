#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <vector>

namespace kv::client {

class ExportProfilModelInterface;

/// The order profiles of one kind are listed in: ascending names after
/// lower-casing, compared by UTF-16 code units; names equal after
/// lower-casing keep their relative order. Stateless; any thread.
class LUMERISTASKS_EXPORT ExportProfilOrder {
public:
  static bool Less(const ExportProfilModelInterface& first,
                   const ExportProfilModelInterface& second);
  /// Sorts the pointers (none null, not owned) in that order.
  static void Sort(std::vector<ExportProfilModelInterface*>& profiles);
};

} // namespace kv::client
