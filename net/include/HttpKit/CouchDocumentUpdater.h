#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/CouchDocumentGetter.h>
#include <HttpKit/CouchDocumentUploader.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzTimer.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <atomic>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

namespace qz::couch {

/// Runs a callback over many documents of one database and writes back those
/// it changed, in "_bulk_docs" bodies of batch size + 1 documents: a getter
/// fetches (with attachments), the callback updates on the getter's workers,
/// an uploader writes, while the caller's thread still queues ids. The
/// caller's connection parameters must outlive the work.
class HTTPKIT_EXPORT MultiThreadedDocumentUpdater {
public:
  /// Changes the document in place; true when it must be written back.
  using tUpdateCallback = bool (*)(qz::qzVariant::qzVariantMapImpl& document, void* userData,
                                   void* threadValue);
  using tCreateCallback = void* (*)(void* userData);
  /// (the updater, the thread value).
  using tDeleteCallback = void (*)(void* updater, void* threadValue);

  /// The getter and the uploader get max(threads / 2, 1) workers each.
  MultiThreadedDocumentUpdater(const CouchConnectionParameters& server, const std::string& db,
                               tUpdateCallback update, tCreateCallback create,
                               tDeleteCallback destroy, void* userData, unsigned int threads,
                               unsigned int batchSize);
  ~MultiThreadedDocumentUpdater();
  MultiThreadedDocumentUpdater(const MultiThreadedDocumentUpdater&) = delete;
  MultiThreadedDocumentUpdater& operator=(const MultiThreadedDocumentUpdater&) = delete;

  /// Queues the ids of every live document, read from the change feed in
  /// pages up to its sequence at the call. A set cancel flag stops the
  /// reading with true.
  bool applyOnEntireDb(const bool* cancel);

  /// Has these documents fetched, updated and written; nothing once
  /// waitForAllUpdate has run.
  template <class Range> void queueDocumentIds(const Range& ids) {
    if (!mGetter) return;
    if (!mTimer.isTimeSnapped()) mTimer.snapTime();
    mCount += static_cast<std::uint64_t>(std::distance(std::begin(ids), std::end(ids)));
    mGetter->addDocumentIds(ids);
  }

  /// Waits for the fetching, updating and writing, then logs the figures.
  /// False after a cancellation, a document that could not be read, a failed
  /// or refused write, or a second call.
  bool waitForAllUpdate(const bool* cancel);

private:
  struct BatchRecord;
  static void OnGetDocumentCallback(MultiThreadedDocumentGetter& getter, const std::string& id,
                                    qz::qzVariant::qzVariantMapImpl& document,
                                    const std::string& error,
                                    MultiThreadedDocumentGetter::DocumentResult result,
                                    void* userData, void* threadData);
  static void CreateThreadData(MultiThreadedDocumentGetter& getter, void* userData,
                               void*& threadData);
  static void DeleteThreadData(MultiThreadedDocumentGetter& getter, void* userData,
                               void*& threadData);
  void sendBatch(BatchRecord& record);

  std::string mDbName;
  CouchConnectionParameters mServer;
  qz::qzTimer mTimer{true};
  std::unique_ptr<MultiThreadedDocumentGetter> mGetter;
  std::unique_ptr<MultiThreadedDocumentUploader> mUploader;
  tUpdateCallback mUpdate;
  tCreateCallback mCreate;
  tDeleteCallback mDelete;
  void* mUserData;
  std::uint32_t mBatchSize;
  std::uint64_t mCount = 0;
  std::atomic<bool> mReadFailed{false}; // set by the getter's workers
};

} // namespace qz::couch
