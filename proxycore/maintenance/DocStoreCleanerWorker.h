#pragma once

#include <qzSystem/qzThread.h>

namespace kv::proxy {

class DocStoreCleaner;

/// One thread of a cleaner's pool; it runs the cleaner's worker loop until
/// the cleaner stops. Made, started and deleted by its cleaner, whose
/// destruction it must not outlive.
class DocStoreCleanerWorker : public qz::qzThread {
public:
  explicit DocStoreCleanerWorker(DocStoreCleaner* cleaner) : mCleaner(cleaner) {}
  /// Joins the thread first.
  ~DocStoreCleanerWorker() override;

protected:
  void run() override;

private:
  DocStoreCleaner* mCleaner;
};

} // namespace kv::proxy
