/*
 * Removes the losing revisions of conflicting documents, one database request at a time. The
 * solver thread takes a request from mQueue into mCurrent, fetches pages of a conflict view and
 * puts their rows into mPending; worker threads take batches from there, read the revisions, merge
 * them if asked to and post the result to _bulk_docs. mRequestMutex guards the queue, mCurrent and
 * mCurrentFailed, while mWorkMutex guards mPending, mProcessed and the workers' flags. Where both
 * are needed, mRequestMutex is locked first. A request is complete when a page leaves nothing
 * pending, the workers are idle and nothing has failed.
 */
#include <HttpKit/CouchConflictSolver.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <set>

namespace qz::couch {

namespace {
// The cancel flag is read by workers without a lock and handed by address to the HTTP calls.
// Relaxed order is enough for a flag that announces no other data; shared data goes through the
// mutexes.
bool IsSet(const bool& flag) { return __atomic_load_n(&flag, __ATOMIC_RELAXED); }
void Set(bool& flag, bool value) { __atomic_store_n(&flag, value, __ATOMIC_RELAXED); }

qz::Url Below(const qz::Url& base, const std::string& db, const std::string& segment) {
  qz::Url url = base;
  url.editPath().push_back(db);
  url.editPath().push_back(segment);
  return url;
}
} // namespace

ConflictSolver::ResolveConflictRequest::ResolveConflictRequest()
    : couchUrl(qz::Url::CS_LocalHttp) {}

// The sizes are raised to at least 1: with a batch size of 0 a worker would take nothing from
// mPending and never empty it. The solver thread starts last because run() walks mWorkers without
// a lock on the vector, which must therefore be complete by then.
ConflictSolver::ConflictSolver(std::uint64_t threads, std::uint64_t viewPageSize,
                               std::uint64_t batchSize)
    : mViewPageSize(std::max<std::uint64_t>(viewPageSize, 1)),
      mBatchSize(std::max<std::uint64_t>(batchSize, 1)) {
  for (std::uint64_t i = 0; i < std::max<std::uint64_t>(threads, 1); ++i) {
    mWorkers.push_back(std::make_unique<ConflictSolverWorker>(this));
    mWorkers.back()->startThread();
  }
  startThread();
}

// The cancel flag cuts short a view request in progress, so the wait need not last for its whole
// reply. The solver thread must end before mWorkers is cleared, as run() reads it, and the workers
// must go while the solver's mutexes and conditions still exist.
ConflictSolver::~ConflictSolver() {
  mRequestMutex.lock();
  mQueue.clear();
  Set(mCancelCurrent, true);
  mStop = true;
  mRequestCondition.wakeAll();
  mRequestMutex.unlock();
  waitThread(kInfinite);
  mWorkers.clear();
}

// mStop is set under the mutex the worker holds from testing it until it waits, so the wake-up
// cannot fall between the two. A batch in hand is finished first.
ConflictSolver::ConflictSolverWorker::~ConflictSolverWorker() {
  mSolver->mWorkMutex.lock();
  mStop = true;
  mSolver->mWorkCondition.wakeAll();
  mSolver->mWorkMutex.unlock();
  waitThread(kInfinite);
}

// The queue holds one request per database: a newer one replaces one still waiting, while a
// running one goes on and the new one follows it. An empty name is refused because an empty
// mCurrent.dbName means that no request is running.
void ConflictSolver::requestResolveConflicts(const ResolveConflictRequest& request) {
  if (request.dbName.empty()) return;
  mRequestMutex.lock();
  mQueue[request.dbName] = request;
  mRequestCondition.wakeAll();
  mRequestMutex.unlock();
}

void ConflictSolver::waitIdle() {
  for (;;) {
    mRequestMutex.lock();
    const bool idle = mCurrent.dbName.empty();
    mRequestMutex.unlock();
    if (idle) return;
    qzThread::msleep(50);
  }
}

// A queued request is dropped without a call to its statusCallback. A running one is merely
// flagged; run() reports it as not completed once the workers are idle.
void ConflictSolver::cancelRequest(const std::string& db, bool wait) {
  mRequestMutex.lock();
  mQueue.erase(db);
  if (!mCurrent.dbName.empty() && mCurrent.dbName == db) Set(mCancelCurrent, true);
  mRequestCondition.wakeAll();
  mRequestMutex.unlock();
  if (wait) waitIdle();
}

void ConflictSolver::cancelAllRequests(bool wait) {
  mRequestMutex.lock();
  mQueue.clear();
  Set(mCancelCurrent, true);
  mRequestCondition.wakeAll();
  mRequestMutex.unlock();
  if (wait) waitIdle();
}

// Called with mRequestMutex held, which the callback therefore runs under. mCurrent is reset after
// it, and the empty name is what waitIdle() looks for, so a waiting caller returns after the
// callback is done.
void ConflictSolver::finishCurrent(bool completed) {
  if (mCurrent.statusCallback != nullptr) {
    mWorkMutex.lock();
    const std::uint64_t processed = mProcessed;
    mWorkMutex.unlock();
    mCurrent.statusCallback(completed, processed, mCurrent);
  }
  mCurrent = ResolveConflictRequest();
}

void ConflictSolver::run() {
  std::unique_ptr<http::HttpConnection> connection;
  qzTimer failureTimer(false);
  bool previousFull = false;
  // Needs mWorkMutex, under which the workers change mBusy.
  const auto allIdle = [this] {
    return std::none_of(mWorkers.begin(), mWorkers.end(),
                        [](const auto& worker) { return worker->mBusy; });
  };
  mRequestMutex.lock();
  while (!mStop) {
    if (mCurrent.dbName.empty()) {
      if (mQueue.empty()) {
        connection.reset();
        mRequestCondition.wait(&mRequestMutex);
        continue;
      }
      mCurrent = mQueue.begin()->second;
      mQueue.erase(mQueue.begin());
      Set(mCancelCurrent, false);
      mCurrentFailed = false;
      mWorkMutex.lock();
      mProcessed = 0;
      mWorkMutex.unlock();
      previousFull = false;
      failureTimer.clearTime();
    }
    if (IsSet(mCancelCurrent)) {
      mWorkMutex.lock();
      // Drops what no worker has taken yet. Batches in hand must still end before the request
      // does, because the workers copy mCurrent.
      mPending.clear();
      const bool idle = allIdle();
      mWorkMutex.unlock();
      if (idle) finishCurrent(false);
      else mRequestCondition.wait(&mRequestMutex, 50);
      continue;
    }
    mWorkMutex.lock();
    const std::size_t pending = mPending.size();
    const bool idle = allIdle();
    mWorkMutex.unlock();
    // A new page is fetched when all work is done, or early after a full page. With a page size of
    // 1,000, that is once fewer than 500 rows are pending. With a size of 1 the half is 0, so the
    // early case does not occur.
    const bool due = (pending == 0 && idle) || (previousFull && pending < mViewPageSize / 2);
    if (!due) {
      mRequestCondition.wait(&mRequestMutex, 1000);
      continue;
    }

    bool failed = mCurrentFailed;
    const ResolveConflictRequest request = mCurrent;
    mRequestMutex.unlock();
    if (!connection) connection = std::make_unique<http::HttpConnection>(true);
    qz::Url url = request.couchUrl;
    url.editPath().push_back(request.dbName);
    for (const auto& segment : request.viewPath) url.editPath().push_back(segment);
    url.editUrlParameters().emplace_back("include_docs", "false");
    url.editUrlParameters().emplace_back("limit", std::to_string(mViewPageSize));
    // The time runs from the first attempt of an unbroken series of timeouts, and a success clears
    // it. Timeouts are retried until 7200 seconds have passed; another error fails the request at
    // once.
    if (!failureTimer.isTimeSnapped()) failureTimer.snapTime();
    qzVariant::qzVariantMapImpl reply;
    http::HttpHelpers::HttpResult result;
    const bool ok =
        http::HttpGetJsonMap(*connection, url, reply, &result, nullptr, nullptr, &mCancelCurrent);
    mRequestMutex.lock();
    if (mStop) break;
    if (IsSet(mCancelCurrent)) continue;
    if (ok) {
      failureTimer.clearTime();
    } else if (connection->isLastCallTimedOut() && !failureTimer.isElapsedSec(7200)) {
      mRequestCondition.wait(&mRequestMutex, 1000);
      continue;
    } else {
      failed = true;
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << (connection->isLastCallTimedOut()
                  ? "Timeout while fetching conflict view of database " + request.dbName
                  : "Error while fetching conflict view of database " + request.dbName + " " +
                        connection->getLastErrorMsg());
      failureTimer.clearTime();
    }

    mWorkMutex.lock();
    if (ok) {
      const auto rows = reply.find("rows");
      bool malformed = rows == reply.end() || rows->second.getType() != qzVariant::LIST;
      if (!malformed) {
        const auto& list = rows->second.getList();
        for (std::size_t i = 0; i < list.size() && !malformed; ++i) {
          if (list[i].getType() != qzVariant::MAP) {
            malformed = true;
            break;
          }
          const auto& row = list[i].getMap();
          const std::string id = row.getValue("id", std::string()).toString();
          const auto value = row.find("value");
          qzVariant::qzVariantListImpl revisions;
          if (value != row.end())
            revisions = value->second.getType() == qzVariant::LIST ? value->second.getList()
                                                                   : value->second.toList();
          // The first revision is the winner and the rest are the losers, so a row with fewer than
          // two has no conflict to solve and marks the page as malformed.
          if (id.empty() || revisions.size() < 2) {
            malformed = true;
            break;
          }
          // Keyed by document id: a row fetched again while still pending replaces the older one
          // instead of adding work.
          mPending[id] = std::move(revisions);
        }
      }
      if (malformed) {
        failed = true;
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Malformed json while fetching conflict view of database " << request.dbName;
      }
    }
    previousFull = mPending.size() >= mViewPageSize;
    const bool pendingNow = !mPending.empty();
    const bool idleNow = allIdle();
    if (pendingNow) mWorkCondition.wakeAll();
    mWorkMutex.unlock();
    failed = failed || mCurrentFailed;
    if (!pendingNow && idleNow) {
      // A failed page or worker is a failed request, never a completed one.
      finishCurrent(!failed);
    } else if (failed && pendingNow) {
      // The cancel branch above then drops the pending rows, waits for the workers and reports the
      // request as not completed.
      Set(mCancelCurrent, true);
    }
  }
  mRequestMutex.unlock();
}

void ConflictSolver::ConflictSolverWorker::run() {
  ConflictSolver& s = *mSolver;
  std::vector<std::pair<std::string, qzVariant::qzVariantListImpl>> batch;
  batch.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(s.mBatchSize, 100000)));
  std::unique_ptr<http::HttpConnection> connection;
  bool written = false;
  for (;;) {
    s.mWorkMutex.lock();
    if (written) s.mProcessed += batch.size();
    written = false;
    batch.clear();
    mBusy = false;
    if (mStop) {
      s.mWorkMutex.unlock();
      break;
    }
    if (s.mPending.empty()) {
      connection.reset();
      s.mWorkCondition.wait(&s.mWorkMutex);
      s.mWorkMutex.unlock();
      continue;
    }
    while (!s.mPending.empty() && batch.size() < s.mBatchSize) {
      auto first = s.mPending.begin();
      batch.emplace_back(first->first, std::move(first->second));
      s.mPending.erase(first);
    }
    // Set under the same lock that took the batch, so allIdle() cannot see an empty mPending and
    // an idle worker while documents are in hand.
    mBusy = true;
    s.mWorkMutex.unlock();
    // mWorkMutex has been released before this lock, as run() takes the two in the opposite order
    // and could deadlock. mCurrent cannot be replaced meanwhile: run() ends a request when the
    // workers are idle, and this one is busy.
    s.mRequestMutex.lock();
    const ResolveConflictRequest request = s.mCurrent;
    s.mRequestMutex.unlock();
    if (!connection) connection = std::make_unique<http::HttpConnection>(true);
    resolve(batch, request, *connection);
    written = true;
  }
}

void ConflictSolver::ConflictSolverWorker::resolve(
    std::vector<std::pair<std::string, qzVariant::qzVariantListImpl>>& batch,
    const ResolveConflictRequest& request, http::HttpConnection& connection) {
  ConflictSolver& s = *mSolver;
  bool failed = false;
  qzVariant::qzVariantMapImpl body;
  auto& docs = (body["docs"] = qzVariant(qzVariant::LIST)).editList();
  std::string errorText;
  for (auto& [id, revisionList] : batch) {
    if (IsSet(s.mCancelCurrent)) break;
    const qz::Url docUrl = Below(request.couchUrl, request.dbName, id);
    http::HttpHelpers::HttpResult result;
    result.mErrorMessage = &errorText;
    std::string text;
    qzVariant::qzVariantMapImpl document;
    bool ok = http::HttpHelpers::HttpGetJson(connection, docUrl, text, &result, nullptr, nullptr,
                                             &s.mCancelCurrent);
    if (ok && !IsSet(s.mCancelCurrent)) ok = json::ParseJsonMap(text, document);
    if (!ok || IsSet(s.mCancelCurrent)) {
      if (result.mHttpCode == 404) {
        qzLogObject(CRITICAL, "", qzLog::editPtr())
            << "Fail to retrieve document " << id << " " << connection.getLastErrorMsg();
      } else {
        failed = true;
      }
      continue;
    }
    const std::string docId = document.getValue("_id", std::string()).toString();
    const std::string docRev = document.getValue("_rev", std::string()).toString();
    if (docId.empty() || docRev.empty()) {
      qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Invalid document " << id;
      failed = true;
      continue;
    }
    // The document has changed since the view was read, so its revision list is out of date. It is
    // left alone and counts as no failure.
    if (revisionList.empty() || docRev != revisionList[0].toString()) continue;

    std::list<qzVariant::qzVariantMapImpl> revisions;
    revisions.push_back(document);
    std::vector<qzVariant> entries;
    bool unread = false;
    std::set<std::string> listed{docRev};
    for (std::size_t i = 1; i < revisionList.size(); ++i) {
      const std::string rev = revisionList[i].toString();
      // The winner, or a revision listed twice, in the losers: deleting it
      // would delete the document in place of a losing branch.
      if (!listed.insert(rev).second) continue;
      qzVariant::qzVariantMapImpl deletion;
      deletion["_id"] = id;
      deletion["_rev"] = rev;
      deletion["_deleted"] = true;
      // Kept apart from docs until the whole document is read, so that skipping it below posts
      // none of its deletions.
      entries.emplace_back(std::move(deletion));
      qz::Url revUrl = docUrl;
      revUrl.editUrlParameters().emplace_back("rev", rev);
      qzVariant::qzVariantMapImpl loser;
      http::HttpHelpers::HttpResult loserResult;
      if (http::HttpGetJsonMap(connection, revUrl, loser, &loserResult, nullptr, nullptr,
                               &s.mCancelCurrent)) {
        if (loser.getValue("_id", std::string()).toString().empty() ||
            loser.getValue("_rev", std::string()).toString().empty()) {
          qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Invalid document " << id << " " << rev;
          failed = true;
          unread = true;
        }
      } else if (loserResult.mHttpCode == 404) {
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to retrieve document " << id << " "
                                                    << rev << " " << connection.getLastErrorMsg();
      } else {
        failed = true;
        unread = true;
      }
      revisions.push_back(std::move(loser));
    }
    // A merge must see every losing revision: deleting one it never read
    // would lose its content, so the document waits for a later pass.
    if (unread && request.mergeCallback != nullptr) continue;
    qzVariant::qzVariantMapImpl merged;
    // The list starts with the winner, followed by the losers. Workers call this on their own
    // threads, so calls may overlap when there are several. Without a callback, or when it returns
    // false, the winner's content is kept.
    if (request.mergeCallback == nullptr || !request.mergeCallback(revisions, merged, request))
      merged = document;
    // Set after the merge so that the callback cannot redirect the write: the result extends the
    // winning branch. Revisions 3-a, 2-b and 2-c give two deletions and one update of 3-a.
    merged["_id"] = docId;
    merged["_rev"] = revisionList[0].toString();
    for (auto& entry : entries) docs.push_back(std::move(entry));
    docs.push_back(qzVariant(std::move(merged)));
  }

  std::string reply;
  http::HttpHelpers::HttpResult result;
  result.mBody = &reply;
  if (!http::HttpPostJsonMap(connection, Below(request.couchUrl, request.dbName, "_bulk_docs"),
                             body, 201, &result)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "Fail to remove conflicts of document " << connection.getLastErrorMsg();
    failed = true;
  } else {
    qzVariant::qzVariantListImpl items;
    if (!json::ParseJsonList(reply, items)) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "Invalid _bulk_doc result " << connection.getLastErrorMsg();
      failed = true;
    } else {
      // The server answers for each posted entry. A conflict means the revision was changed in the
      // meantime, which is not counted as a failure; other errors fail the request.
      for (std::size_t i = 0; i < items.size(); ++i) {
        const qzVariant::qzVariantMapImpl item = items[i].toMap();
        if (item.getValue("ok", false).toBool()) continue;
        if (item.getValue("error", std::string()).toString() != "conflict") {
          qzLogObject(CRITICAL, "", qzLog::editPtr())
              << "Error while uploading document " << reply;
          failed = true;
          break;
        }
      }
    }
  }
  if (failed) {
    // mWorkMutex is not held here, which keeps to the lock order. run() reads the flag after its
    // next page and ends the request as not completed.
    s.mRequestMutex.lock();
    s.mCurrentFailed = true;
    s.mRequestMutex.unlock();
  }
}

} // namespace qz::couch
