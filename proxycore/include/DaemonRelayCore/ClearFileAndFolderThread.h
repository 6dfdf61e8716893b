#pragma once

#include <DaemonRelayCore/DaemonRelayCoreExport.h>

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <map>
#include <string>

namespace kv::proxy {

/// Deletes files and whole folder trees on a worker thread of its own, so a
/// maintenance pass hands over large build folders and pools and goes on.
/// With renameFirst the item is first moved, on the caller's thread, to
/// path + "." + 16 hex digits of the time base + ".__del__": its name is free
/// at once and a half-deleted tree never carries a name in use.
///
/// A link is removed as a link, never what it points at.
/// Jobs run in ascending path order. Failures of the removals are logged by
/// the worker (CRITICAL "Fail to remove '...'") and dropped, never retried.
/// Every public call may come from any thread; the destructor drops what is
/// queued, lets the job in progress end (a folder stops at its next entry)
/// and joins the worker.
class DAEMONRELAYCORE_EXPORT ClearFileAndFolderThread : public qz::qzThread {
public:
  ClearFileAndFolderThread();
  ~ClearFileAndFolderThread() override;

  /// Queues the path (or its deletion name) for removal. True also when the
  /// path does not exist (nothing queued); false only when the asked-for
  /// rename failed, with a CRITICAL line and the item left in place.
  bool removeResource(const std::string& path, bool renameFirst);
  /// Drops every queued job; a folder being removed stops at its next entry.
  void cancelAllJobs();
  /// Nothing queued and nothing being removed: true only once the last
  /// job's log line is written.
  bool isAllJobsDone();

protected:
  void run() override;

private:
  std::map<std::string, bool> mPendingJobs; // path -> is a folder
  std::string mCurrentJob;
  qz::qzMutex mMutex;
  qz::qzWaitCondition mCondition;
  // Written under the mutex, read without it by the folder clearing between
  // two entries: every access is atomic.
  bool mCancel = false;
  bool mStop = false;
};

} // namespace kv::proxy
