/*
 * A thread serving one uploader, which owns it; mutual friendship opens the single pending body
 * and its lock to it.
 */
#pragma once

#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzThread.h>

namespace qz::couch {

class MultiThreadedDocumentUploader;

class HTTPKIT_EXPORT MultiThreadedDocumentUploaderWorker : public qz::qzThread {
public:
  explicit MultiThreadedDocumentUploaderWorker(MultiThreadedDocumentUploader* uploader)
      : mUploader(uploader) {}
  ~MultiThreadedDocumentUploaderWorker() override;

protected:
  void run() override;

private:
  friend class MultiThreadedDocumentUploader;
  MultiThreadedDocumentUploader* mUploader;
  bool mStop = false;
  // An empty pending slot does not prove the body written, since a worker may still be posting it.
  bool mBusy = false;
};

} // namespace qz::couch
