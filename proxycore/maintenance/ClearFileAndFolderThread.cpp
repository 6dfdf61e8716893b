#include <DaemonRelayCore/ClearFileAndFolderThread.h>

#include "DaemonRelayCoreLog.h"
#include "FormatDuration.h"
#include "MaintenanceTestHooks.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>

namespace kv::proxy {
namespace {

constexpr const char kDeletedSuffix[] = ".__del__";

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

ClearFileAndFolderThread::ClearFileAndFolderThread() { startThread(); }

ClearFileAndFolderThread::~ClearFileAndFolderThread() {
  {
    qz::qzMutexLocker lock(mMutex, true);
    std::atomic_ref<bool>(mCancel).store(true);
    mPendingJobs.clear();
    mStop = true;
    mCondition.wakeAll();
  }
  waitThread(qz::qzThread::kInfinite);
}

bool ClearFileAndFolderThread::removeResource(const std::string& path, bool renameFirst) {
  // The entry itself, not what a link points at: a link to a folder outside
  // the tree goes as a link (a file job), or the folder clearing would empty
  // its target.
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) return true;
  const bool isFolder = S_ISDIR(entry.st_mode);
  std::string target = path;
  if (renameFirst && !EndsWith(path, kDeletedSuffix)) {
    // The time base's bytes in memory order, least significant first.
    const std::int64_t timeBase = qz::qzSystemUtils::GetTimeBaseMs();
    unsigned char bytes[sizeof timeBase];
    for (std::size_t i = 0; i < sizeof timeBase; ++i) bytes[i] = static_cast<unsigned char>(std::uint64_t(timeBase) >> (8 * i));
    std::string hex;
    qz::qzStringUtils::ToHex(reinterpret_cast<const char*>(bytes), sizeof bytes, hex);
    target = path + "." + hex + kDeletedSuffix;
    if (!qz::qzDirUtils::RenameFileUtf8(path, target)) {
      impl::Critical() << "Fail to rename '" << path << "' into '" << target << "'";
      return false;
    }
  }
  qz::qzMutexLocker lock(mMutex, true);
  if (target != mCurrentJob) {
    mPendingJobs[target] = isFolder;
    mCondition.wakeAll();
  }
  return true;
}

void ClearFileAndFolderThread::cancelAllJobs() {
  qz::qzMutexLocker lock(mMutex, true);
  mPendingJobs.clear();
  std::atomic_ref<bool>(mCancel).store(true);
}

bool ClearFileAndFolderThread::isAllJobsDone() {
  qz::qzMutexLocker lock(mMutex, true);
  return mPendingJobs.empty() && mCurrentJob.empty();
}

void ClearFileAndFolderThread::run() {
  for (;;) {
    qz::qzMutexLocker lock(mMutex, true);
    if (mStop) return;
    mCurrentJob.clear();
    if (mPendingJobs.empty()) {
      mCondition.wakeAll();
      mCondition.wait(&mMutex, qz::qzWaitCondition::kInfinite);
      continue;
    }
    std::atomic_ref<bool>(mCancel).store(false);
    const auto first = mPendingJobs.begin();
    const std::string path = first->first;
    const bool isFolder = first->second;
    mCurrentJob = path;
    mPendingJobs.erase(first);
    lock.unlock();

#ifdef QZ_MAINTENANCE_TEST_HOOKS
    impl::CallJobHook(impl::ClearFileJobHook(), path);
#endif
    qz::qzTimer timer(true);
    if (isFolder) {
      std::string error;
      if (qz::qzDirUtils::ClearFolderUtf8(path, true, &error, &mCancel))
        impl::Debug("cleanup") << "Remove '" << path << "' in " << impl::formatDuration(timer.getElapsedMs(), 1, false);
      else
        impl::Critical() << "Fail to remove '" << path << "' " << error;
    } else if (qz::qzDirUtils::RemoveFileUtf8(path)) {
      impl::Debug("cleanup") << "Remove '" << path << "' in " << impl::formatDuration(timer.getElapsedMs(), 1, false);
    } else {
      impl::Critical() << "Fail to remove '" << path << "'";
    }
  }
}

} // namespace kv::proxy
