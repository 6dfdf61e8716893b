#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreResult.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>

namespace qz::pg {

class qzPostgreQueryInterface;
namespace impl {
class PgQueryRunner;
}

/// Feeds a COPY ... FROM STDIN: fills at most `size` bytes of `buffer` and
/// returns how many it filled; 0 ends the data; a negative value (or more
/// than `size`) ends the COPY as failed, with `error` (may be left empty) as
/// the reason.
using tCopyFromCallback = int (*)(qzPostgreQueryInterface* query, char* buffer, int size,
                                  std::string* error, void* context);
/// Receives one row (or chunk) of a COPY ... TO STDOUT; false stops the COPY
/// as failed (the rest of the data is read and dropped), with `error` as the reason.
using tCopyToCallback = bool (*)(qzPostgreQueryInterface* query, const char* data, int size,
                                 std::string* error, void* context);

/// What every query offers: the result of its last run, its last error in
/// text and as the server's fields, and traffic estimates. A query object is
/// used by one thread at a time, the thread that uses its connection.
class QZPGDATABASE_EXPORT qzPostgreQueryInterface {
public:
  qzPostgreQueryInterface();
  virtual ~qzPostgreQueryInterface();
  qzPostgreQueryInterface(const qzPostgreQueryInterface&) = delete;
  qzPostgreQueryInterface& operator=(const qzPostgreQueryInterface&) = delete;

  /// The result of the last run (empty before the first and after a failure
  /// that produced none); owned by the query, valid until the next run.
  const qzPostgreResult& getResult() const { return mResult; }
  qzPostgreResult& editResult() { return mResult; }
  /// The server's (or the client's) message of the last failure; empty after a success.
  const std::string& getLastErrorMsg() const { return mLastError; }
  /// The server's error fields of the last failure ("severity", "sqlstate",
  /// "message", "detail", "hint", "position", "context", "schema", "table",
  /// "column", "datatype", "constraint"), those it sent.
  const qzVariant::qzVariantMapImpl& getLastDetailedErrorMsg() const { return mLastDetailedError; }

  /// Bytes sent (statement text and parameter values) and received (values of
  /// the results) by this query so far, as estimates of the traffic.
  std::int64_t getEstimatedSendBytes() const { return mSentBytes; }
  std::int64_t getEstimatedReceivedBytes() const { return mReceivedBytes; }

  /// With true (the default), every run writes a DEBUG line (qualifier
  /// "pgsql") with the statement text; bound values are never logged.
  void setDebugLoggingEnabled(bool enabled) { mDebugLogging = enabled; }
  bool isDebugLoggingEnabled() const { return mDebugLogging; }

protected:
  friend class impl::PgQueryRunner;

  qzPostgreResult mResult;
  std::string mLastError;
  qzVariant::qzVariantMapImpl mLastDetailedError;
  std::int64_t mSentBytes = 0;
  std::int64_t mReceivedBytes = 0;
  bool mDebugLogging = true;
};

} // namespace qz::pg
