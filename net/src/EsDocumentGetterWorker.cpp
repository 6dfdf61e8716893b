/*
 * Runs the loop of one worker: take a batch of ids from the getter's queue under its mutex, ask
 * for them with a single search request, and report each id through the document callback. Found
 * ids are reported while the reply is parsed and leave the batch; what is left is reported
 * afterwards as missing or failed. The getter's counters are brought up to date at the start of
 * the next turn, once the callbacks have returned.
 */
#include "GetterOps.h"

#include <HttpKit/EsDocumentGetter.h>
#include <HttpKit/EsDocumentGetterWorker.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <algorithm>

namespace qz::elasticsearch {

MultiThreadedDocumentGetterWorker::~MultiThreadedDocumentGetterWorker() = default;

namespace {

using tBatch = std::map<std::string, std::string>;

/// Hands each asked-for hit of one reply to the document callback and takes
/// it out of the batch; the ids left are the missing ones.
class WorkerResultParser : public SearchResultParserInterface {
public:
  // Holds references to the batch and the getter, so a parser must not outlive the turn of the
  // loop that made it.
  WorkerResultParser(MultiThreadedDocumentGetter& getter, tBatch& batch,
                     MultiThreadedDocumentGetter::tDocumentCallback callback, void* userData,
                     void* threadData)
      : mGetter(getter), mBatch(batch), mCallback(callback), mUserData(userData),
        mThreadData(threadData) {}

protected:
  void onHit(const std::string& id, const std::string& source, const std::string&,
             const std::string&, const std::string&) override {
    const auto found = mBatch.find(id);
    // Skips an id that was not asked for, and also a second hit for the same id, since the first
    // one took it out of the batch.
    if (found == mBatch.end()) return;
    mBatch.erase(found);
    mCallback(mGetter, id, source, std::string(), MultiThreadedDocumentGetter::DR_Ok, mUserData,
              mThreadData);
  }

private:
  MultiThreadedDocumentGetter& mGetter;
  tBatch& mBatch;
  MultiThreadedDocumentGetter::tDocumentCallback mCallback;
  void* mUserData;
  void* mThreadData;
};

/// {"_source"?, "size", "query":{"bool":{"should":[one clause per type]}}}
std::string SearchBody(const tBatch& batch, const qzVariant& sourceFilter) {
  qzVariant::qzVariantMapImpl body;
  if (sourceFilter.getType() != qzVariant::UNKNOWN) body["_source"] = sourceFilter;
  // Elasticsearch returns ten hits by default; without an explicit size a larger batch would have
  // the rest of its ids taken for missing.
  body["size"] = static_cast<std::int64_t>(batch.size());
  std::map<std::string, qzVariant::qzVariantListImpl> idsByType;
  // Groups the ids by type: {a:t1, b:t1, c:""} gives two clauses, one for c without a type filter
  // and one for a and b restricted to t1.
  for (const auto& [id, type] : batch) idsByType[type].push_back(id);
  qzVariant::qzVariantListImpl should;
  for (auto& [type, ids] : idsByType) {
    qzVariant::qzVariantMapImpl clause;
    if (!type.empty()) clause.editValuePath("bool/filter/term/type", qzVariant(), '/') = type;
    clause.editValuePath("bool/must/terms/id", qzVariant(), '/') = ids;
    should.push_back(clause);
  }
  body.editValuePath("query/bool/should", qzVariant(), '/') = should;
  std::string text;
  json::Json2Variant::Convert(body, text, false);
  return text;
}

} // namespace

void MultiThreadedDocumentGetterWorker::run() {
  MultiThreadedDocumentGetter& g = *mGetter;
  http::HttpConnection connection(true);
  auto& parameters = connection.editConnectionParameters();
  parameters.mConnectTimeoutSec = 30;
  parameters.mLowSpeedLimit = 10;
  parameters.mLowSpeedTimeSec = 1200;
  void* threadData = nullptr;
  tBatch batch;
  std::size_t taken = 0;
  std::string reply;
  for (;;) {
    g.mMutex->lock();
    // Accounts for the previous turn. Doing it here, after its callbacks, means that whoever sees
    // mDoneCount reach mQueuedCount can rely on the callbacks of the counted ids having returned.
    g.mReceivedBytes += reply.size();
    if (taken != 0) {
      g.mDoneCount += taken;
      if (g.mDoneCount == g.mQueuedCount) g.mCondition->wakeAll();
    }
    batch.clear();
    taken = 0;
    reply.clear();
    // A wake-up may find the queue empty again because another worker was faster; the batch then
    // stays empty and the loop comes back to wait.
    if (!mStop && g.mPending.empty()) g.mCondition->wait(g.mMutex.get());
    if (!mStop && !g.mPending.empty()) {
      // At most an even share of what is outstanding, so the last ids spread
      // over every worker. Ids are queued only once every worker exists, so
      // the worker list is complete here even after a spurious wake-up.
      const std::uint64_t outstanding = g.mQueuedCount - g.mDoneCount;
      // With a batch size of 100, 40 outstanding ids and 8 workers the share is 5; with 3
      // outstanding the division gives 0, which is raised to 1 so that the queue still drains.
      const std::uint64_t share = std::max<std::uint64_t>(
          std::min<std::uint64_t>(g.mBatchSize, outstanding / g.mWorkers.size()), 1);
      while (!g.mPending.empty() && batch.size() < share) {
        // Moves the map node itself from the queue into the batch, without copying the strings.
        batch.insert(g.mPending.extract(g.mPending.begin()));
      }
    }
    taken = batch.size();
    // Copied under the lock, so that one batch works with a matching callback and user data even
    // if they are changed meanwhile.
    const qzVariant filter = g.mSourceFilter;
    const auto callback = g.mCallback;
    void* const userData = g.mUserData;
    const bool stop = mStop;
    g.mMutex->unlock();
    if (stop) break;
    // Ids taken while no callback is set are not requested, yet the next turn counts them as done,
    // so a waiter is not held up by them.
    if (batch.empty() || callback == nullptr) continue;
    // Created on first need in the worker's own thread and kept for later batches; the callback
    // fills threadData by reference.
    if (g.mCreateThreadData != nullptr && threadData == nullptr)
      g.mCreateThreadData(g, userData, threadData);

    const std::string body = SearchBody(batch, filter);
    http::HttpHelpers::HttpResult result;
    result.mBody = &reply;
    const bool ok = http::HttpHelpers::HttpPostJson(connection, g.mServer->toUrl("_search", {}),
                                                    body.data(), body.size(), 200, &result);
    std::string error = connection.getLastErrorMsg();
    auto outcome = MultiThreadedDocumentGetter::DR_RequestError;
    if (ok) {
      outcome = MultiThreadedDocumentGetter::DR_Missing;
      error = "missing";
      WorkerResultParser parser(g, batch, callback, userData, threadData);
      std::string report;
      if (!parser.addData(reply.data(), reply.size())) {
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to parse es search result";
        qzLogObject(DEBUG, "esresultparser", qzLog::editPtr()) << "content to parse" << reply;
        // A reply carrying an error is a failed request for every id of it,
        // not a set of missing documents.
        outcome = MultiThreadedDocumentGetter::DR_RequestError;
        error = parser.getErrorMessage();
      } else if (!parser.finish(&report)) {
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Fail to finalize es search result parser";
        qzLogObject(DEBUG, "esresultparser", qzLog::editPtr())
            << report << " content to parse" << reply;
      }
    } else {
      reply.clear(); // only successful replies are counted
    }
    for (const auto& entry : batch) {
      // Read atomically because the mutex is not held here. On a stop the remaining ids go
      // unreported, but they are still counted before the loop ends.
      if (__atomic_load_n(&mStop, __ATOMIC_RELAXED)) break;
      callback(g, entry.first, std::string(), error, outcome, userData, threadData);
    }
  }
  if (g.mDeleteThreadData != nullptr && threadData != nullptr)
    g.mDeleteThreadData(g, g.mUserData, threadData);
}

} // namespace qz::elasticsearch
