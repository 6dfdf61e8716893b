#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzThread.h>

#include "qzFdIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace qz {
namespace {

// A holder that removes its file makes a waiting opener lock a file that no
// longer has a name; the opener then tries again with the new file. Each
// round means another process took and dropped the lock meanwhile.
constexpr int kAttempts = 16;

bool stillNamedBy(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Opens the file, creating it when missing, without following a link.
int openLockFile(const std::string& path, bool* existed) {
  const int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
  if (fd < 0 && errno == EEXIST) {
    if (existed) *existed = true;
    fd = ::open(path.c_str(), flags);
  }
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

void writeContent(int fd, const std::string& content) {
  if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) != 0) return;
  impl::WriteAll(fd, content.data(), content.size());
}

} // namespace

qzLockFile::~qzLockFile() { releaseLock(true); }

qzLockFile::qzLockFile(qzLockFile&& other) noexcept
    : mPath(std::move(other.mPath)), mHandle(std::exchange(other.mHandle, -1)) {
  other.mPath.clear();
}

qzLockFile& qzLockFile::operator=(qzLockFile&& other) noexcept {
  if (this != &other) {
    releaseLock(true);
    mPath = std::move(other.mPath);
    other.mPath.clear();
    mHandle = std::exchange(other.mHandle, -1);
  }
  return *this;
}

bool qzLockFile::takeLockUtf8(const std::string& path, bool* existed, LockType type) {
  if (existed) *existed = false;
  const std::string content = "Lock from thread : " + qzThread::CurrentThreadId();
  if (isLocked()) releaseLock(true);

  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const int fd = openLockFile(path, existed);
    if (fd < 0) {
      // Removed between the two opens: create it afresh.
      if (errno == ENOENT && attempt + 1 < kAttempts) continue;
      return false;
    }
    // Alone with the file is the only case in which it may be rewritten; a
    // shared lock joins other shared holders without touching it.
    const bool alone = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (!alone && (type == Exclusive || ::flock(fd, LOCK_SH | LOCK_NB) != 0)) {
      ::close(fd);
      return false;
    }
    if (!stillNamedBy(fd, path)) {
      ::close(fd);
      continue;
    }
    if (alone) {
      writeContent(fd, content);
      if (type == Shared && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        ::close(fd);
        return false;
      }
    }
    mHandle = fd;
    mPath = path;
    return true;
  }
  return false;
}

bool qzLockFile::releaseLock(bool deleteFile) {
  if (!isLocked()) return false;
  // Only a holder alone with the file removes it, and only while it still
  // holds the lock, so that no other holder is left with a nameless file.
  if (deleteFile && ::flock(mHandle, LOCK_EX | LOCK_NB) == 0 && stillNamedBy(mHandle, mPath))
    ::unlink(mPath.c_str());
  ::close(mHandle);
  mHandle = -1;
  mPath.clear();
  return true;
}

} // namespace qz
