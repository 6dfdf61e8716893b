/*
 * A thread serving one getter, which owns it; friendship in both directions opens the getter's
 * pending ids, counters and lock to it.
 */
#pragma once

#include <HttpKit/HttpKitExport.h>

#include <qzSystem/qzThread.h>

namespace qz::http::impl {
struct GetterOps;
}

namespace qz::couch {

class MultiThreadedDocumentGetter;

class HTTPKIT_EXPORT MultiThreadedDocumentGetterWorker : public qz::qzThread {
public:
  explicit MultiThreadedDocumentGetterWorker(MultiThreadedDocumentGetter* getter)
      : mGetter(getter) {}
  ~MultiThreadedDocumentGetterWorker() override;

protected:
  void run() override;

private:
  friend class MultiThreadedDocumentGetter;
  friend struct qz::http::impl::GetterOps;
  // Not owned: the getter holds its workers by unique_ptr and must outlive their threads.
  MultiThreadedDocumentGetter* mGetter;
  bool mStop = false;
};

} // namespace qz::couch
