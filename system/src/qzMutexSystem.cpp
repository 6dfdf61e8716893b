#include <qzSystem/SystemError.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexSystem.h>

#include "qzMutexSystemFile.h"
#include "qzSystemCritical.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <thread>

namespace qz {

namespace impl {

// One per lock name and process: the threads of the process queue on the
// recursive mutex, and its owner holds the file lock for the process. flock
// locks belong to an open file description, so one shared descriptor is what
// makes two objects of one name exclude each other's threads and still let a
// thread take both.
struct SystemLockState {
  std::string path; // empty for a private (unnamed) lock
  int fd = -1;      // -1 for a private lock, or a named one whose file is lost
  std::recursive_mutex threads;
  int depth = 0; // guarded by `threads`
  // The holding thread, none while the lock is free; written under
  // `threads`, read by any thread.
  std::atomic<std::thread::id> owner{};
  // In a forked child, the holds that the forking thread had in the parent:
  // the child holds none of them, but its code still leaves the scopes that
  // took them, and those unlocks must change nothing.
  std::atomic<int> inheritedUnlocks{0};

  ~SystemLockState() {
    if (fd >= 0) close(fd);
  }
};

} // namespace impl

struct QZSYSTEM_NO_EXPORT qzMutexSystem::Shared : impl::SystemLockState {};

namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<impl::SystemLockState>> byPath;
};

Registry& registry();

// A child of fork shares its parent's open file descriptions, and with them
// the parent's flock locks: without a description of its own the child would
// neither exclude its parent nor be excluded by it. It also inherits the
// in-process locks in whatever state the parent's threads left them, though
// those threads do not exist in the child. So the child starts afresh:
// every named lock holds nothing and gets a new description of its file.
// Closing the inherited descriptor does not release a lock the parent holds,
// since the parent keeps its own descriptor open.
void lockRegistryBeforeFork() { registry().mutex.lock(); }

void unlockRegistryInParent() { registry().mutex.unlock(); }

void reopenLocksInChild() {
  Registry& shared = registry();
  for (auto& [path, weak] : shared.byPath) {
    const std::shared_ptr<impl::SystemLockState> lock = weak.lock();
    if (!lock) continue;
    if (lock->fd >= 0) close(lock->fd);
    lock->fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // The parent's threads that may hold it are gone; destroying a mutex
    // that is held has no defined outcome, so a new one takes its place.
    new (&lock->threads) std::recursive_mutex;
    const bool forkingThreadHeld =
        lock->depth > 0 && lock->owner.load() == std::this_thread::get_id();
    lock->inheritedUnlocks.store(forkingThreadHeld ? lock->depth : 0);
    lock->owner.store(std::thread::id());
    lock->depth = 0;
  }
  shared.mutex.unlock();
}

// Never destroyed: system mutexes may outlive static destruction.
Registry& registry() {
  static Registry* instance = [] {
    Registry* made = new Registry;
    pthread_atfork(&lockRegistryBeforeFork, &unlockRegistryInParent, &reopenLocksInChild);
    return made;
  }();
  return *instance;
}

} // namespace

qzMutexSystem::qzMutexSystem(const char* name) {
  if (!name) {
    mShared = std::make_shared<Shared>();
  } else {
    const std::string path = impl::SystemMutexLockFilePath(name);
    int error = errno;
    if (!path.empty()) {
      Registry& shared = registry();
      std::lock_guard<std::mutex> lock(shared.mutex);
      auto found = shared.byPath.find(path);
      if (found != shared.byPath.end())
        mShared = std::static_pointer_cast<Shared>(found->second.lock());
      if (!mShared) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
          mShared = std::make_shared<Shared>();
          mShared->path = path;
          mShared->fd = fd;
          shared.byPath[path] = mShared;
        } else {
          error = errno;
        }
      }
    }
    if (!mShared)
      qzLogObject(WARNING, nullptr, qzLog::editPtr(), nullptr)
          << "Fail to create system mutex " << SystemError(error).toString();
  }
  impl::CheckCreatedAfterFullInit("Mutex created before full init of qzSystem");
}

qzMutexSystem::~qzMutexSystem() { CheckIfProcessForkAfterThreadSafeInit(); }

bool qzMutexSystem::lock() {
  if (!mShared) return false;
  mShared->threads.lock();
  if (mShared->depth == 0 && !mShared->path.empty()) {
    // fd is -1 only when a forked child could not reopen the file.
    while (mShared->fd < 0 || flock(mShared->fd, LOCK_EX) != 0) {
      if (mShared->fd >= 0 && errno == EINTR) continue;
      mShared->threads.unlock();
      return false;
    }
  }
  ++mShared->depth;
  mShared->owner.store(std::this_thread::get_id());
  return true;
}

void qzMutexSystem::unlock() {
  if (!mShared) return;
  if (mShared->owner.load() != std::this_thread::get_id() && mShared->inheritedUnlocks.load() > 0) {
    mShared->inheritedUnlocks.fetch_sub(1);
    return;
  }
  assert(mShared->depth > 0);
  if (--mShared->depth == 0) {
    mShared->owner.store(std::thread::id());
    if (mShared->fd >= 0) flock(mShared->fd, LOCK_UN);
  }
  mShared->threads.unlock();
}

} // namespace qz
