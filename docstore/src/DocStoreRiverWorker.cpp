/*
 * Worker threads move documents from a source database to river adapters, sharing the registry's
 * lock and river state. run() asks chooseRiver() for a river that is due, and runPass() takes one
 * batch of it through the phases in a Pass local to the thread. Sequence numbers tie the steps
 * together: fetch() sets the range, contents() reads within it and upload() reports its end. Each
 * step drops the lock for slow calls and retakes it before it returns or calls fail(), which makes
 * the river start over once its running batches have drained.
 */
#include "DocStoreRiverWorker.h"

#include <qzPgDatabase/qzPostgreAsynchronousBinaryQuery.h>
#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>

namespace kv::proxy {
namespace {

// Rivers become due by time as well as by wakeup, so an idle worker looks again at least this
// often.
constexpr std::uint32_t kIdleWaitMs = 500;
constexpr std::uint32_t kPhaseWaitMs = 1000;
constexpr std::int64_t kPollPeriodMs = 1000;
// A failed river rests this long, notified or not, so that a broken database or adapter is not
// retried in a tight loop.
constexpr std::int64_t kRetryDelayMs = 30000;

constexpr const char* kHeaderStatement =
    "SELECT seq, docname, ts, type FROM \"DocStore\".\"Documents\" WHERE seq >= $1 ORDER BY seq ASC "
    "LIMIT $2 ";
constexpr const char* kContentStatement =
    "SELECT seq, docname, ts, type, doccontent FROM \"DocStore\".\"Documents\" WHERE seq>=$1 AND "
    "seq<=$2 AND seq = ANY($3)";
constexpr const char* kCleanupStatement = "SELECT endts >= startts FROM \"DocStore\".\"CleanupFence\"";

qz::qzLogObject Debug(const char* qualifier) {
  return qz::qzLogObject(qz::DEBUG, qualifier, qz::qzLog::editPtr());
}

/// "About to <action> from '<db>' to <name> <n> docs : "name"@ts-seq ..."
template <class List>
void LogList(const char* action, const std::string& database, const char* display, const List& list) {
  qz::qzLogObject line = Debug("esriver");
  line << "About to " << action << " from '" << database << "' to " << display << " " << list.size()
       << " docs : ";
  for (const auto& document : list)
    line << "\"" << document.docname << "\"@" << document.ts << "-" << document.seq << " ";
}

// Query callback: userData must point to a list of DocStoreEntry, and the column numbers follow
// the select list of kContentStatement. Rows are appended, so a result delivered in several parts
// still ends up in one list.
bool AppendEntries(qz::pg::qzPostgreResult& result, void* userData) {
  auto* entries = static_cast<std::list<DocStoreRiver::DocStoreEntry>*>(userData);
  const int rows = result.getRowCount();
  for (int row = 0; row < rows; ++row) {
    DocStoreRiver::DocStoreEntry& entry = entries->emplace_back();
    entry.seq = result.getValueAsInt64(row, 0);
    entry.docname = result.getValueAsText(row, 1);
    entry.ts = result.getValueAsInt64(row, 2);
    entry.type = result.getValueAsInt16(row, 3);
    result.getValueAsBytea(row, 4, entry.doccontent);
  }
  return true;
}

} // namespace

DocStoreRiver::Worker::Worker(DocStoreRiver& registry) : mRegistry(registry) {
  // The LIMIT in fetch() caps a batch at mBatchSize headers, so contents() can refill this buffer
  // without reallocating.
  mSequences.reserve(static_cast<std::size_t>(registry.mBatchSize));
}

// Waits without limit, and run() ends only on mStopRequested, so the stop has to be requested
// before a worker is destroyed.
DocStoreRiver::Worker::~Worker() { waitThread(kInfinite); }

void DocStoreRiver::Worker::run() {
  mRegistry.mMutex.lock();
  while (!mRegistry.mStopRequested) {
    RiverContext* river = mRegistry.mRiverOrder.empty() ? nullptr : chooseRiver();
    if (!river) {
      mRegistry.mWaitCondition.wait(&mRegistry.mMutex, kIdleWaitMs);
      continue;
    }
    runPass(*river);
  }
  mRegistry.mMutex.unlock();
}

// Needs the lock; returns the first due river or null. A river whose fetch phase is taken is
// skipped, but one busy only in later phases is not, which is how a second batch starts behind the
// first. A river waiting for a restart must have no phase running, because fetch() then resets its
// position.
DocStoreRiver::RiverContext* DocStoreRiver::Worker::chooseRiver() {
  const impl::RiverClock& clock = *mRegistry.mClock;
  auto& order = mRegistry.mRiverOrder;
  for (auto at = order.begin(); at != order.end(); ++at) {
    RiverContext& river = *(*at)->second.mContext;
    if ((river.mRunningPhases & RiverContext::kFetch) != 0 || river.mRemoved) continue;
    if (river.mRestartRequested && river.mRunningPhases != 0) continue;
    if (!river.mNotified && !river.mLastFetchTimer.isElapsedMs(clock, kPollPeriodMs)) continue;
    // The pause outranks notifications: a river that fails at 0 ms and is notified at 5000 ms is
    // passed over until about 30000 ms. Setting mNotified then makes the next fetch query even if
    // no notification came.
    if (river.mRetryTimer.isSet()) {
      if (!river.mRetryTimer.isElapsedMs(clock, kRetryDelayMs)) continue;
      river.mNotified = true;
      river.mRetryTimer.clear();
    }
    // Served in turn: the river goes to the back of the order.
    order.splice(order.end(), order, at);
    return &river;
  }
  return nullptr;
}

// Needs the lock. Lowering mAbandonFromSeq stops the batches behind the failed one while earlier
// ones finish: if the batch starting at 101 fails, the one starting at 201 quits before its next
// phase and the one starting at 1 goes on. std::min keeps the earliest failure.
void DocStoreRiver::Worker::fail(RiverContext& river, Pass& pass, const char* step) {
  river.mRetryTimer.snap(*mRegistry.mClock);
  pass.mFailed = true;
  river.mAbandonFromSeq = std::min(river.mAbandonFromSeq, pass.mFirstSeq);
  if (mRegistry.mVerbose)
    Debug("docstoreriver") << river.mSrcParameters.mDbName << " to " << river.displayName()
                           << " => restart river, batch error " << step;
}

// Entered and left with the lock held. A phase is given up only when the next one is taken, so a
// later batch cannot overtake an earlier one, even where kProcess is skipped.
void DocStoreRiver::Worker::runPass(RiverContext& river) {
  static constexpr std::uint32_t kPhases[] = {RiverContext::kFetch, RiverContext::kFilter,
                                              RiverContext::kContents, RiverContext::kProcess,
                                              RiverContext::kUpload};
  Pass pass;
  for (const std::uint32_t phase : kPhases) {
    if (pass.mFailed || pass.mNothingToDo) break;
    if (phase == RiverContext::kProcess && !river.mNeedProcess) continue;
    while ((river.mRunningPhases & phase) != 0 && !river.mRemoved)
      mRegistry.mWaitCondition.wait(&mRegistry.mMutex, kPhaseWaitMs);
    if (river.mRemoved) break;
    // Behind a failed batch: the restart fetches this one again.
    if (phase != RiverContext::kFetch && pass.mFirstSeq >= river.mAbandonFromSeq) break;
    // Waking before the bits change is enough: the waiters need the mutex to go on, and this
    // thread still holds it.
    mRegistry.mWaitCondition.wakeAll();
    river.mRunningPhases = (river.mRunningPhases & ~pass.mHeld) | phase;
    pass.mHeld = phase;
    switch (phase) {
    case RiverContext::kFetch:
      // No new batch can start while fetch is held, so a snapshot equal to kFetch means that all
      // earlier batches have left the phases.
      pass.mSnapshot = river.mRunningPhases;
      fetch(river, pass);
      break;
    case RiverContext::kFilter: filter(river, pass); break;
    case RiverContext::kContents: contents(river, pass); break;
    case RiverContext::kProcess: process(river, pass); break;
    default: upload(river, pass); break;
    }
  }
  // The lock has been held since fail(), so no other worker can fetch the river before the restart
  // is requested.
  if (pass.mFailed) river.mRestartRequested = true;
  river.mRunningPhases &= ~pass.mHeld;
  mRegistry.mWaitCondition.wakeAll();
  // The adapter data may hold what only the adapter's code can free: drop
  // it while the adapter surely exists, before the context can go.
  pass.mData.reset();
}

// Reads headers from mNextSeq on, without the contents, and moves mNextSeq past them so that the
// next worker continues behind this batch.
void DocStoreRiver::Worker::fetch(RiverContext& river, Pass& pass) {
  DocStoreRiver& registry = mRegistry;
  const std::string& database = river.mSrcParameters.mDbName;
  DstAdapter& adapter = *river.mAdapter;
  if (river.mRestartRequested) {
    // No batch is in flight now (a start waits for that).
    river.mAbandonFromSeq = RiverContext::kNoFailedBatch;
    // After a restart the end of data is reported again, even if the store holds nothing new.
    river.mEndOfDataPending = true;
    registry.mMutex.unlock();
    std::int64_t seq = 0;
    const bool started = adapter.onStartRiver(seq, false, river.stopFlag());
    registry.mMutex.lock();
    if (!started) return fail(river, pass, "start river");
    river.mNextSeq = seq;
    river.mRestartRequested = false;
    river.mNotified = true;
    Debug("docstoreriver") << database << " => start indexing from " << seq << " to "
                           << river.displayName();
    pass.mSnapshot = river.mRunningPhases;
  }
  pass.mFirstSeq = pass.mLastSeq = river.mNextSeq;
  // Cleared before the query, not after it: a notification that arrives while the query runs sets
  // the flag again and leads to another fetch instead of being lost.
  bool notified = river.mNotified.exchange(false);
  registry.mMutex.unlock();

  // Also delivers the notifications that arrived meanwhile.
  if (!river.mConnection.isOpen()) {
    if (!river.mConnection.open()) {
      registry.mMutex.lock();
      return fail(river, pass, "fail to open pg connection");
    }
    // Notifications can be missed while the connection is closed, so a fresh one queries in any
    // case.
    notified = true;
  }
  // Without a notification the headers stay empty, but the pass still serves the end-of-data and
  // cleanup checks below.
  if (notified) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(river.mConnection);
    query.setDebugLoggingEnabled(false);
    if (!query.setStatement(kHeaderStatement, {qz::pg::PG_INT8, qz::pg::PG_INT4}, true) ||
        !query.setParameterValueAsInt64(1, pass.mFirstSeq) ||
        !query.setParameterValueAsInt32(2, registry.mBatchSize) || !query.exec()) {
      registry.mMutex.lock();
      return fail(river, pass, "sql error");
    }
    const qz::pg::qzPostgreResult& result = query.getResult();
    const int rows = result.getRowCount();
    for (int row = 0; row < rows; ++row) {
      DocStoreEntryHeader& header = pass.mHeaders.emplace_back();
      header.seq = result.getValueAsInt64(row, 0);
      header.docname = result.getValueAsText(row, 1);
      header.ts = result.getValueAsInt64(row, 2);
      header.type = result.getValueAsInt16(row, 3);
    }
  }

  // The end of data is told only when no other batch of the river is in
  // flight, so that everything up to the sequence has really gone through.
  if (pass.mHeaders.empty() && pass.mSnapshot == RiverContext::kFetch && river.mEndOfDataPending &&
      pass.mFirstSeq > 0) {
    // With mFirstSeq at 106 and no newer rows, 105 is reported. If other batches were still
    // running, mEndOfDataPending stays set and a later pass reports it.
    const std::int64_t last = pass.mFirstSeq - 1;
    Debug("docstoreriver") << database << " to " << river.displayName()
                           << " => process all docs until " << last;
    if (!adapter.onAllDocumentsRetrieved(last, river.stopFlag())) {
      registry.mMutex.lock();
      return fail(river, pass, "onAllDocumentsRetrieved");
    }
    river.mEndOfDataPending = false;
  }

  bool cleanupDone = false;
  if (river.mCleanupRequested.exchange(false)) {
    qz::pg::qzPostgreSynchronousBinaryQuery query(river.mConnection);
    query.setDebugLoggingEnabled(false);
    if (!query.execSynchronous(kCleanupStatement) || query.getResult().getRowCount() != 1) {
      // exchange() has already consumed the request, so it is put back for the retry.
      river.mCleanupRequested = true;
      qz::qzLogObject(qz::CRITICAL, nullptr, qz::qzLog::editPtr())
          << "Fail to check CleanupFence " << query.getLastErrorMsg();
      registry.mMutex.lock();
      return fail(river, pass, "sql error");
    }
    cleanupDone = query.getResult().getValueAsBool(0, 0);
  }

  registry.mMutex.lock();
  if (cleanupDone) {
    if (registry.mVerbose)
      Debug("docstoreriver") << database << " to " << river.displayName()
                             << " => restart river, detect cleanup on docstore";
    // Headers just read still go through their phases; chooseRiver() holds the restart back until
    // they are done.
    river.mRestartRequested = true;
  }
  river.mLastFetchTimer.snap(*registry.mClock);
  if (pass.mHeaders.empty()) {
    pass.mNothingToDo = true;
    return;
  }
  river.mEndOfDataPending = true;
  // More rows may wait beyond the batch size, so the river is due again at once instead of after
  // kPollPeriodMs. A fetch that finds nothing ends the chain.
  river.mNotified = true;
  pass.mLastSeq = pass.mHeaders.back().seq;
  // Sequences can have gaps: headers 101, 102 and 105 give mLastSeq 105 and mNextSeq 106.
  river.mNextSeq = pass.mLastSeq + 1;
}

// The adapter prunes mHeaders in place. An emptied list does not end the pass, because upload()
// still has to hand mLastSeq to the adapter.
void DocStoreRiver::Worker::filter(RiverContext& river, Pass& pass) {
  bool needRestart = false;
  mRegistry.mMutex.unlock();
  if (mRegistry.mVerbose)
    LogList("check which doc should be updated", river.mSrcParameters.mDbName, river.displayName(),
            pass.mHeaders);
  const bool done = river.mAdapter->removeDocumentsThatAreNotNeeded(pass.mHeaders, needRestart,
                                                                    river.stopFlag());
  mRegistry.mMutex.lock();
  if (!done) return fail(river, pass, "removeDocumentsThatAreNotNeeded");
  if (needRestart) {
    river.mRestartRequested = true;
    if (mRegistry.mVerbose)
      Debug("docstoreriver") << river.mSrcParameters.mDbName << " to " << river.displayName()
                             << " => restart river, requested by the adapter";
  }
}

// Reads the full rows for the headers that the filter kept. A document stored again since the
// header query got a new seq from the merge in DocStoreUploader, so its old seq finds no row and
// it comes with a later batch.
void DocStoreRiver::Worker::contents(RiverContext& river, Pass& pass) {
  mRegistry.mMutex.unlock();
  if (mRegistry.mVerbose)
    LogList("retrieve doc", river.mSrcParameters.mDbName, river.displayName(), pass.mHeaders);
  mSequences.clear();
  for (const DocStoreEntryHeader& header : pass.mHeaders) mSequences.push_back(header.seq);
  pass.mHeaders.clear();
  // Only recorded here, because fail() needs the lock, which is retaken after the inner block has
  // given the pooled connection back.
  const char* failure = nullptr;
  {
    qz::pg::qzPostgreConnectionLocker locker(mRegistry.mConnectionPool, river.mSrcParameters,
                                             qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!locker.isConnectionValid()) {
      failure = "invalid pg connection";
    } else {
      qz::pg::qzPostgreAsynchronousBinaryQuery query(locker);
      query.setDebugLoggingEnabled(false);
      if (!query.setStatement(kContentStatement, {qz::pg::PG_INT8, qz::pg::PG_INT8, qz::pg::PG_INT8_ARRAY},
                              true) ||
          !query.setParameterValueAsInt64(1, pass.mFirstSeq) ||
          !query.setParameterValueAsInt64(2, pass.mLastSeq) ||
          !query.setParameterValueAsInt64Array(3, mSequences) || !query.execAsynchronous()) {
        failure = "sql error";
      } else if (!query.iterateOverAsyncResult(&AppendEntries, &pass.mEntries, &river.mRemoved)) {
        failure = "parse error";
      }
    }
  }
  mRegistry.mMutex.lock();
  if (failure) fail(river, pass, failure);
}

// Whatever the adapter puts into mData travels with the pass to upload(); for rivers that skip
// this phase, upload() passes a null pointer.
void DocStoreRiver::Worker::process(RiverContext& river, Pass& pass) {
  mRegistry.mMutex.unlock();
  if (mRegistry.mVerbose)
    LogList("process doc", river.mSrcParameters.mDbName, river.displayName(), pass.mEntries);
  const bool done = river.mAdapter->processDocument(pass.mEntries, river.stopFlag(), pass.mData);
  mRegistry.mMutex.lock();
  if (!done) fail(river, pass, "processDocument");
}

// mLastSeq also covers rows the filter dropped: if 105 is filtered out of 101 to 105, the adapter
// still gets 105.
void DocStoreRiver::Worker::upload(RiverContext& river, Pass& pass) {
  mRegistry.mMutex.unlock();
  if (mRegistry.mVerbose)
    LogList("upload doc", river.mSrcParameters.mDbName, river.displayName(), pass.mEntries);
  const bool done =
      river.mAdapter->uploadDocuments(pass.mEntries, pass.mLastSeq, river.stopFlag(), pass.mData);
  mRegistry.mMutex.lock();
  if (!done) fail(river, pass, "uploadDocuments");
}

} // namespace kv::proxy
