#pragma once

// The one execution path of every synchronous query: send, read every
// result (feeding and draining COPY), keep the last, report the first error,
// deliver the connection's notifications.

#include <qzPgDatabase/qzPostgreQueryInterface.h>

#include <libpq-fe.h>

#include <functional>
#include <string>

namespace qz::pg {

class qzPostgreConnection;

namespace impl {

class PgQueryRunner {
public:
  /// `send` puts the statement on the wire (a PQsend... call) and answers
  /// false when it could not; `sentBytes` is what it sends. With
  /// `boundValues` the failure's log line names the statement and the
  /// SQLSTATE only: the server's message may quote a bound value.
  static bool Run(qzPostgreQueryInterface& query, qzPostgreConnection* connection,
                  const std::string& sql, bool boundValues, std::int64_t sentBytes,
                  const std::function<bool(PGconn*)>& send, tCopyFromCallback copyFrom,
                  tCopyToCallback copyTo, void* context);

  /// Records a failure that happened before anything was sent.
  static bool Fail(qzPostgreQueryInterface& query, const std::string& message);

  // Shared with the asynchronous queries, which take results one by one.
  static void SetServerError(qzPostgreQueryInterface& query, const PGresult* result);
  static bool FeedCopy(qzPostgreQueryInterface& query, PGconn* pg, tCopyFromCallback copyFrom,
                       void* context, std::string& error);
  static bool DrainCopy(qzPostgreQueryInterface& query, PGconn* pg, tCopyToCallback copyTo,
                        void* context, std::string& error);
};

} // namespace impl
} // namespace qz::pg
