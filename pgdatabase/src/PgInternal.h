#pragma once

// What the library's classes share inside: the log line maker, libpq message
// cleanup, and the access of the query classes (and of the tests) to a
// connection's session.

#include <qzPgDatabase/qzPostgreConnection.h>

#include <qzSystem/qzLogObject.h>

#include <libpq-fe.h>

#include <chrono>
#include <map>
#include <string>

namespace qz::pg::impl {

/// Every line of this library carries the qualifier "pgsql".
inline qzLogObject Log(qzLogType type) { return qzLogObject(type, "pgsql", qzLog::editPtr()); }

/// libpq's messages end with a line feed (sometimes several lines); the
/// system's texts do not.
inline std::string CleanMessage(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

/// The query classes reach a connection's session through this.
class PgConnectionAccess {
public:
  static PGconn* Handle(qzPostgreConnection* connection) {
    return connection ? connection->mConnection : nullptr;
  }
  static void Touch(qzPostgreConnection& connection) { connection.touch(); }
  static void DeliverNotifications(qzPostgreConnection& connection) {
    connection.deliverNotifications();
  }
  /// Statement key (types and text) to the name prepared in this session.
  static std::map<std::string, std::string>& PreparedStatements(qzPostgreConnection& connection) {
    return connection.mPreparedStatements;
  }
  /// Moves the last activity back by `by`, as if the session had been idle
  /// that long: the tests reach the heartbeat so without waiting for it.
  static void Age(qzPostgreConnection& connection, std::chrono::steady_clock::duration by) {
    connection.mLastActivity -= by;
  }
};

/// Purge registration on the library's purge thread (see qzPgDatabaseInit.h).
bool AddPurgeCallback(void (*callback)(void*), void* userData);
void RemovePurgeCallback(void (*callback)(void*), void* userData);

} // namespace qz::pg::impl
