// Creation and removal of whole databases, through the "postgres" database.

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include "PgInternal.h"

namespace qz::pg {

namespace {

/// A connection to "postgres" of the same server, or null (with a line).
std::unique_ptr<qzPostgreConnection> OpenMaintenance(const qzPostgreConnectionParameters& parameters) {
  // Only the database changes; host, user and the other settings stay. PostgreSQL refuses to drop
  // the database a session is connected to, and a database yet to be created cannot be connected
  // to, hence the detour.
  qzPostgreConnectionParameters maintenance = parameters;
  maintenance.mDbName = "postgres";
  auto connection = std::make_unique<qzPostgreConnection>(maintenance);
  if (!connection->open()) {
    impl::Log(WARNING) << "Fail to connect to database postgres : " << connection->getLastError();
    return nullptr;
  }
  return connection;
}

/// The name as a quoted identifier, or empty when libpq refuses it.
std::string QuoteIdentifier(qzPostgreConnection& connection, const std::string& name) {
  PGconn* pg = impl::PgConnectionAccess::Handle(&connection);
  // The name becomes part of the SQL text, because an identifier cannot be a bound parameter. The
  // result is allocated by libpq and must go back through PQfreemem.
  char* quoted = PQescapeIdentifier(pg, name.data(), name.size());
  if (!quoted) return {};
  std::string text = quoted;
  PQfreemem(quoted);
  return text;
}

bool Command(qzPostgreConnection& connection, const std::string& sql) {
  qzPostgreSynchronousBinaryQuery query(connection);
  return query.execSynchronous(sql);
}

} // namespace

bool qzPostgreConnection::CreatePgDb(const qzPostgreConnectionParameters& parameters) {
  if (parameters.mDbName.empty()) return false;
  auto connection = OpenMaintenance(parameters);
  if (!connection) return false;
  const std::string name = QuoteIdentifier(*connection, parameters.mDbName);
  if (name.empty()) return false;
  // template0 accepts an encoding other than its own, which template1 may refuse.
  return Command(*connection, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
}

bool qzPostgreConnection::DropPgDb(const qzPostgreConnectionParameters& parameters,
                                   qzPostgreConnectionPool* pool) {
  if (parameters.mDbName.empty() || parameters.mDbName == "postgres") return false;
  // Idle pool sessions with these parameters close now, and borrowed ones are marked to be
  // destroyed on release.
  if (pool) pool->closeAndClearConnection(parameters);
  auto connection = OpenMaintenance(parameters);
  if (!connection) return false;
  const std::string name = QuoteIdentifier(*connection, parameters.mDbName);
  if (name.empty()) return false;
  // DROP DATABASE fails while other sessions use the database, so they are ended first. Here the
  // name is compared as data and is bound unquoted. A failure is only logged: the drop is still
  // tried, and its result decides.
  qzPostgreSynchronousBinaryQuery terminate(*connection);
  if (!terminate.setStatement("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                              "WHERE datname = $1 AND pid <> pg_backend_pid()",
                              {PgType::PG_TEXT}, false) ||
      !terminate.setParameterValueAsText(1, parameters.mDbName) || !terminate.exec())
    impl::Log(WARNING) << "Fail to close connected clients " << terminate.getLastErrorMsg();
  return Command(*connection, "DROP DATABASE IF EXISTS " + name);
}

} // namespace qz::pg
