#include <DaemonRelayCore/DocStoreCleaner.h>

#include "DaemonRelayCoreLog.h"
#include "DocStoreCleanerWorker.h"
#include "FormatDuration.h"

#include <DaemonRelayCore/BuildDocumentsIteratorPg.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreResult.h>
#include <qzPgDatabase/qzPostgreSqlText.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>

namespace kv::proxy {
namespace {

using impl::Critical;
using impl::Debug;
using impl::Warning;

constexpr std::int32_t kFetchBudget = 150000;
constexpr std::uint64_t kBatchSize = 10000;

std::string ListText(const std::vector<std::string>& names) {
  std::string text = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) text += ", ";
    text += names[i];
  }
  return text + "]";
}

} // namespace

struct DocStoreCleaner::CleanupOp {
  /// Serialises the iterator and the last name and type.
  qz::qzMutex mMutex;
  std::unique_ptr<kv::server::BuildDocumentsIteratorPg> mIterator;
  std::string mLastName;
  DocType mLastType = DT_Unknown;
  qz::qzTimer mTimer{false};
  std::vector<std::string> mBuildIds;
  std::string mProjectId;
  std::int32_t mHolders = 0;
  std::int64_t mTotal = 0;
  // Written by workers, cancel and destruction; read between batches
  // without the cleaner's lock.
  std::atomic<bool> mUntouched{false};
  std::atomic<bool> mFinished{false};
  std::atomic<bool> mFailed{false};
  std::atomic<bool> mCancel{false};
};

/// What one worker keeps while it holds an operation.
struct DocStoreCleaner::Hold {
  std::unique_ptr<qz::pg::qzPostgreConnectionLocker> mLocker;
  std::int64_t mRemoved = 0;
  std::vector<std::string> mMissing;
};

DocStoreCleaner::DocStoreCleaner(qz::pg::qzPostgreConnectionPool& pool,
                                 const qz::pg::qzPostgreConnectionParameters& parameters,
                                 std::uint64_t workerCount, bool verbose)
    : mPool(pool), mParameters(parameters), mVerbose(verbose) {
  const std::uint64_t count = std::max<std::uint64_t>(1, workerCount);
  for (std::uint64_t i = 0; i < count; ++i) {
    mWorkers.push_back(new DocStoreCleanerWorker(this));
    mWorkers.back()->startThread();
  }
}

DocStoreCleaner::~DocStoreCleaner() {
  {
    qz::qzMutexLocker lock(mMutex);
    for (auto it = mOperations.begin(); it != mOperations.end();) {
      if (it->second->mHolders > 0) {
        it->second->mCancel = true;
        ++it;
      } else {
        it = mOperations.erase(it);
      }
    }
    mStop = true;
    mWait.wakeAll();
  }
  for (DocStoreCleanerWorker* worker : mWorkers) delete worker;
  mWorkers.clear();
}

void DocStoreCleaner::startDocStoreCleanup(const std::string& projectId,
                                           const std::vector<std::string>& buildIds) {
  std::vector<std::string> sorted = buildIds;
  std::sort(sorted.begin(), sorted.end());
  qz::qzMutexLocker lock(mMutex);
  // Looped: another caller may queue the project while this one waits.
  for (auto it = mOperations.find(projectId); it != mOperations.end(); it = mOperations.find(projectId)) {
    if (it->second->mBuildIds == sorted) return;
    lock.unlock();
    cancelDocStoreCleanup(projectId, nullptr);
    lock.lock();
  }
  auto op = std::make_unique<CleanupOp>();
  op->mBuildIds = std::move(sorted);
  op->mProjectId = projectId;
  mOperations[projectId] = std::move(op);
  mWait.wakeAll();
}

void DocStoreCleaner::cancelDocStoreCleanup(const std::string& projectId, bool* found) {
  if (found) *found = false;
  qz::qzMutexLocker lock(mMutex);
  for (;;) {
    const auto it = mOperations.find(projectId);
    if (it == mOperations.end()) return;
    if (found) *found = true;
    if (it->second->mHolders == 0) {
      mOperations.erase(it);
      mWait.wakeAll();
      return;
    }
    it->second->mCancel = true;
    mWait.wait(&mMutex);
  }
}

bool DocStoreCleaner::isAllCleanupOpDone() {
  qz::qzMutexLocker lock(mMutex);
  return mOperations.empty();
}

DocStoreCleaner::CleanupOp* DocStoreCleaner::chooseOperation() {
  for (auto& entry : mOperations)
    if (entry.second->mHolders == 0) return entry.second.get();
  CleanupOp* best = nullptr;
  for (auto& entry : mOperations) {
    CleanupOp* op = entry.second.get();
    if (!op->mIterator || op->mFinished || op->mFailed || op->mCancel) continue;
    if (!best || op->mHolders < best->mHolders) best = op;
  }
  return best;
}

void DocStoreCleaner::runWorker() {
  qz::qzMutexLocker lock(mMutex);
  while (!mStop) {
    CleanupOp* op = chooseOperation();
    if (!op) {
      mWait.wait(&mMutex);
      continue;
    }
    ++op->mHolders;
    const bool needsStart = !op->mIterator;
    lock.unlock();
    Hold hold;
    qz::pg::qzPostgreConnectionParameters store = mParameters;
    store.mDbName = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(op->mProjectId);
    hold.mLocker = std::make_unique<qz::pg::qzPostgreConnectionLocker>(
        mPool, store, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
    if (!hold.mLocker->isConnectionValid()) {
      Critical() << "Fail to open pg connection " << hold.mLocker->getLastError();
      op->mFailed = true;
    } else if (!needsStart || startOperation(*op, hold)) {
      processBatches(*op, hold);
    }
    releaseHold(*op, hold);
    hold.mLocker.reset();
    lock.lock();
  }
}

bool DocStoreCleaner::startOperation(CleanupOp& op, Hold& hold) {
  auto iterator = std::make_unique<kv::server::BuildDocumentsIteratorPg>(mPool, kFetchBudget);
  iterator->initialize(mParameters, op.mBuildIds, true);
  op.mUntouched = true;
  op.mTimer.snapTime();
  qz::pg::qzPostgreSynchronousBinaryQuery check(*hold.mLocker);
  if (!check.execSynchronous("SELECT startts > endts FROM \"DocStore\".\"CleanupFence\"") ||
      check.getResult().getRowCount() != 1) {
    Critical() << "Fail to check cleanup fence " << check.getLastErrorMsg();
    op.mFailed = true;
    return false;
  }
  if (check.getResult().getValueAsBool(0, 0)) {
    Debug("docstore") << "Previous cleanup of '" << op.mProjectId
                      << "' doc store was interrupted, force cleanup fence update";
    op.mUntouched = false;
  }
  qz::pg::qzPostgreSynchronousBinaryQuery start(*hold.mLocker);
  if (!start.execSynchronous("UPDATE \"DocStore\".\"CleanupFence\" SET startts = now()")) {
    Critical() << "Fail to write start fence " << start.getLastErrorMsg();
    op.mFailed = true;
    return false;
  }
  qz::qzMutexLocker lock(mMutex);
  op.mIterator = std::move(iterator);
  op.mLastName.clear();
  op.mLastType = DT_Unknown;
  mWait.wakeAll();
  return true;
}

void DocStoreCleaner::processBatches(CleanupOp& op, Hold& hold) {
  qz::pg::qzPostgreConnection& connection = *hold.mLocker->getConnection();
  std::vector<std::string> batch, stored, deletions;
  while (!mStop && !op.mFailed && !op.mFinished && !op.mCancel) {
    std::string lowerBound, tailName;
    DocType type = DT_Unknown, tailType = DT_Unknown;
    bool tail = false;
    {
      qz::qzMutexLocker opLock(op.mMutex);
      lowerBound = op.mLastName;
      if (!op.mIterator->getNextBatchOfDocuments(batch, kBatchSize, type)) op.mFinished = true;
      if (!op.mIterator->isIteratorOk()) {
        opLock.unlock();
        Critical() << "Got an iterator error during docstore cleanup " << op.mProjectId;
        op.mFailed = true;
        return;
      }
      if (type != op.mLastType && op.mLastType != DT_Unknown) {
        tail = true;
        tailName = op.mLastName;
        tailType = op.mLastType;
        lowerBound.clear();
      }
      op.mLastName = batch.empty() ? std::string() : batch.back();
      op.mLastType = type;
    }
    if (tail) {
      qz::pg::qzPostgreSynchronousBinaryQuery remove(connection);
      if (!remove.execSynchronous("DELETE FROM \"DocStore\".\"Documents\" WHERE docname>" +
                                  qz::pg::ToQuottedAndEscapedString(tailName) + " AND type=" +
                                  qz::qzStringUtils::fromInt(tailType))) {
        Critical() << "Fail to remove documents " << remove.getLastErrorMsg();
        op.mFailed = true;
        return;
      }
      std::uint64_t count = 0;
      if (!remove.getResult().getDeletedRowCount(count)) {
        Critical() << "Fail to retrieve deleted row count";
        op.mFailed = true;
        return;
      }
      hold.mRemoved += static_cast<std::int64_t>(count);
      if (count != 0 && mVerbose)
        Debug("docstore") << "Docstore '" << op.mProjectId << "' delete " << count
                          << " docs whose id is > '" << tailName << "' and type is " << tailType;
    }
    if (!batch.empty()) {
      qz::pg::qzPostgreSynchronousBinaryQuery list(connection);
      if (!list.execSynchronous("SELECT docname FROM \"DocStore\".\"Documents\" WHERE type=" +
                                qz::qzStringUtils::fromInt(type) + " AND docname COLLATE \"C\" >" +
                                qz::pg::ToQuottedAndEscapedString(lowerBound) +
                                " AND docname COLLATE \"C\" <= " +
                                qz::pg::ToQuottedAndEscapedString(batch.back()) +
                                " ORDER BY docname COLLATE \"C\" ASC")) {
        Critical() << "Fail to retrieve doc list " << list.getLastErrorMsg();
        op.mFailed = true;
        return;
      }
      const qz::pg::qzPostgreResult& rows = list.getResult();
      stored.clear();
      for (int row = 0; row < rows.getRowCount(); ++row) stored.push_back(rows.getValueAsText(row, 0));
      deletions.clear();
      std::size_t s = 0, b = 0;
      while (s < stored.size() || b < batch.size()) {
        if (b == batch.size() || (s < stored.size() && stored[s] < batch[b])) {
          deletions.push_back(stored[s++]);
        } else if (s == stored.size() || batch[b] < stored[s]) {
          hold.mMissing.push_back(batch[b++]);
        } else {
          ++s;
          ++b;
        }
      }
      if (!deletions.empty()) {
        if (mVerbose)
          Debug("docstore") << "Docstore '" << op.mProjectId << "' delete " << deletions.size()
                            << " documents " << ListText(deletions);
        qz::pg::qzPostgreSynchronousBinaryQuery remove(connection);
        const bool done =
            remove.setStatement("DELETE FROM \"DocStore\".\"Documents\" WHERE docname >= $1 AND docname "
                                "<=$2 AND docname = ANY($3) AND type=$4",
                                {qz::pg::PG_TEXT, qz::pg::PG_TEXT, qz::pg::PG_TEXT_ARRAY, qz::pg::PG_INT2},
                                false) &&
            remove.setParameterValueAsText(1, deletions.front()) &&
            remove.setParameterValueAsText(2, deletions.back()) &&
            remove.setParameterValueAsTextArray(3, deletions) &&
            remove.setParameterValueAsInt16(4, static_cast<std::int16_t>(type)) && remove.exec();
        if (!done) {
          Critical() << "Fail to delete documents " << remove.getLastErrorMsg();
          op.mFailed = true;
          return;
        }
        std::uint64_t count = 0;
        if (!remove.getResult().getDeletedRowCount(count) || count != deletions.size()) {
          Critical() << "Unexpected deleted row count " << count << " != " << deletions.size();
          op.mFailed = true;
          return;
        }
        hold.mRemoved += static_cast<std::int64_t>(count);
      }
    }
    if (mStop) break;
  }
}

void DocStoreCleaner::releaseHold(CleanupOp& op, Hold& hold) {
  if (!hold.mMissing.empty())
    Warning() << "Docstore '" << op.mProjectId << "' following documents are missing "
              << ListText(hold.mMissing);
  qz::qzMutexLocker lock(mMutex);
  if (hold.mRemoved > 0) {
    op.mUntouched = false;
    Debug("docstore") << "Documents were removed during cleanup of '" << op.mProjectId
                      << "' doc store, update cleanup fence";
    op.mTotal += hold.mRemoved;
  }
  if (--op.mHolders > 0) return;
  // The last holder always takes the operation out of the table, failed or
  // not, so that nobody picks it again and callers see the work end. The
  // fence is written only where this run wrote its start, and only on a
  // connection: otherwise startts stays after endts and the next run reads
  // the store as interrupted.
  if (!op.mCancel && op.mIterator && hold.mLocker->isConnectionValid()) {
    const bool revert = op.mUntouched && !op.mFailed;
    qz::pg::qzPostgreSynchronousBinaryQuery fence(*hold.mLocker);
    if (fence.execSynchronous(revert ? "UPDATE \"DocStore\".\"CleanupFence\" SET startts = endts"
                                     : "UPDATE \"DocStore\".\"CleanupFence\" SET endts = now()"))
      Debug("docstore") << "Run cleanup of '" << op.mProjectId << "' doc store in "
                        << impl::formatDuration(op.mTimer.getElapsedMs(), 1, false) << ", remove "
                        << op.mTotal << " docs";
    else
      Critical() << (revert ? "Fail to revert start fence " : "Fail to write end fence ")
                 << fence.getLastErrorMsg();
  }
  eraseOperation(op);
  mWait.wakeAll();
}

void DocStoreCleaner::eraseOperation(CleanupOp& op) {
  const auto it = mOperations.find(op.mProjectId);
  if (it != mOperations.end() && it->second.get() == &op) mOperations.erase(it);
}

} // namespace kv::proxy
