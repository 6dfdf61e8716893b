#pragma once

#include <HttpKit/CouchConnectionParameters.h>
#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzWaitCondition.h>

#include <memory>
#include <string>
#include <vector>

namespace qz::couch {

class MultiThreadedDocumentUploaderWorker;

/// Writes prepared "_bulk_docs" bodies with worker threads. One body waits
/// at most: `sendBatch` blocks while the slot is full. Documents the server
/// rejects inside its reply are logged and make `waitForEnd` false, as does
/// a failed post, after which every later body is refused.
class HTTPKIT_EXPORT MultiThreadedDocumentUploader {
public:
  MultiThreadedDocumentUploader(const CouchConnectionParameters& server, const std::string& db,
                                unsigned int threads);
  /// A body no worker has taken is dropped.
  ~MultiThreadedDocumentUploader();
  MultiThreadedDocumentUploader(const MultiThreadedDocumentUploader&) = delete;
  MultiThreadedDocumentUploader& operator=(const MultiThreadedDocumentUploader&) = delete;

  /// Takes the body (`body` receives an empty string); false, without taking
  /// it, after a failed post.
  bool sendBatch(std::string& body);
  /// Until every body is written; a set cancel flag drops the pending body.
  bool waitForEnd(const bool* cancel);

private:
  friend class MultiThreadedDocumentUploaderWorker;

  std::vector<std::unique_ptr<MultiThreadedDocumentUploaderWorker>> mWorkers;
  std::string mDbName;
  std::string mPendingBody;
  const CouchConnectionParameters* mServer;
  std::unique_ptr<qz::qzWaitCondition> mWorkCondition;
  std::unique_ptr<qz::qzWaitCondition> mSpaceCondition;
  std::unique_ptr<qz::qzMutex> mMutex;
  bool mError = false;
  bool mRejected = false;
};

} // namespace qz::couch
