#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <memory>
#include <string>
#include <vector>

namespace qz::pg {

class qzPostgreConnection;

/// Holds the name of a temporary database or role for the object's life: a
/// session of the server named after it (its application name), opened
/// before the database or role is made and closed after it is dropped,
/// tells the sweep of every process that the name is in use, so that what a
/// killed process left can be told from what a running one owns. Made, used
/// and destroyed by one thread.
class QZPGDATABASE_EXPORT qzPostgreTemporaryName {
public:
  enum Kind { Database, Role };

  /// Opens the session on the server of `server`, in its "postgres" database.
  qzPostgreTemporaryName(const qzPostgreConnectionParameters& server, const std::string& name);
  ~qzPostgreTemporaryName();
  qzPostgreTemporaryName(const qzPostgreTemporaryName&) = delete;
  qzPostgreTemporaryName& operator=(const qzPostgreTemporaryName&) = delete;

  /// False when the session did not open: the name must then not be used.
  bool isHeld() const;
  /// Why the session did not open; empty otherwise.
  const std::string& getLastError() const { return mLastError; }

  /// The databases or roles of the server `admin` reaches (asked through
  /// its "postgres" database) whose whole name
  /// matches `pattern` (a POSIX regular expression, anchored here) and that
  /// no session holds, uses or logged in as. False, after a WARNING line,
  /// when the server cannot be asked.
  static bool FindLeftovers(const qzPostgreConnectionParameters& admin, Kind kind,
                            const std::string& pattern, std::vector<std::string>& names);

private:
  std::unique_ptr<qzPostgreConnection> mSession;
  std::string mLastError;
};

} // namespace qz::pg
