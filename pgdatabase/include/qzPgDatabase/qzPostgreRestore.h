#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {

/// Restores a "QzPgDump" file into an existing, empty database. The file's
/// SQL runs under a temporary role without superuser rights (objects handed
/// to the connecting user at the end, the role dropped); table rows load over
/// max(1, min(threadCount, ideal thread count)) connections.
class QZPGDATABASE_EXPORT qzPostgreRestore {
public:
  /// `names` restricts nothing yet and must be empty; `option` must be
  /// false. `cancel` (may be null; another thread raises it as a
  /// qz::qzCancelFlag) is read between chunks: raised, it stops the restore
  /// with false.
  static bool restore(const qzPostgreConnectionParameters& parameters, const std::string& path,
                      const std::vector<std::string>& names, std::int32_t threadCount,
                      bool option, const bool* cancel);
};

} // namespace qz::pg
