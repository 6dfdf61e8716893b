#pragma once

#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreQueryInterface.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

struct pg_conn;
struct pg_result;

namespace qz::pg {

class qzPostgreConnection;
class qzPostgreConnectionLocker;

/// What the binary and generic asynchronous queries share: a statement sent
/// without waiting, then its results taken one by one as they arrive. The
/// connection (or locker) must outlive the query and is not owned; one
/// thread at a time, the thread that uses the connection.
///
/// A run ends when getNextResult answers 4 (every result taken) or after
/// cancel; until then the connection carries the statement and nothing else
/// may use it. The destructor cancels a run still in progress.
class QZPGDATABASE_EXPORT qzPostgreAsynchronousQuery : public virtual qzPostgreQueryInterface {
public:
  enum ResultState : std::int32_t {
    RS_Error = 0,        ///< a statement failed (its message in getLastErrorMsg)
    RS_Idle = 1,         ///< nothing runs: finished or cancelled before
    RS_NewResult = 2,    ///< getResult holds the next result (or row in row-by-row mode)
    RS_NothingYet = 3,   ///< the server has not answered yet
    RS_Finished = 4,     ///< every result was taken; the connection is free again
  };
  /// Handed each result by iterateOverAsyncResult; false stops the run.
  using tResultHandler = bool (*)(qzPostgreResult& result, void* userData);

  ~qzPostgreAsynchronousQuery() override;

  /// True when no statement is in progress.
  bool isIdle() const { return !mRunning; }
  /// True when getNextResult would answer without waiting for the server.
  bool isNewResultAvailable();
  ResultState getNextResult();
  /// Asks the server to stop the statement and drops what it still sends
  /// (each wait bounded); true when nothing runs any more. True at once when idle.
  bool cancel();
  /// Polls every millisecond and hands every result to `handler`; cancels
  /// the statement when `*stop` becomes true or the handler answers false.
  /// True when the statement completed, false on an error, a stop or a refusal.
  bool iterateOverAsyncResult(tResultHandler handler, void* userData, const bool* stop);
  bool iterateOverAsyncResult(tResultHandler handler, void* userData,
                              const std::atomic<bool>* stop);

  qzPostgreConnection* getConnection() const { return mConnection; }

protected:
  explicit qzPostgreAsynchronousQuery(qzPostgreConnection* connection);
  /// Sends through `send` (a PQsend... call); sets single-row mode when asked.
  bool start(const std::string& sql, bool rowByRow, std::int64_t sentBytes,
             const std::function<bool(pg_conn*)>& send, tCopyFromCallback copyFrom,
             tCopyToCallback copyTo, void* context);

private:
  QZPGDATABASE_NO_EXPORT bool iterate(tResultHandler handler, void* userData,
                                      const std::function<bool()>& stopped);
  QZPGDATABASE_NO_EXPORT void drain(pg_conn* pg);

  qzPostgreConnection* mConnection;
  tCopyFromCallback mCopyFrom = nullptr;
  tCopyToCallback mCopyTo = nullptr;
  void* mContext = nullptr;
  bool mRunning = false;
  bool mRowByRow = false;
  bool mRowsSeen = false; // single rows of the current statement were handed out
};

} // namespace qz::pg
