#include <qzSystem/SystemError.h>
#include <qzSystem/qzInitState.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzMutexSystem.h>
#include <qzSystem/qzStringUtils.h>

#include "qzMutexSystemFile.h"
#include "qzNameHash.h"
#include "qzSystemCritical.h"
#include "qzUserRuntimeFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace qz {

// One per lock name and process: the threads of the process queue on the
// recursive mutex, and its owner holds the file lock for the process. flock
// locks belong to an open file description, so one shared descriptor is what
// makes two objects of one name exclude each other's threads and still let a
// thread take both.
struct qzMutexSystem::Shared {
  int fd = -1; // -1 for a private (unnamed) lock
  std::recursive_mutex threads;
  int depth = 0; // guarded by `threads`

  ~Shared() {
    if (fd >= 0) close(fd);
  }
};

namespace {

std::string normalisedName(const std::string& name) {
  std::string normalised = name;
  for (char& c : normalised)
    if (c == '\\') c = '/';
  return normalised;
}

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<qzMutexSystem::Shared>> byPath;
};

// Never destroyed: system mutexes may outlive static destruction.
Registry& registry() {
  static Registry* instance = new Registry;
  return *instance;
}

} // namespace

namespace impl {

std::string SystemMutexLockFilePath(const std::string& name) {
  const std::string folder = qzUserRuntimeFolder::GetPathUtf8();
  if (folder.empty()) return std::string();
  return folder + "/mutex-" + qzStringUtils::ToHex(HashName(normalisedName(name)), 16) + ".lock";
}

} // namespace impl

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
      if (found != shared.byPath.end()) mShared = found->second.lock();
      if (!mShared) {
        const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
          mShared = std::make_shared<Shared>();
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
  if (mShared->depth == 0 && mShared->fd >= 0) {
    while (flock(mShared->fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      mShared->threads.unlock();
      return false;
    }
  }
  ++mShared->depth;
  return true;
}

void qzMutexSystem::unlock() {
  if (!mShared) return;
  assert(mShared->depth > 0);
  if (--mShared->depth == 0 && mShared->fd >= 0) flock(mShared->fd, LOCK_UN);
  mShared->threads.unlock();
}

} // namespace qz
