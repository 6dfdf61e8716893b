#pragma once

#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <memory>
#include <string>

namespace qz::pg {

/// Completion codes handed to Functor::onFinished.
enum ThreadedQueryStatus : std::int32_t {
  TQS_Done = 0,            ///< finished, every result delivered
  TQS_StartRefused = 1,    ///< startQuery answered false
  TQS_NothingSent = 2,     ///< startQuery answered true but nothing is in progress
  TQS_ServerError = 3,     ///< the server reported an error
  TQS_Cancelled = 4,       ///< shouldCancel asked for it and the cancel succeeded
  TQS_Stopped = 6,         ///< the thread was stopped during the query, which was cancelled
  TQS_NoConnection = 7,    ///< no valid connection (when opening, or lost during the query); the message says why
  TQS_CancelFailed = 8,    ///< the cancel failed
};

/// A worker thread that runs one query at a time on a connection borrowed
/// from a pool (policy 1) for each query. The owner hands it a Functor with
/// startFunctor; the thread calls the functor's startQuery on a fresh query,
/// then onResult for each result and onFinished exactly once, all on the
/// worker thread. The functor must live until onFinished returned.
///
/// Destruction stops the thread: a query in progress is cancelled and its
/// functor told (6, or 8 when the cancel failed), and one accepted but not
/// yet started told 6, before the destructor ends.
template <class Query = qzPostgreAsynchronousBinaryQuery>
class qzPostgreThreadedQuery : public qzThread {
public:
  class Functor {
  public:
    virtual ~Functor() = default;
    virtual bool startQuery(Query& query) = 0;
    virtual bool shouldCancel() = 0;
    virtual void onResult(qzPostgreResult& result) = 0;
    virtual void onFinished(std::int32_t code, const std::string& message,
                            const qzVariant::qzVariantMapImpl& detailedError,
                            std::int64_t sentBytes, std::int64_t receivedBytes) = 0;
  };

  qzPostgreThreadedQuery(const qzPostgreConnectionParameters& parameters,
                         qzPostgreConnectionPool& pool)
      : mParameters(parameters), mPool(&pool) {
    startThread("qzPostgreThreadedQuery");
  }

  ~qzPostgreThreadedQuery() override {
    {
      qzMutexLocker lock(mMutex);
      mStopRequested = true;
      mCondition.wakeAll();
    }
    // The loop reads the flag under the mutex before it waits, so the wake
    // cannot be missed, and a cancel waits for the server at most its own
    // bound: the join ends.
    waitThread();
  }

  /// Hands the next query's functor over; false (and a CRITICAL line "Fail
  /// to start task") when one is still waiting to be taken.
  bool startFunctor(Functor* functor) {
    qzMutexLocker lock(mMutex);
    if (mPendingFunctor || mStopRequested || !functor) {
      qzLogObject(CRITICAL, "pgsql", qzLog::editPtr()) << "Fail to start task";
      return false;
    }
    mPendingFunctor = functor;
    mCondition.wakeAll();
    return true;
  }

  /// True while no query is in progress and none waits.
  bool isIdle() {
    qzMutexLocker lock(mMutex);
    return mIdle && !mPendingFunctor;
  }

protected:
  void run() override {
    while (true) {
      bool stop = false;
      Functor* taken = nullptr;
      Functor* unstarted = nullptr;
      {
        // The stop flag and the functor are read under the mutex the owner
        // sets them under, so that a stop can never slip in before the wait:
        // an idle thread sleeps until it is woken, with no polling that
        // would turn a lost wake into a mere delay.
        qzMutexLocker lock(mMutex);
        if (mIdle && !mPendingFunctor && !mStopRequested) mCondition.wait(&mMutex);
        stop = mStopRequested;
        if (stop) {
          unstarted = mPendingFunctor;
          mPendingFunctor = nullptr;
        } else if (mIdle && mPendingFunctor) {
          taken = mPendingFunctor;
          mPendingFunctor = nullptr;
          mIdle = false;
        }
      }
      if (stop) {
        if (mQuery) {
          const bool cancelled = mQuery->cancel();
          if (!cancelled)
            qzLogObject(CRITICAL, "pgsql", qzLog::editPtr()) << "Fails to cancel a query";
          report(cancelled ? TQS_Stopped : TQS_CancelFailed, cancelled);
        }
        // Accepted but never started: its owner still waits for the end.
        if (unstarted) unstarted->onFinished(TQS_Stopped, {}, {}, 0, 0);
        return;
      }
      if (taken) open(taken);
      else if (mQuery) pass();
    }
  }

private:
  void open(Functor* functor) {
    mFunctor = functor;
    mLocker = std::make_unique<qzPostgreConnectionLocker>(*mPool, mParameters,
                                                          qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!mLocker->isConnectionValid()) {
      const std::string error = mLocker->getLastError();
      finish(TQS_NoConnection, error, {}, 0, 0);
      return;
    }
    mQuery = std::make_unique<Query>(*mLocker);
    if (!mFunctor->startQuery(*mQuery)) {
      mQuery->cancel();
      report(TQS_StartRefused, false);
    } else if (mQuery->isIdle()) {
      report(TQS_NothingSent, false);
    }
  }

  void pass() {
    if (!mLocker->isConnectionValid()) {
      qzLogObject(CRITICAL, "pgsql", qzLog::editPtr()) << "Lost connection during query";
      const std::string why = lostConnectionText();
      mQuery->cancel();
      report(TQS_NoConnection, false, why);
    } else if (mFunctor->shouldCancel()) {
      const bool cancelled = mQuery->cancel();
      if (!cancelled)
        qzLogObject(CRITICAL, "pgsql", qzLog::editPtr()) << "Fails to cancel a query";
      report(cancelled ? TQS_Cancelled : TQS_CancelFailed, cancelled);
    } else if (!mQuery->isNewResultAvailable()) {
      qzThread::msleep(1);
    } else {
      switch (mQuery->getNextResult()) {
      case Query::RS_NewResult:
        mFunctor->onResult(mQuery->editResult());
        break;
      case Query::RS_NothingYet:
        break;
      case Query::RS_Finished:
        report(TQS_Done, true);
        break;
      case Query::RS_Error:
        mQuery->cancel();
        report(TQS_ServerError, false);
        break;
      default:
        qzLogObject(CRITICAL, "pgsql", qzLog::editPtr()) << "Oups we should not see this message";
        break;
      }
    }
  }

  /// Why the session ended under the query: the server's words when the
  /// query got them, else the library's from closing the connection.
  std::string lostConnectionText() const {
    if (!mQuery->getLastErrorMsg().empty()) return mQuery->getLastErrorMsg();
    const qzPostgreConnection* connection = mLocker->getConnection();
    if (connection && !connection->getLastError().empty()) return connection->getLastError();
    return "Lost connection during query";
  }

  /// Reports with the query's error (none when `clean`; `message` in its
  /// place when given) and byte counts.
  void report(std::int32_t code, bool clean, const std::string& message = std::string()) {
    const std::string text = !message.empty() ? message : clean ? std::string() : mQuery->getLastErrorMsg();
    const qzVariant::qzVariantMapImpl detail =
        clean ? qzVariant::qzVariantMapImpl() : mQuery->getLastDetailedErrorMsg();
    finish(code, text, detail, mQuery->getEstimatedSendBytes(),
           mQuery->getEstimatedReceivedBytes());
  }

  void finish(std::int32_t code, const std::string& message,
              const qzVariant::qzVariantMapImpl& detail, std::int64_t sent, std::int64_t received) {
    Functor* functor = mFunctor;
    mFunctor = nullptr;
    mQuery.reset();
    mLocker.reset(); // the connection goes back before the functor hears of the end
    {
      qzMutexLocker lock(mMutex);
      mIdle = true;
    }
    functor->onFinished(code, message, detail, sent, received);
  }

  qzWaitCondition mCondition;
  qzMutex mMutex;
  qzPostgreConnectionParameters mParameters;
  qzPostgreConnectionPool* mPool;
  Functor* mPendingFunctor = nullptr;
  bool mStopRequested = false;
  bool mIdle = true;
  // Worker-thread state of the query in progress.
  Functor* mFunctor = nullptr;
  std::unique_ptr<qzPostgreConnectionLocker> mLocker;
  std::unique_ptr<Query> mQuery;
};

} // namespace qz::pg
