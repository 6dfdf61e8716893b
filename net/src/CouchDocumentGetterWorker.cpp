/*
 * Runs a getter worker: it takes a batch of ids from the shared queue, asks CouchDB for them with
 * one POST to _all_docs and calls the document callback on its own thread. The mutex is held for
 * the queue and counters but released during the request and the callbacks. A batch counts as done
 * at the top of the next round. Per-thread data is created before the first request and deleted
 * when the loop ends.
 */
#include "GetterOps.h"

#include <HttpKit/CouchDocumentGetter.h>
#include <HttpKit/CouchDocumentGetterWorker.h>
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

MultiThreadedDocumentGetterWorker::~MultiThreadedDocumentGetterWorker() = default;

namespace {

// Ids a and b give {"keys":["a","b"]}, the body that _all_docs takes for a lookup by key.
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
    // ids still holds the batch of the round before. With 50 ids queued and 40 done, a batch of 10
    // makes the counts equal and wakes the waiters.
    if (!ids.empty()) {
      g.mDoneCount += ids.size();
      if (g.mDoneCount == g.mQueuedCount) g.mCondition->wakeAll();
    }
    ids.clear();
    reply.clear();
    // One wait without a loop is enough: a wake-up that finds no ids reaches the continue below
    // and comes back here.
    if (!mStop && g.mPending.empty()) g.mCondition->wait(g.mMutex.get());
    if (!mStop) {
      while (!g.mPending.empty() && ids.size() < g.mBatchSize) {
        ids.push_back(*g.mPending.begin());
        g.mPending.erase(g.mPending.begin());
      }
    }
    // Copied under the lock, so the whole batch uses one callback and user data even if
    // setCallback is called meanwhile.
    const auto content = g.mContent;
    const auto callback = g.mCallback;
    void* const userData = g.mUserData;
    const bool stop = mStop;
    g.mMutex->unlock();
    if (stop) break;
    // Without a callback the ids taken are dropped, yet they count as done on the next round.
    if (ids.empty() || callback == nullptr) continue;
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
    const bool readable = ok && json::ParseJsonMap(reply, map) && map.contains("rows") &&
                          map["rows"].getType() == qzVariant::LIST;
    if (!readable) {
      // Ids of a failed or unreadable reply are reported, never silently done.
      const std::string error =
          ok ? "Invalid _all_docs reply" : connection.getLastErrorMsg();
      qzVariant::qzVariantMapImpl empty;
      for (const auto& id : ids) {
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
      // CouchDB marks an unknown id with an error field in its row, so one missing document
      // doesn't fail its batch.
      if (error != row.end()) {
        callback(g, id, document, error->second.toString(),
                 MultiThreadedDocumentGetter::DR_DocumentError, userData, threadData);
        continue;
      }
      if (content != MultiThreadedDocumentGetter::DC_IdAndRevision) {
        const auto doc = row.find("doc");
        // CouchDB sends a null doc for a deleted document; the callback then gets DR_Ok with an
        // empty map.
        if (doc != row.end() && doc->second.getType() == qzVariant::MAP)
          document.swap(doc->second.editMap());
      } else {
        // Without include_docs the row has no document body, so _id and _rev are built from its
        // key and value.rev.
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

} // namespace qz::couch
