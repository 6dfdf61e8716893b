#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/EsConnectionParameters.h>
#include <HttpKit/EsSearchResultParser.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzWaitCondition.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qz::http::impl {
struct GetterOps;
}

namespace qz::elasticsearch {

class MultiThreadedDocumentGetterWorker;

/// Fetches documents of an index by their member "id" and their "type" with
/// worker threads, one "_search" request per batch, and hands each "_source"
/// (JSON text) to the document callback on the worker's thread. The
/// connection parameters must outlive the getter.
class HTTPKIT_EXPORT MultiThreadedDocumentGetter {
public:
  enum DocumentResult : std::int32_t { DR_Ok = 0, DR_RequestError = 1, DR_Missing = 2 };

  using tDocumentCallback = void (*)(MultiThreadedDocumentGetter& getter, const std::string& id,
                                     const std::string& document, const std::string& error,
                                     DocumentResult result, void* userData, void* threadData);
  /// Every worker has its own slot, null at the start.
  using tThreadDataCallback = void (*)(MultiThreadedDocumentGetter& getter, void* userData,
                                       void*& threadData);

  /// Starts max(threads, 1) workers. Both thread-data callbacks or none. A
  /// source filter that is not empty is sent as "_source".
  MultiThreadedDocumentGetter(const ESConnectionParameters& server, tDocumentCallback callback,
                              void* userData, tThreadDataCallback createThreadData,
                              tThreadDataCallback deleteThreadData, unsigned int threads,
                              unsigned int batchSize, const qz::qzVariant& sourceFilter);
  /// Stops and joins the workers; call waitUntilAllJobsAreDone first.
  ~MultiThreadedDocumentGetter();
  MultiThreadedDocumentGetter(const MultiThreadedDocumentGetter&) = delete;
  MultiThreadedDocumentGetter& operator=(const MultiThreadedDocumentGetter&) = delete;

  /// Pairs of id and type; ids already pending are neither added nor counted;
  /// nothing once cancelled.
  template <class Range> void addDocumentIds(const Range& idsAndTypes) {
    mMutex->lock();
    if (!mCancelled) {
      for (const auto& [id, type] : idsAndTypes)
        if (mPending.emplace(std::string(id), std::string(type)).second) ++mQueuedCount;
      mCondition->wakeAll();
    }
    mMutex->unlock();
  }

  /// Only while idle; false leaves the callback as it is.
  bool setCallback(tDocumentCallback callback, void* userData);
  /// Drops the pending ids; batches already taken are still fetched.
  void cancel();
  /// Until every queued id is done; a set cancel flag cancels. `bytes`, when
  /// given, receives the reply bytes of the successful requests. False once
  /// cancelled.
  bool waitUntilAllJobsAreDone(const bool* cancel, std::uint64_t* bytes = nullptr);

private:
  friend class MultiThreadedDocumentGetterWorker;
  friend struct qz::http::impl::GetterOps;

  std::map<std::string, std::string> mPending;
  std::vector<std::unique_ptr<MultiThreadedDocumentGetterWorker>> mWorkers;
  const ESConnectionParameters* mServer;
  std::unique_ptr<qz::qzWaitCondition> mCondition;
  std::unique_ptr<qz::qzMutex> mMutex;
  tDocumentCallback mCallback;
  void* mUserData;
  tThreadDataCallback mCreateThreadData;
  tThreadDataCallback mDeleteThreadData;
  std::uint64_t mReceivedBytes = 0;
  std::uint64_t mDoneCount = 0;
  std::uint64_t mQueuedCount = 0;
  std::uint32_t mBatchSize;
  bool mCancelled = false;
  qz::qzVariant mSourceFilter;
};

} // namespace qz::elasticsearch
