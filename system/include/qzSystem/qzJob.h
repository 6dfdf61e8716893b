#pragma once

#include <qzSystem/qzSystemExport.h>

namespace qz {

/// A unit of work for a qzWorkThread. The queue never deletes a job: the
/// producer or the thread's processJob owns it, and onDelete is the hook
/// through which a job dropped unprocessed (qzWorkThread::clearJobs) can
/// release itself.
class QZSYSTEM_EXPORT qzJob {
public:
  qzJob() = default;
  qzJob(const qzJob&) = default;
  qzJob& operator=(const qzJob&) = default;
  virtual ~qzJob();

  /// Called for a job removed from a queue without being processed.
  virtual void onDelete() {}
};

} // namespace qz
