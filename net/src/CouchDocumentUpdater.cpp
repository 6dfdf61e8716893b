/*
 * Runs a caller's function over the documents of a CouchDB database and writes the changed ones
 * back. applyOnEntireDb reads ids from the _changes feed and queues them. Getter threads fetch the
 * documents, call the function and collect changed documents in a BatchRecord per thread, which
 * goes to the uploader when full. waitForAllUpdate comes after the queueing: it drains the getter,
 * then the uploader, and destroys both, so it does its work once per updater.
 */
#include "CouchSequence.h"
#include "FormatDuration.h"

#include <HttpKit/CouchDocumentUpdater.h>
#include <HttpKit/HttpConnection.h>
#include <HttpKit/HttpJson.h>
#include <JsonKit/Json2Variant.h>
#include <qzSystem/qzCancelFlag.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzVariantListImpl.h>

#include <algorithm>
#include <vector>

namespace qz::couch {

// mDocs points into the record's own mMap, so a copied record would still write to the first one's
// list. Handle records by pointer or reference.
struct MultiThreadedDocumentUpdater::BatchRecord {
  BatchRecord() {
    mMap["docs"] = qzVariant(qzVariant::LIST);
    mDocs = &mMap["docs"].editList();
  }
  qzVariant::qzVariantMapImpl mMap;
  qzVariant::qzVariantListImpl* mDocs;
  void* mThreadValue = nullptr;
};

MultiThreadedDocumentUpdater::MultiThreadedDocumentUpdater(
    const CouchConnectionParameters& server, const std::string& db, tUpdateCallback update,
    tCreateCallback create, tDeleteCallback destroy, void* userData, unsigned int threads,
    unsigned int batchSize)
    : mDbName(db), mServer(server), mUpdate(update), mCreate(create), mDelete(destroy),
      mUserData(userData), mBatchSize(batchSize) {
  // The threads are split between reading and writing: 8 gives 4 and 4, 5 gives 2 and 2, and 0 or
  // 1 still gives one of each.
  const unsigned int half = std::max(threads / 2, 1u);
  mGetter = std::make_unique<MultiThreadedDocumentGetter>(
      server, db, &OnGetDocumentCallback, this, &CreateThreadData, &DeleteThreadData, half,
      batchSize, MultiThreadedDocumentGetter::DC_DocumentWithAttachments);
  mUploader = std::make_unique<MultiThreadedDocumentUploader>(server, db, half);
}

// If waitForAllUpdate ran before, mGetter is null and this call returns at once; otherwise it ends
// the work as cancelled.
MultiThreadedDocumentUpdater::~MultiThreadedDocumentUpdater() {
  const bool cancel = true;
  waitForAllUpdate(&cancel);
}

namespace {
const char* const kFail = "MultiThreadedDocumentUpdater::applyOnEntireDb fail to retrieve ";
}

bool MultiThreadedDocumentUpdater::applyOnEntireDb(const bool* cancel) {
  http::HttpConnection connection(true);
  qzVariant::qzVariantMapImpl reply;
  // The newest sequence is fixed as the end of the scan before it starts. Saving a document gives
  // it a higher sequence, so the updater's own writes don't keep the scan going.
  if (!http::HttpGetJsonMap(connection,
                            mServer.toDocumentUrl(mDbName, "_changes",
                                                  {{"descending", "true"}, {"limit", "1"}}),
                            reply)) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << kFail << "current sequence number (http error)";
    return false;
  }
  // -1 stands for a missing or unreadable last_seq. 0 is valid: the first page size is then 0 and
  // the scan ends with success.
  std::int64_t target = -1;
  const auto last = reply.find("last_seq");
  if (last == reply.end() || !impl::ReadSequence(last->second, target)) target = -1;
  if (target < 0) {
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << kFail << "current sequence number (invalid last_seq)";
    return false;
  }
  std::int64_t since = 0;
  std::vector<std::string> ids;
  for (;;) {
    // A cancelled scan returns true; waitForAllUpdate, given the same flag, returns false for it.
    if (qz::qzCancelFlag::IsRaised(cancel)) return true;
    // With target 25000, a page asks for 10000 changes while since is 10000, and for the last 5000
    // once it is 20000.
    const std::int64_t page = std::min<std::int64_t>(target - since, 10000);
    if (page <= 0) return true;
    reply.clear();
    if (!http::HttpGetJsonMap(connection,
                              mServer.toDocumentUrl(mDbName, "_changes",
                                                    {{"descending", "false"},
                                                     {"since", std::to_string(since)},
                                                     {"limit", std::to_string(page)}}),
                              reply)) {
      qzLogObject(CRITICAL, "", qzLog::editPtr()) << kFail << "doc ids (http error)";
      return false;
    }
    const auto results = reply.find("results");
    if (results == reply.end() || results->second.getType() != qzVariant::LIST ||
        results->second.getList().empty())
      return true;
    const auto& list = results->second.getList();
    ids.clear();
    const std::int64_t before = since;
    for (std::size_t i = 0; i < list.size(); ++i) {
      std::int64_t seq = -1;
      std::string id;
      bool deleted = false;
      if (list[i].getType() == qzVariant::MAP) {
        const auto& change = list[i].getMap();
        const auto s = change.find("seq");
        if (s == change.end() || !impl::ReadSequence(s->second, seq)) seq = -1;
        id = change.getValue("id", std::string()).toString();
        deleted = change.getValue("deleted", false).toBool();
      }
      if (seq <= 0 || id.empty()) {
        qzLogObject(CRITICAL, "", qzLog::editPtr()) << kFail << "doc ids (invalid result)";
        return false;
      }
      // Changes past the target came in after the scan began. Setting since to target makes the
      // next page size 0, which ends the loop.
      if (seq > target) {
        since = target;
        break;
      }
      since = std::max(since, seq);
      if (!deleted) ids.push_back(std::move(id));
    }
    queueDocumentIds(ids);
    // A page that does not move the sequence would be asked for again and
    // again: the feed is read.
    if (since == before) return true;
  }
}

bool MultiThreadedDocumentUpdater::waitForAllUpdate(const bool* cancel) {
  if (!mGetter) return false;
  const bool fetched = mGetter->waitUntilAllJobsAreDone(cancel);
  // The getter goes first: as its workers end, DeleteThreadData sends their partly filled batches,
  // which needs mUploader alive and must come before waitForEnd looks for remaining work.
  mGetter.reset();
  const bool written = mUploader->waitForEnd(cancel);
  mUploader.reset();
  const std::int64_t elapsed = mTimer.getElapsedMs();
  // 5000 documents in 2500 ms give 2000 docs/sec. Under 1 ms the rate is 0, which avoids a
  // division by zero.
  const std::uint64_t rate =
      elapsed < 1 ? 0 : mCount * 1000 / static_cast<std::uint64_t>(elapsed);
  qzLogObject(DEBUG, "couchdb", qzLog::editPtr())
      << "Update " << mCount << " doc(s) of " << mDbName << " in "
      << http::impl::formatDuration(elapsed, 1, false) << " (" << rate << " docs/sec)";
  const bool cancelled = qz::qzCancelFlag::IsRaised(cancel);
  return fetched && written && !cancelled && !mReadFailed.load();
}

// Runs on a getter thread before its first request, so a record belongs to one thread and needs no
// lock.
void MultiThreadedDocumentUpdater::CreateThreadData(MultiThreadedDocumentGetter&, void* userData,
                                                    void*& threadData) {
  auto* self = static_cast<MultiThreadedDocumentUpdater*>(userData);
  auto* record = new BatchRecord;
  if (self->mCreate != nullptr) record->mThreadValue = self->mCreate(self->mUserData);
  threadData = record;
}

// Runs on several getter threads at once, so mUpdate must cope with parallel calls on the same
// mUserData.
void MultiThreadedDocumentUpdater::OnGetDocumentCallback(
    MultiThreadedDocumentGetter&, const std::string& id, qzVariant::qzVariantMapImpl& document,
    const std::string& error, MultiThreadedDocumentGetter::DocumentResult result, void* userData,
    void* threadData) {
  auto* self = static_cast<MultiThreadedDocumentUpdater*>(userData);
  auto* record = static_cast<BatchRecord*>(threadData);
  if (result != MultiThreadedDocumentGetter::DR_Ok || !document.contains("_id") ||
      !document.contains("_rev")) {
    // Written back, a document without "_id" and "_rev" would be created anew.
    qzLogObject(CRITICAL, "", qzLog::editPtr())
        << "MultiThreadedDocumentUpdater fail to read document " << id << " of " << self->mDbName
        << " " << error;
    // The other documents are still processed, but waitForAllUpdate will return false.
    self->mReadFailed = true;
    return;
  }
  if (self->mUpdate == nullptr || record == nullptr) return;
  if (!self->mUpdate(document, self->mUserData, record->mThreadValue)) return;
  record->mDocs->push_back(qzVariant(qzVariant::MAP)).editMap().swap(document);
  // The batch goes out once it is larger than mBatchSize: with 100, the 101st changed document
  // sends all 101.
  if (record->mDocs->size() > self->mBatchSize) {
    self->sendBatch(*record);
    record->mDocs->clear();
  }
}

void MultiThreadedDocumentUpdater::DeleteThreadData(MultiThreadedDocumentGetter&, void* userData,
                                                    void*& threadData) {
  auto* self = static_cast<MultiThreadedDocumentUpdater*>(userData);
  auto* record = static_cast<BatchRecord*>(threadData);
  if (record == nullptr) return;
  // Documents left below the batch size would be lost with the record if they weren't sent here.
  self->sendBatch(*record);
  if (self->mDelete != nullptr) self->mDelete(self, record->mThreadValue);
  delete record;
  threadData = nullptr;
}

// Blocks while the uploader's slot is full, which slows the getter threads to the pace of the
// uploads.
void MultiThreadedDocumentUpdater::sendBatch(BatchRecord& record) {
  std::string text;
  json::Json2Variant::Convert(record.mMap, text, false);
  mUploader->sendBatch(text);
}

} // namespace qz::couch
