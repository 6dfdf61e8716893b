#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {

/// Restores a "QzPgDump" file into an existing, empty database. The file's
/// SQL runs under a temporary role without superuser rights (objects handed
/// to the connecting user at the end, the role dropped and swept after a
/// crash); table rows load over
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

  /// Drops the restore roles a killed restore left on the server `admin`
  /// reaches (with what they own in its "postgres" database), never one that a
  /// running restore holds or a session logged in as; a role that cannot be
  /// dropped (it owns objects in another database) loses its password and
  /// its login. A restore holds its role's name (qzPostgreTemporaryName). False, after a WARNING
  /// line, when one of them stays usable.
  static bool dropLeftoverRoles(const qzPostgreConnectionParameters& admin);
};

} // namespace qz::pg
