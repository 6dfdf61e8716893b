/*
 * Runs SQL text over libpq's simple protocol, which allows several statements separated by
 * semicolons in one call and returns cells as text. The constructors only store a connection
 * pointer; execSynchronous() passes it to PgQueryRunner::Run() together with the send step and the
 * caller's COPY callbacks.
 */
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include "PgQueryRunner.h"

namespace qz::pg {

qzPostgreSynchronousGenericQuery::qzPostgreSynchronousGenericQuery(
    qzPostgreConnection* connection, std::int32_t)
    : mConnection(connection) {}
qzPostgreSynchronousGenericQuery::qzPostgreSynchronousGenericQuery(
    qzPostgreConnection& connection, std::int32_t)
    : mConnection(&connection) {}
// The locker must keep the connection while this query is in use, since only the pointer is
// stored.
qzPostgreSynchronousGenericQuery::qzPostgreSynchronousGenericQuery(
    qzPostgreConnectionLocker& locker, std::int32_t)
    : mConnection(locker.getConnection()) {}
qzPostgreSynchronousGenericQuery::~qzPostgreSynchronousGenericQuery() = default;

bool qzPostgreSynchronousGenericQuery::execSynchronous(const std::string& sql,
                                                       tCopyFromCallback copyFrom,
                                                       tCopyToCallback copyTo, void* context) {
  // The simple protocol: the whole text as one request, text results.
  return impl::PgQueryRunner::Run(
      *this, mConnection, sql, false, static_cast<std::int64_t>(sql.size()),
      [&](PGconn* pg) { return PQsendQuery(pg, sql.c_str()) == 1; }, copyFrom, copyTo, context);
}

} // namespace qz::pg
