/*
 * Marks a name as in use by opening a session whose application name is that name, and finds
 * databases or roles whose names nobody uses any more. FindLeftovers() relies on the mark: it
 * skips names that appear as an application name in pg_stat_activity.
 */
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreTemporaryName.h>

#include "PgInternal.h"

namespace qz::pg {

qzPostgreTemporaryName::qzPostgreTemporaryName(const qzPostgreConnectionParameters& server,
                                               const std::string& name) {
  qzPostgreConnectionParameters holder = server;
  // The session goes to the maintenance database, so the named database need not exist yet and is
  // not kept busy by it.
  holder.mDbName = "postgres";
  holder.mApplicationName = name;
  mSession = std::make_unique<qzPostgreConnection>(holder);
  // Failure does not throw; it is recorded in mLastError, and callers must ask isHeld().
  if (!mSession->open())
    mLastError = "cannot hold the name " + name + " : " + mSession->getLastError();
}

qzPostgreTemporaryName::~qzPostgreTemporaryName() = default;

// Both tests count: the first covers a failed start, the second a session that was lost later.
bool qzPostgreTemporaryName::isHeld() const { return mLastError.empty() && mSession->isOpen(); }

bool qzPostgreTemporaryName::FindLeftovers(const qzPostgreConnectionParameters& admin, Kind kind,
                                           const std::string& pattern,
                                           std::vector<std::string>& names) {
  // An empty list with true means nothing was left over; false means the server could not be
  // asked.
  names.clear();
  qzPostgreConnectionParameters maintenance = admin;
  maintenance.mDbName = "postgres";
  qzPostgreConnection connection(maintenance);
  if (!connection.open()) {
    impl::Log(WARNING) << "Leftovers : cannot connect : " << connection.getLastError();
    return false;
  }
  qzPostgreSynchronousBinaryQuery query(connection);
  query.setDebugLoggingEnabled(false);
  // The parentheses make the anchors cover the whole pattern: for a|b, '^a|b$' would also match
  // "abc". Databases with a connected session and roles with a running one are left out as well.
  const char* sql = kind == Database ? "SELECT datname::text FROM pg_database d WHERE datname ~ "
                                       "('^(' || $1 || ')$') AND NOT EXISTS "
                                       "(SELECT 1 FROM pg_stat_activity a WHERE a.datid = d.oid OR "
                                       "a.application_name = d.datname) "
                                       "ORDER BY 1"
                                     : "SELECT rolname::text FROM pg_roles r WHERE rolname ~ ('^(' "
                                       "|| $1 || ')$') AND NOT EXISTS "
                                       "(SELECT 1 FROM pg_stat_activity a WHERE a.usesysid = r.oid "
                                       "OR a.application_name = r.rolname) "
                                       "ORDER BY 1";
  if (!query.setStatement(sql, {PgType::PG_TEXT}, false) ||
      !query.setParameterValueAsText(1, pattern) || !query.exec()) {
    impl::Log(WARNING) << "Leftovers : cannot list them : " << query.getLastErrorMsg();
    return false;
  }
  const auto& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row)
    names.push_back(result.getValueAsText(row, 0));
  return true;
}

} // namespace qz::pg
