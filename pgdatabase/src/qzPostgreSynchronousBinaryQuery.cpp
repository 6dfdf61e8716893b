/*
 * Runs one SQL statement over libpq's extended protocol and asks for binary results.
 * execSynchronous() sends a bare text without parameters, while exec() sends the stored statement
 * with its packed parameters, either directly or as a statement prepared in the session. In each
 * case PgQueryRunner::Run() receives a lambda that performs the send. Prepared names are kept with
 * the connection, so several queries on it share them.
 */
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include "PgBinaryParameters.h"
#include "PgInternal.h"
#include "PgQueryRunner.h"

#include <algorithm>
#include <vector>

namespace qz::pg {

using impl::PgQueryRunner;

qzPostgreSynchronousBinaryQuery::qzPostgreSynchronousBinaryQuery(qzPostgreConnection* connection,
                                                                 std::int32_t)
    : mConnection(connection) {}
qzPostgreSynchronousBinaryQuery::qzPostgreSynchronousBinaryQuery(qzPostgreConnection& connection,
                                                                 std::int32_t)
    : mConnection(&connection) {}
// Only the pointer is kept, so the locker has to hold the connection for as long as this query
// uses it.
qzPostgreSynchronousBinaryQuery::qzPostgreSynchronousBinaryQuery(
    qzPostgreConnectionLocker& locker, std::int32_t)
    : mConnection(locker.getConnection()) {}
qzPostgreSynchronousBinaryQuery::~qzPostgreSynchronousBinaryQuery() = default;

bool qzPostgreSynchronousBinaryQuery::execSynchronous(const std::string& sql,
                                                      tCopyFromCallback copyFrom,
                                                      tCopyToCallback copyTo, void* context) {
  return PgQueryRunner::Run(
      *this, mConnection, sql, false, static_cast<std::int64_t>(sql.size()),
      [&](PGconn* pg) {
        // The final 1 requests binary results. PQsendQueryParams accepts only one statement per
        // call, so a text with several is rejected by the server.
        return PQsendQueryParams(pg, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1) == 1;
      },
      copyFrom, copyTo, context);
}

bool qzPostgreSynchronousBinaryQuery::exec(tCopyFromCallback copyFrom, tCopyToCallback copyTo,
                                           void* context) {
  if (mStatement.empty()) return PgQueryRunner::Fail(*this, "No statement to execute");
  const int count = getParameterCount();
  // The send calls receive pointers into packed, so it must stay alive until the runs below are
  // over.
  const impl::BinaryParameters packed = impl::PackBinaryParameters(*this, mStatement);

  if (!mPrepare) {
    return PgQueryRunner::Run(
        *this, mConnection, mStatement, count > 0, packed.bytes,
        [&](PGconn* pg) {
          return PQsendQueryParams(pg, mStatement.c_str(), count, mOids.data(), packed.values.data(),
                                   packed.lengths.data(), packed.formats.data(), 1) == 1;
        },
        copyFrom, copyTo, context);
  }

  PGconn* pg = impl::PgConnectionAccess::Handle(mConnection);
  if (!pg || PQstatus(pg) != CONNECTION_OK)
    return PgQueryRunner::Fail(*this, "No open connection to the database");
  // Prepared once per session: the key is the types and the text.
  std::string key;
  // Types 23 and 25 give the key "23,25,", a line break and the text. The same text with other
  // parameter types is thus prepared separately.
  for (const std::uint32_t oid : mOids) key += std::to_string(oid) + ",";
  key += '\n';
  key += mStatement;
  auto& prepared = impl::PgConnectionAccess::PreparedStatements(*mConnection);
  for (int attempt = 0;; ++attempt) {
    const auto found = prepared.find(key);
    std::string name;
    if (found != prepared.end()) {
      name = found->second;
    } else {
      // The size alone may repeat a name after an erase: with qzps1 removed and qzps2 left, the
      // size is 1 and qzps2 comes up again, so it becomes qzps2_.
      name = "qzps" + std::to_string(prepared.size() + 1);
      while (std::any_of(prepared.begin(), prepared.end(),
                         [&](const auto& entry) { return entry.second == name; }))
        name += "_";
      PGresult* result = PQprepare(pg, name.c_str(), mStatement.c_str(), count, mOids.data());
      const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
      // The message belongs to the result and has to be copied before PQclear frees it. A null
      // result leaves only the connection's message.
      const std::string error =
          impl::CleanMessage(result ? PQresultErrorMessage(result) : PQerrorMessage(pg));
      PQclear(result);
      if (!ok) return PgQueryRunner::Fail(*this, error);
      prepared.emplace(key, name);
    }
    const bool ran = PgQueryRunner::Run(
        *this, mConnection, mStatement, count > 0, packed.bytes,
        [&](PGconn* session) {
          return PQsendQueryPrepared(session, name.c_str(), count, packed.values.data(), packed.lengths.data(),
                                     packed.formats.data(), 1) == 1;
        },
        copyFrom, copyTo, context);
    // The session lost its prepared statements (DISCARD ALL, DEALLOCATE):
    // nothing ran, so outside a transaction the statement is prepared again.
    const bool lost =
        !ran && mLastDetailedError.getValue("sqlstate", qzVariant()).toString() == "26000";
    // One retry at most. Inside a transaction the error has already aborted it, so preparing again
    // would fail as well.
    if (!lost || attempt > 0 || PQtransactionStatus(pg) != PQTRANS_IDLE) return ran;
    // With the entry gone, the next pass prepares the statement anew.
    prepared.erase(key);
  }
}

} // namespace qz::pg
