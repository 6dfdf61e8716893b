/*
 * Reads CouchDB documents in batches through _all_docs and writes them in batches through
 * _bulk_docs, with worker threads on both sides. The getter keeps a queue of ids with queued and
 * done counters; the uploader has room for one waiting body, so sendBatch blocks until a worker
 * has taken the one before. In both, a mutex guards the shared state and is released during HTTP
 * requests. Getter results go to a callback on the worker's thread, while upload failures are kept
 * in mError and mRejected for waitForEnd to report.
 */
#include "GetterOps.h"

#include <HttpKit/CouchDocumentTransfer.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/JsonStreamer.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>

#include <algorithm>

namespace qz::couch {

namespace {
// A null flag means no cancellation. The load is atomic because another thread may raise the flag
// meanwhile.
bool IsSet(const bool* flag) { return flag != nullptr && __atomic_load_n(flag, __ATOMIC_RELAXED); }
} // namespace

// -- Getter ----------------------------------------------------------------

MultiThreadedDocumentGetter::MultiThreadedDocumentGetter(
    const CouchConnectionParameters& server, const std::string& db, tDocumentCallback callback,
    void* userData, tThreadDataCallback createThreadData, tThreadDataCallback deleteThreadData,
    unsigned int threads, unsigned int batchSize, DocContent content)
    : mDbName(db), mServer(&server), mCondition(std::make_unique<qzWaitCondition>()),
      mMutex(std::make_unique<qzMutex>()), mCallback(callback), mUserData(userData),
      mCreateThreadData(createThreadData), mDeleteThreadData(deleteThreadData),
      mBatchSize(std::max(batchSize, 1u)), mContent(content) {
  // The threads start in the constructor body, after the initializer list has set the mutex,
  // condition and callbacks they use.
  http::impl::GetterOps::Start<MultiThreadedDocumentGetterWorker>(*this, threads);
}

MultiThreadedDocumentGetter::~MultiThreadedDocumentGetter() { http::impl::GetterOps::Stop(*this); }

bool MultiThreadedDocumentGetter::setCallback(tDocumentCallback callback, void* userData) {
  return http::impl::GetterOps::SetCallback(*this, callback, userData);
}

// Needs mMutex held. Ids already taken by a worker stay counted and still finish: 100 queued with
// 60 pending leaves 40.
void MultiThreadedDocumentGetter::cancelLocked() {
  mQueuedCount -= mPending.size();
  mCancelled = true;
  mPending.clear();
  mCondition->wakeAll();
}

void MultiThreadedDocumentGetter::cancel() {
  mMutex->lock();
  cancelLocked();
  mMutex->unlock();
}

bool MultiThreadedDocumentGetter::waitUntilAllJobsAreDone(const bool* cancel) {
  return http::impl::GetterOps::Wait(*this, cancel, [] {});
}

MultiThreadedDocumentGetterWorker::~MultiThreadedDocumentGetterWorker() = default;

namespace {

std::string KeysBody(const std::vector<std::string>& ids) {
  std::string body;
  qzIoDeviceByteContainer<std::string> device(body);
  json::JsonStreamer writer(&device, false);
  writer.begin(json::LEVEL_OBJECT);
  writer.arrayBegin("keys");
  for (const auto& id : ids) writer.arrayString(id);
  writer.arrayEnd();
  writer.end();
  return body;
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
  std::vector<std::string> ids;
  std::string reply;
  for (;;) {
    g.mMutex->lock();
    // A batch is counted here, after its callbacks, so a waiter that sees equal counts knows they
    // have returned.
    if (!ids.empty()) {
      g.mDoneCount += ids.size();
      if (g.mDoneCount == g.mQueuedCount) g.mCondition->wakeAll();
    }
    ids.clear();
    reply.clear();
    // cancel wakes the workers too, with no ids to take; the round then ends at the continue below
    // and waits again.
    if (!mStop && g.mPending.empty()) g.mCondition->wait(g.mMutex.get());
    if (!mStop) {
      // With a batch size of 100, a lone worker takes 250 pending ids as 100, 100 and 50.
      while (!g.mPending.empty() && ids.size() < g.mBatchSize) {
        ids.push_back(*g.mPending.begin());
        g.mPending.erase(g.mPending.begin());
      }
    }
    const auto content = g.mContent;
    const auto callback = g.mCallback;
    void* const userData = g.mUserData;
    const bool stop = mStop;
    g.mMutex->unlock();
    if (stop) break;
    if (ids.empty() || callback == nullptr) continue;
    // Created on the worker's thread and only once there is work, so an idle worker has no thread
    // data.
    if (g.mCreateThreadData != nullptr && threadData == nullptr)
      g.mCreateThreadData(g, userData, threadData);

    qz::Url::tParameters query;
    if (content != MultiThreadedDocumentGetter::DC_IdAndRevision)
      query.emplace_back("include_docs", "true");
    if (content == MultiThreadedDocumentGetter::DC_DocumentWithAttachments)
      query.emplace_back("attachments", "true");
    const std::string body = KeysBody(ids);
    http::HttpHelpers::HttpResult result;
    result.mBody = &reply;
    const bool ok = http::HttpHelpers::HttpPostJson(
        connection, g.mServer->toDocumentUrl(g.mDbName, "_all_docs", query), body.data(),
        body.size(), 200, &result);
    qzVariant::qzVariantMapImpl map;
    // The order matters: the rows entry is read only after contains has found it. An empty reply
    // parses but has no rows, so it is reported as an error.
    const bool readable = ok && json::ParseJsonMap(reply, map) && map.contains("rows") &&
                          map["rows"].getType() == qzVariant::LIST;
    if (!readable) {
      // Ids of a failed or unreadable reply are reported, never silently done.
      const std::string error =
          ok ? "Invalid _all_docs reply" : connection.getLastErrorMsg();
      qzVariant::qzVariantMapImpl empty;
      for (const auto& id : ids) {
        // mStop is read without the mutex here, hence the atomic load. A stop skips the remaining
        // error callbacks.
        if (__atomic_load_n(&mStop, __ATOMIC_RELAXED)) break;
        empty.clear();
        callback(g, id, empty, error, MultiThreadedDocumentGetter::DR_RequestError, userData,
                 threadData);
      }
      continue;
    }
    auto& rows = map["rows"].editList();
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].getType() != qzVariant::MAP) continue;
      auto& row = rows[i].editMap();
      const std::string id = row.getValue("key", std::string()).toString();
      qzVariant::qzVariantMapImpl document;
      const auto error = row.find("error");
      if (error != row.end()) {
        callback(g, id, document, error->second.toString(),
                 MultiThreadedDocumentGetter::DR_DocumentError, userData, threadData);
        continue;
      }
      if (content != MultiThreadedDocumentGetter::DC_IdAndRevision) {
        // A row without a doc map still reports DR_Ok, with an empty document, so callbacks must
        // check for _id themselves.
        const auto doc = row.find("doc");
        if (doc != row.end() && doc->second.getType() == qzVariant::MAP)
          document.swap(doc->second.editMap());
      } else {
        document["_id"] = id;
        const auto value = row.find("value");
        document["_rev"] = value != row.end() && value->second.getType() == qzVariant::MAP
                               ? qzVariant(value->second.getMap().getValue("rev", qzVariant())
                                               .toString())
                               : qzVariant();
      }
      callback(g, id, document, std::string(), MultiThreadedDocumentGetter::DR_Ok, userData,
               threadData);
    }
  }
  if (g.mDeleteThreadData != nullptr && threadData != nullptr)
    g.mDeleteThreadData(g, g.mUserData, threadData);
}

// -- Uploader --------------------------------------------------------------

MultiThreadedDocumentUploader::MultiThreadedDocumentUploader(
    const CouchConnectionParameters& server, const std::string& db, unsigned int threads)
    : mDbName(db), mServer(&server), mWorkCondition(std::make_unique<qzWaitCondition>()),
      mSpaceCondition(std::make_unique<qzWaitCondition>()), mMutex(std::make_unique<qzMutex>()) {
  for (unsigned int i = 0; i < std::max(threads, 1u); ++i) {
    mWorkers.push_back(std::make_unique<MultiThreadedDocumentUploaderWorker>(this));
    mWorkers.back()->startThread();
  }
}

// Workers stop one by one. mStop is set under the mutex, so a worker can't miss it between its
// check and its wait, and wakeAll is needed because wakeOne might wake a different worker. A body
// still waiting may be dropped, so call waitForEnd first.
MultiThreadedDocumentUploader::~MultiThreadedDocumentUploader() {
  for (auto& worker : mWorkers) {
    mMutex->lock();
    worker->mStop = true;
    mWorkCondition->wakeAll();
    mMutex->unlock();
    worker->waitThread(qzThread::kInfinite);
    worker.reset();
  }
}

// On success body comes back empty, its text swapped into the slot. Once a request has failed,
// this returns false and leaves body as it was. body must not be empty, since an empty
// mPendingBody means a free slot.
bool MultiThreadedDocumentUploader::sendBatch(std::string& body) {
  mMutex->lock();
  while (!mPendingBody.empty() && !mError) mSpaceCondition->wait(mMutex.get());
  const bool ok = !mError;
  if (ok) {
    mPendingBody.swap(body);
    body.clear();
    mWorkCondition->wakeOne();
  }
  mMutex->unlock();
  return ok;
}

// Ends when the slot is empty and no worker is busy. Cancelling drops the waiting body, but a
// request under way is waited for, and cancelling alone doesn't make the result false.
bool MultiThreadedDocumentUploader::waitForEnd(const bool* cancel) {
  mMutex->lock();
  for (;;) {
    if (IsSet(cancel)) mPendingBody.clear();
    const bool busy = std::any_of(mWorkers.begin(), mWorkers.end(),
                                  [](const auto& worker) { return worker->mBusy; });
    if (mPendingBody.empty() && !busy) break;
    // The time limit makes the loop look at cancel again, since raising the flag wakes nobody.
    mSpaceCondition->wait(mMutex.get(), 250);
  }
  const bool ok = !mError && !mRejected;
  mMutex->unlock();
  return ok;
}

MultiThreadedDocumentUploaderWorker::~MultiThreadedDocumentUploaderWorker() = default;

namespace {

/// A 201 reply still lists the documents it refused (conflict, forbidden):
/// each is logged. True when none was refused.
bool CheckBulkReply(const std::string& reply) {
  qzVariant::qzVariantListImpl items;
  // A reply that can't be parsed counts as a refusal, as nothing shows that the documents were
  // stored.
  if (!json::ParseJsonList(reply, items)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr()) << "Invalid _bulk_docs reply " << reply;
    return false;
  }
  bool ok = true;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i].getType() != qzVariant::MAP) continue;
    const auto& item = items[i].getMap();
    if (!item.contains("error")) continue;
    ok = false;
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "_bulk_docs rejected document " << item.getValue("id", qzVariant()).toString()
        << " : " << item.getValue("error", qzVariant()).toString() << " "
        << item.getValue("reason", qzVariant()).toString();
  }
  return ok;
}

} // namespace

void MultiThreadedDocumentUploaderWorker::run() {
  MultiThreadedDocumentUploader& u = *mUploader;
  http::HttpConnection connection(true);
  auto& parameters = connection.editConnectionParameters();
  parameters.mConnectTimeoutSec = 30;
  parameters.mLowSpeedLimit = 0;
  parameters.mLowSpeedTimeSec = 0;
  std::string body;
  std::string reply;
  for (;;) {
    u.mMutex->lock();
    mBusy = false;
    if (u.mPendingBody.empty() && !mStop) u.mWorkCondition->wait(u.mMutex.get());
    bool taken = false;
    if (!u.mPendingBody.empty() && !mStop) {
      // Emptying the slot and setting mBusy happen under one lock, so waitForEnd can't find an
      // empty slot and no busy worker while this body is still unsent.
      body.swap(u.mPendingBody);
      u.mPendingBody.clear();
      mBusy = true;
      taken = true;
      u.mSpaceCondition->wakeAll();
    }
    const bool stop = mStop;
    u.mMutex->unlock();
    if (stop) break;
    if (!taken) continue;
    http::HttpHelpers::HttpResult result;
    result.mBody = &reply;
    const bool ok = http::HttpHelpers::HttpPostJson(
        connection, u.mServer->toDocumentUrl(u.mDbName, "_bulk_docs", {}), body.data(),
        body.size(), 201, &result);
    if (!ok) {
      qzLogObject(CRITICAL, "", qzLog::editPtr())
          << "_bulk_docs error " << connection.getLastErrorMsg();
    }
    const bool accepted = ok && CheckBulkReply(reply);
    body.clear();
    reply.clear();
    u.mMutex->lock();
    mBusy = false;
    // A failed request sets both flags, and mError makes sendBatch turn down further bodies.
    // Refused documents set only mRejected, so later batches still go out and waitForEnd reports
    // the refusal.
    if (!ok) u.mError = true;
    if (!accepted) u.mRejected = true;
    // Wakes waitForEnd and also senders blocked in sendBatch, which must see a new mError.
    u.mSpaceCondition->wakeAll();
    u.mMutex->unlock();
  }
}

} // namespace qz::couch
