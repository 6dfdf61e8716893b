#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzVariantMapImpl.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace qz::http::impl {
struct GetterOps;
}

namespace qz::couch {

class MultiThreadedDocumentGetterWorker;

/// Fetches documents by id with worker threads, one "_all_docs" POST of up to
/// batch-size keys per request, and hands each to the document callback on
/// the worker's thread. The connection parameters must outlive the getter.
class HTTPKIT_EXPORT MultiThreadedDocumentGetter {
public:
  enum DocumentResult : std::int32_t { DR_Ok = 0, DR_RequestError = 1, DR_DocumentError = 2 };
  enum DocContent : std::int32_t {
    DC_IdAndRevision = 0,
    DC_Document = 1,
    DC_DocumentWithAttachments = 2
  };

  /// The callback may take the document's content.
  using tDocumentCallback = void (*)(MultiThreadedDocumentGetter& getter, const std::string& id,
                                     qz::qzVariant::qzVariantMapImpl& document,
                                     const std::string& error, DocumentResult result,
                                     void* userData, void* threadData);
  /// Every worker has its own slot, null at the start.
  using tThreadDataCallback = void (*)(MultiThreadedDocumentGetter& getter, void* userData,
                                       void*& threadData);

  /// Starts max(threads, 1) workers. Both thread-data callbacks or none.
  MultiThreadedDocumentGetter(const CouchConnectionParameters& server, const std::string& db,
                              tDocumentCallback callback, void* userData,
                              tThreadDataCallback createThreadData,
                              tThreadDataCallback deleteThreadData, unsigned int threads,
                              unsigned int batchSize, DocContent content);
  /// Stops and joins the workers; call waitUntilAllJobsAreDone first.
  ~MultiThreadedDocumentGetter();
  MultiThreadedDocumentGetter(const MultiThreadedDocumentGetter&) = delete;
  MultiThreadedDocumentGetter& operator=(const MultiThreadedDocumentGetter&) = delete;

  /// Ids already pending are neither added nor counted; nothing once cancelled.
  template <class Range> void addDocumentIds(const Range& ids) {
    mMutex->lock();
    addDocumentIdsLocked(ids);
    mMutex->unlock();
  }

  /// Only while idle; false leaves the callback as it is.
  bool setCallback(tDocumentCallback callback, void* userData);
  void setIncludeDocContent(DocContent content) { mContent = content; }
  DocContent getIncludeDocContent() const { return mContent; }
  /// Drops the pending ids; batches already taken are still fetched.
  void cancel();
  /// Until every queued id is done; a set cancel flag cancels. False once
  /// cancelled.
  bool waitUntilAllJobsAreDone(const bool* cancel);

private:
  friend class MultiThreadedDocumentGetterWorker;
  friend struct qz::http::impl::GetterOps;
  friend class MultiThreadedDocumentUpdater;

  template <class Range> void addDocumentIdsLocked(const Range& ids) {
    if (mCancelled) return;
    for (const auto& id : ids)
      if (mPending.insert(std::string(id)).second) ++mQueuedCount;
    mCondition->wakeAll();
  }
  void cancelLocked();

  std::set<std::string> mPending;
  std::vector<std::unique_ptr<MultiThreadedDocumentGetterWorker>> mWorkers;
  std::string mDbName;
  const CouchConnectionParameters* mServer;
  std::unique_ptr<qz::qzWaitCondition> mCondition;
  std::unique_ptr<qz::qzMutex> mMutex;
  tDocumentCallback mCallback;
  void* mUserData;
  tThreadDataCallback mCreateThreadData;
  tThreadDataCallback mDeleteThreadData;
  std::uint64_t mDoneCount = 0;
  std::uint64_t mQueuedCount = 0;
  std::uint32_t mBatchSize;
  bool mCancelled = false;
  DocContent mContent;
};

} // namespace qz::couch
