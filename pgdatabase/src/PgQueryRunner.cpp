/*
 * Runs a statement on a libpq connection and reads its results until PQgetResult answers null,
 * which libpq requires before the connection can take the next command. COPY results branch off to
 * FeedCopy or DrainCopy, and the loop then goes on to read the status of the COPY itself. The
 * outcome lands in the query object: the last good result, or the first server error with its
 * fields. A callback's own reason is used only when the server gave no message.
 */
#include "PgQueryRunner.h"

#include "PgInternal.h"

#include <vector>

namespace qz::pg::impl {
namespace {

// Both the size of the COPY buffer and the most a data source may fill in one call: 65536 bytes.
constexpr int kCopyChunk = 64 * 1024;

// Pairs a libpq diagnostic code with its key in the detailed error map.
struct ErrorField {
  int mCode;
  const char* mName;
};
constexpr ErrorField kErrorFields[] = {
    {PG_DIAG_SEVERITY, "severity"},         {PG_DIAG_SQLSTATE, "sqlstate"},
    {PG_DIAG_MESSAGE_PRIMARY, "message"},   {PG_DIAG_MESSAGE_DETAIL, "detail"},
    {PG_DIAG_MESSAGE_HINT, "hint"},         {PG_DIAG_STATEMENT_POSITION, "position"},
    {PG_DIAG_CONTEXT, "context"},           {PG_DIAG_SCHEMA_NAME, "schema"},
    {PG_DIAG_TABLE_NAME, "table"},          {PG_DIAG_COLUMN_NAME, "column"},
    {PG_DIAG_DATATYPE_NAME, "datatype"},    {PG_DIAG_CONSTRAINT_NAME, "constraint"}};

/// What the result holds in memory: values, their lengths and descriptions,
/// close to what came over the wire, without a walk over every cell.
std::int64_t ResultBytes(const PGresult* result) {
  return static_cast<std::int64_t>(PQresultMemorySize(result));
}

} // namespace

// Always answers false, so that callers can return it directly.
bool PgQueryRunner::Fail(qzPostgreQueryInterface& query, const std::string& message) {
  query.mResult.clear();
  query.mLastDetailedError.clear();
  query.mLastError = message;
  Log(WARNING) << "Fail to execute query : " << message;
  return false;
}

void PgQueryRunner::SetServerError(qzPostgreQueryInterface& query, const PGresult* result) {
  query.mLastError = CleanMessage(PQresultErrorMessage(result));
  // libpq gives null for a field the server did not send; such a field gets no key in the map.
  for (const ErrorField& field : kErrorFields)
    if (const char* value = PQresultErrorField(result, field.mCode))
      query.mLastDetailedError[field.mName] = value;
}

bool PgQueryRunner::FeedCopy(qzPostgreQueryInterface& query, PGconn* pg,
                             tCopyFromCallback copyFrom, void* context, std::string& error) {
  if (!copyFrom) {
    error = "No data source for COPY FROM STDIN";
    // Ending the COPY with a message makes the server fail the statement, so no partial data is
    // kept; the caller reads that error as the next result.
    PQputCopyEnd(pg, error.c_str());
    return false;
  }
  std::vector<char> buffer(kCopyChunk);
  while (true) {
    std::string reason;
    const int filled = copyFrom(&query, buffer.data(), kCopyChunk, &reason, context);
    // Zero means the end of the data, a negative count means failure.
    if (filled == 0) return PQputCopyEnd(pg, nullptr) == 1;
    // A count above the chunk size is refused too, since sending it would read past the buffer.
    if (filled < 0 || filled > kCopyChunk) {
      error = reason.empty() ? std::string("COPY data source failed") : reason;
      PQputCopyEnd(pg, error.c_str());
      return false;
    }
    if (PQputCopyData(pg, buffer.data(), filled) != 1) {
      error = CleanMessage(PQerrorMessage(pg));
      return false;
    }
    query.mSentBytes += filled;
  }
}

bool PgQueryRunner::DrainCopy(qzPostgreQueryInterface& query, PGconn* pg, tCopyToCallback copyTo,
                              void* context, std::string& error) {
  bool ok = true;
  if (!copyTo) {
    error = "No destination for COPY TO STDOUT";
    ok = false;
  }
  // Rows are read to the end even after a failure, only no longer handed on: the COPY must be
  // drained before PQgetResult can move past it.
  while (true) {
    char* data = nullptr;
    const int size = PQgetCopyData(pg, &data, 0);
    // With the blocking call, -1 is the normal end and -2 an error; an earlier callback failure
    // keeps its own message.
    if (size < 0) {
      if (size == -2 && ok) {
        error = CleanMessage(PQerrorMessage(pg));
        ok = false;
      }
      return ok;
    }
    query.mReceivedBytes += size;
    if (ok) {
      std::string reason;
      if (!copyTo(&query, data, size, &reason, context)) {
        error = reason.empty() ? std::string("COPY destination failed") : reason;
        ok = false;
      }
    }
    PQfreemem(data);
  }
}

bool PgQueryRunner::Run(qzPostgreQueryInterface& query, qzPostgreConnection* connection,
                        const std::string& sql, bool boundValues, std::int64_t sentBytes,
                        const std::function<bool(PGconn*)>& send, tCopyFromCallback copyFrom,
                        tCopyToCallback copyTo, void* context) {
  // Only the result and the errors are reset; the byte counts go on adding up.
  query.mResult.clear();
  query.mLastError.clear();
  query.mLastDetailedError.clear();
  PGconn* pg = PgConnectionAccess::Handle(connection);
  if (!pg || PQstatus(pg) != CONNECTION_OK) return Fail(query, "No open connection to the database");
  if (query.mDebugLogging) Log(DEBUG) << "Execute : " << sql;
  if (!send(pg)) {
    // The message is taken before the drain below, whose libpq calls may change it.
    const bool failed = Fail(query, CleanMessage(PQerrorMessage(pg)));
    // A statement that never left may still have queued results.
    while (PGresult* stale = PQgetResult(pg)) PQclear(stale);
    return failed;
  }
  query.mSentBytes += sentBytes;

  bool ok = true;
  std::string clientError; // a COPY callback's reason, used when the server gives none
  while (PGresult* result = PQgetResult(pg)) {
    switch (PQresultStatus(result)) {
    case PGRES_COPY_IN:
      PQclear(result);
      if (!FeedCopy(query, pg, copyFrom, context, clientError)) ok = false;
      continue;
    case PGRES_COPY_OUT:
      PQclear(result);
      if (!DrainCopy(query, pg, copyTo, context, clientError)) ok = false;
      continue;
    case PGRES_COMMAND_OK:
    case PGRES_TUPLES_OK:
    case PGRES_SINGLE_TUPLE:
    case PGRES_EMPTY_QUERY:
      query.mReceivedBytes += ResultBytes(result);
      query.mResult.setResult(result); // the last one is kept
      continue;
    default:
      // Later errors do not overwrite the first one, but the loop still reads on to the end.
      if (query.mLastError.empty()) SetServerError(query, result);
      ok = false;
      PQclear(result);
      continue;
    }
  }
  PgConnectionAccess::Touch(*connection);
  if (!ok) {
    if (query.mLastError.empty())
      query.mLastError = clientError.empty() ? CleanMessage(PQerrorMessage(pg)) : clientError;
    // Drops a result kept from an earlier statement of the same text: in "SELECT 1; SELECT 1/0"
    // the first succeeds and the second fails.
    query.mResult.clear();
    if (boundValues)
      Log(WARNING) << "Fail to execute query (SQLSTATE "
                   << query.mLastDetailedError.getValue("sqlstate", qzVariant("none")).toString()
                   << ") : " << sql;
    else
      Log(WARNING) << "Fail to execute query : " << query.mLastError;
  }
  // Comes after the results are read and the error is settled, and also runs when the statement
  // failed.
  PgConnectionAccess::DeliverNotifications(*connection);
  return ok;
}

} // namespace qz::pg::impl
