/*
 * Runs one query at a time on a borrowed connection without blocking for its results. The binary
 * and generic variants supply only the libpq send call; start records the state of the run, and
 * getNextResult then moves it forward one libpq result per call until RS_Finished or RS_Error. The
 * iterate loop drives getNextResult for callers that want a handler called, and cancel ends a run
 * early by draining what the server still sends. mRunning links them all: it is set by a
 * successful start and cleared at the end, on a lost connection or by cancel.
 */
#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreAsynchronousGenericQuery.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>

#include "PgBinaryParameters.h"
#include "PgInternal.h"
#include "PgQueryRunner.h"

#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzThread.h>

#include <poll.h>

#include <chrono>
#include <vector>

namespace qz::pg {

using impl::PgConnectionAccess;
using impl::PgQueryRunner;

namespace {
// Bounds every wait for the server after a cancel: a server that does not
// answer within it has its session closed rather than hanging the caller.
constexpr int kCancelWaitMs = 10000;

// Also true when the socket has failed or been hung up, since poll reports these as events. The
// callers here ignore the answer and use the wait as a bounded pause.
bool WaitReadable(PGconn* pg, int timeoutMs) {
  pollfd socket{PQsocket(pg), POLLIN, 0};
  return poll(&socket, 1, timeoutMs) > 0;
}
} // namespace

qzPostgreAsynchronousQuery::qzPostgreAsynchronousQuery(qzPostgreConnection* connection)
    : mConnection(connection) {}

// A query dropped halfway would leave unread results on the connection, and libpq refuses a new
// command until they are read.
qzPostgreAsynchronousQuery::~qzPostgreAsynchronousQuery() { cancel(); }

// The send closure runs before start returns, so it may refer to the caller's locals. mRunning is
// set only once the send has succeeded; the copy callbacks and context are kept until
// getNextResult meets a COPY.
bool qzPostgreAsynchronousQuery::start(const std::string& sql, bool rowByRow,
                                       std::int64_t sentBytes,
                                       const std::function<bool(pg_conn*)>& send,
                                       tCopyFromCallback copyFrom, tCopyToCallback copyTo,
                                       void* context) {
  if (mRunning) return PgQueryRunner::Fail(*this, "A query is already in progress");
  mResult.clear();
  mLastError.clear();
  mLastDetailedError.clear();
  PGconn* pg = PgConnectionAccess::Handle(mConnection);
  if (!pg || PQstatus(pg) != CONNECTION_OK) return PgQueryRunner::Fail(*this, "No open connection to the database");
  if (mDebugLogging) impl::Log(DEBUG) << "Execute asynchronously : " << sql;
  if (!send(pg)) {
    // Copied before the leftover results are read, because further libpq calls can overwrite the
    // connection's message.
    const std::string error = impl::CleanMessage(PQerrorMessage(pg));
    while (PGresult* stale = PQgetResult(pg)) PQclear(stale);
    return PgQueryRunner::Fail(*this, error);
  }
  // libpq accepts this mode only between the send and the first PQgetResult.
  if (rowByRow) PQsetSingleRowMode(pg);
  mSentBytes += sentBytes;
  mCopyFrom = copyFrom;
  mCopyTo = copyTo;
  mContext = context;
  mRowByRow = rowByRow;
  mRowsSeen = false;
  mRunning = true;
  return true;
}

bool qzPostgreAsynchronousQuery::isNewResultAvailable() {
  if (!mRunning) return false;
  PGconn* pg = PgConnectionAccess::Handle(mConnection);
  if (!pg) return true; // getNextResult reports the lost connection
  // A failed read counts as available, so that the caller goes on to getNextResult, which turns it
  // into RS_Error.
  if (!PQconsumeInput(pg)) return true;
  return !PQisBusy(pg);
}

qzPostgreAsynchronousQuery::ResultState qzPostgreAsynchronousQuery::getNextResult() {
  if (!mRunning) return RS_Idle;
  PGconn* pg = PgConnectionAccess::Handle(mConnection);
  if (!pg || !PQconsumeInput(pg) || PQstatus(pg) != CONNECTION_OK) {
    mRunning = false;
    mResult.clear();
    mLastError = pg ? impl::CleanMessage(PQerrorMessage(pg)) : "No open connection to the database";
    return RS_Error;
  }
  // PQgetResult would block while libpq is busy, so an incomplete result is reported as
  // RS_NothingYet instead.
  if (PQisBusy(pg)) return RS_NothingYet;
  PGresult* result = PQgetResult(pg);
  // A null result is libpq's sign that the whole command is over. Stopping at the last row instead
  // would leave the connection unable to take another command.
  if (!result) {
    mRunning = false;
    mResult.clear();
    PgConnectionAccess::Touch(*mConnection);
    PgConnectionAccess::DeliverNotifications(*mConnection);
    return RS_Finished;
  }
  std::string clientError;
  switch (PQresultStatus(result)) {
  case PGRES_COPY_IN:
    PQclear(result);
    if (!PgQueryRunner::FeedCopy(*this, pg, mCopyFrom, mContext, clientError))
      mLastError = clientError; // the server's error result follows and replaces it
    // The copy itself yields nothing to hand out; its closing status is picked up by a later call.
    return RS_NothingYet;
  case PGRES_COPY_OUT:
    PQclear(result);
    if (!PgQueryRunner::DrainCopy(*this, pg, mCopyTo, mContext, clientError))
      mLastError = clientError;
    return RS_NothingYet;
  case PGRES_SINGLE_TUPLE:
    // With row-by-row on, a SELECT of 2 rows gives RS_NewResult twice, then RS_NothingYet for its
    // closing result. The flag is then reset, so that a following statement without rows still
    // hands out its empty result.
    mRowsSeen = true;
    [[fallthrough]];
  case PGRES_COMMAND_OK:
  case PGRES_EMPTY_QUERY:
    mReceivedBytes += static_cast<std::int64_t>(PQresultMemorySize(result));
    mResult.setResult(result);
    return RS_NewResult;
  case PGRES_TUPLES_OK:
    // In row-by-row mode a statement's rows came one by one; its closing
    // empty result is only handed out when there was no row at all.
    if (mRowByRow && mRowsSeen) {
      mRowsSeen = false;
      PQclear(result);
      return RS_NothingYet;
    }
    mRowsSeen = false;
    mReceivedBytes += static_cast<std::int64_t>(PQresultMemorySize(result));
    mResult.setResult(result);
    return RS_NewResult;
  default: {
    // An error raised by the client during a COPY is the fallback, used when the server's result
    // carries no message of its own.
    const std::string copyError = mLastError;
    mLastError.clear();
    mLastDetailedError.clear();
    PgQueryRunner::SetServerError(*this, result);
    if (mLastError.empty()) mLastError = copyError;
    PQclear(result);
    mResult.clear();
    impl::Log(WARNING) << "Fail to execute query : " << mLastError;
    // mRunning stays true here, as libpq still has to deliver its final null. The caller either
    // keeps calling until RS_Finished or calls cancel.
    return RS_Error;
  }
  }
}

// Discards everything up to the final null result. It also returns when reading fails, and on
// timeout it closes the connection, after which pg is no longer valid.
void qzPostgreAsynchronousQuery::drain(PGconn* pg) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCancelWaitMs);
  while (true) {
    if (std::chrono::steady_clock::now() > deadline) {
      impl::Log(WARNING) << "The server did not end a cancelled query in time: closing the connection";
      mConnection->close();
      return;
    }
    if (!PQconsumeInput(pg)) return;
    if (PQisBusy(pg)) {
      // The short wait brings the loop back to its deadline test about every 50 ms, even if the
      // server stays silent.
      WaitReadable(pg, 50);
      continue;
    }
    PGresult* result = PQgetResult(pg);
    if (!result) return;
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    // Ending the copy with a message makes the server fail it; the resulting error is then read
    // and dropped by the next rounds.
    if (status == PGRES_COPY_IN) PQputCopyEnd(pg, "cancelled");
    if (status == PGRES_COPY_OUT) {
      char* data = nullptr;
      int size;
      while ((size = PQgetCopyData(pg, &data, 1)) > 0) PQfreemem(data);
      // Zero means that no full row has arrived yet. The next round gets PGRES_COPY_OUT again and
      // goes on reading.
      if (size == 0) WaitReadable(pg, 50);
    }
  }
}

// Returns false only if the cancel request could not be sent; the results are drained in that case
// too, within the same time limit.
bool qzPostgreAsynchronousQuery::cancel() {
  if (!mRunning) return true;
  mRunning = false;
  PGconn* pg = PgConnectionAccess::Handle(mConnection);
  if (!pg) return true;
  bool sent = true;
  // No request is needed once the server has finished and only buffered results remain. A request
  // that was sent may still come too late, so drain copes with normal results as well as with the
  // cancellation error.
  if (PQisBusy(pg) || PQtransactionStatus(pg) == PQTRANS_ACTIVE) {
    char reason[256] = {0};
    PGcancel* request = PQgetCancel(pg);
    sent = request && PQcancel(request, reason, sizeof(reason)) == 1;
    if (request) PQfreeCancel(request);
    if (!sent) mLastError = impl::CleanMessage(reason);
  }
  drain(pg);
  // Asked again because drain may have closed the connection.
  if (PgConnectionAccess::Handle(mConnection)) PgConnectionAccess::Touch(*mConnection);
  mResult.clear();
  return sent;
}

// The stop test comes before each step, so a flag already raised cancels before any result is
// handled. The handler borrows mResult, which the following steps replace or clear; without a
// handler the results are read and dropped.
bool qzPostgreAsynchronousQuery::iterate(tResultHandler handler, void* userData,
                                         const std::function<bool()>& stopped) {
  while (true) {
    if (stopped()) {
      cancel();
      return false;
    }
    switch (getNextResult()) {
    case RS_NewResult:
      if (handler && !handler(mResult, userData)) {
        cancel();
        return false;
      }
      break;
    case RS_NothingYet:
      // Waits 1 ms at most, which keeps the stop test responsive while the server is working.
      if (PGconn* pg = PgConnectionAccess::Handle(mConnection)) WaitReadable(pg, 1);
      break;
    case RS_Finished:
      return true;
    case RS_Error:
      cancel();
      return false;
    case RS_Idle:
      return false;
    }
  }
}

bool qzPostgreAsynchronousQuery::iterateOverAsyncResult(tResultHandler handler, void* userData,
                                                        const bool* stop) {
  return iterate(handler, userData, [stop] { return qz::qzCancelFlag::IsRaised(stop); });
}

bool qzPostgreAsynchronousQuery::iterateOverAsyncResult(tResultHandler handler, void* userData,
                                                        const std::atomic<bool>* stop) {
  // A null flag means the iteration cannot be stopped from outside.
  return iterate(handler, userData, [stop] { return stop && stop->load(); });
}

// The binary query.

qzPostgreAsynchronousBinaryQuery::qzPostgreAsynchronousBinaryQuery(qzPostgreConnection* connection,
                                                                   std::int32_t)
    : qzPostgreAsynchronousQuery(connection) {}
qzPostgreAsynchronousBinaryQuery::qzPostgreAsynchronousBinaryQuery(qzPostgreConnection& connection,
                                                                   std::int32_t)
    : qzPostgreAsynchronousQuery(&connection) {}
// Only the connection pointer is kept, not the locker.
qzPostgreAsynchronousBinaryQuery::qzPostgreAsynchronousBinaryQuery(
    qzPostgreConnectionLocker& locker, std::int32_t)
    : qzPostgreAsynchronousQuery(locker.getConnection()) {}
qzPostgreAsynchronousBinaryQuery::~qzPostgreAsynchronousBinaryQuery() = default;

bool qzPostgreAsynchronousBinaryQuery::execAsynchronous(bool rowByRow, tCopyFromCallback copyFrom,
                                                        tCopyToCallback copyTo, void* context) {
  if (mStatement.empty()) return PgQueryRunner::Fail(*this, "No statement to execute");
  const int count = getParameterCount();
  // Holds pointers into this query's parameter buffers, and must live until start has called the
  // send closure.
  const impl::BinaryParameters packed = impl::PackBinaryParameters(*this, mStatement);
  return start(
      mStatement, rowByRow, packed.bytes,
      [&](PGconn* pg) {
        // The final 1 asks for results in binary format.
        return PQsendQueryParams(pg, mStatement.c_str(), count, mOids.data(), packed.values.data(),
                                 packed.lengths.data(), packed.formats.data(), 1) == 1;
      },
      copyFrom, copyTo, context);
}

// The generic query.

qzPostgreAsynchronousGenericQuery::qzPostgreAsynchronousGenericQuery(
    qzPostgreConnection* connection, std::int32_t)
    : qzPostgreAsynchronousQuery(connection) {}
qzPostgreAsynchronousGenericQuery::qzPostgreAsynchronousGenericQuery(
    qzPostgreConnection& connection, std::int32_t)
    : qzPostgreAsynchronousQuery(&connection) {}
qzPostgreAsynchronousGenericQuery::qzPostgreAsynchronousGenericQuery(
    qzPostgreConnectionLocker& locker, std::int32_t)
    : qzPostgreAsynchronousQuery(locker.getConnection()) {}
qzPostgreAsynchronousGenericQuery::~qzPostgreAsynchronousGenericQuery() = default;

// PQsendQuery accepts several statements separated by semicolons, each with its own result, and
// returns values as text.
bool qzPostgreAsynchronousGenericQuery::execAsynchronous(bool rowByRow, tCopyFromCallback copyFrom,
                                                         tCopyToCallback copyTo, void* context) {
  if (mStatement.empty()) return PgQueryRunner::Fail(*this, "No statement to execute");
  return start(
      mStatement, rowByRow, static_cast<std::int64_t>(mStatement.size()),
      [&](PGconn* pg) { return PQsendQuery(pg, mStatement.c_str()) == 1; }, copyFrom, copyTo,
      context);
}

} // namespace qz::pg
