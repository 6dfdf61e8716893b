/*
 * Runs one worker's loop: wait for a body in the uploader's slot, take it, post it to _bulk_docs
 * without holding the lock, then record the outcome. Each worker keeps its own connection for its
 * whole life, while the slot, the conditions and the error flags belong to the uploader.
 */
#include <HttpKit/CouchDocumentUploader.h>
#include <HttpKit/CouchDocumentUploaderWorker.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpHelpers.h>
#include <HttpKit/HttpJson.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>

namespace qz::couch {

MultiThreadedDocumentUploaderWorker::~MultiThreadedDocumentUploaderWorker() = default;

namespace {

/// A 201 reply still lists the documents it refused (conflict, forbidden):
/// each is logged. True when none was refused.
bool CheckBulkReply(const std::string& reply) {
  qzVariant::qzVariantListImpl items;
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
    // A wake that finds the slot already emptied by another worker leaves taken false, and the
    // outer loop comes back here to wait again.
    if (u.mPendingBody.empty() && !mStop) u.mWorkCondition->wait(u.mMutex.get());
    bool taken = false;
    if (!u.mPendingBody.empty() && !mStop) {
      body.swap(u.mPendingBody);
      u.mPendingBody.clear();
      mBusy = true;
      taken = true;
      u.mSpaceCondition->wakeAll();
    }
    // Copied because mStop is shared and the test comes after the unlock.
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
    // A failed post sets both flags, so sendBatch refuses further batches. A 201 reply that lists
    // one conflict sets mRejected alone: later batches still go out, but waitForEnd returns false.
    if (!ok) u.mError = true;
    if (!accepted) u.mRejected = true;
    u.mSpaceCondition->wakeAll();
    u.mMutex->unlock();
  }
}

} // namespace qz::couch
