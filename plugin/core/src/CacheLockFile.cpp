#include <LumerisPlugin/CacheLockFile.h>

#include <qzSystem/qzFileReplace.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kv {

namespace {

// Each round beyond the first means that another holder removed or replaced
// the file between the open and the lock, or that a link stood at the path.
constexpr int kAttempts = 16;

std::string failure(const std::string& what, const std::string& path, int error) {
  return "cannot " + what + " " + path + ": " + std::strerror(error);
}

} // namespace

CacheLockFile::~CacheLockFile() { unlock(); }

CacheLockFile::CacheLockFile(CacheLockFile&& other) noexcept
    : mPath(std::move(other.mPath)), mFd(std::exchange(other.mFd, -1)), mType(other.mType) {}

CacheLockFile& CacheLockFile::operator=(CacheLockFile&& other) noexcept {
  if (this != &other) {
    unlock();
    mPath = std::move(other.mPath);
    mFd = std::exchange(other.mFd, -1);
    mType = other.mType;
  }
  return *this;
}

bool CacheLockFile::lock(const std::string& pathUtf8, Type type, bool wait, std::string* error) {
  unlock();
  const int operation = (type == Type::Exclusive ? LOCK_EX : LOCK_SH) | (wait ? 0 : LOCK_NB);
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    // A pipe at the path opens without waiting for a writer (O_NONBLOCK) and
    // is then refused as no plain file.
    const int fd = ::open(pathUtf8.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                            qz::qzFileReplace::NewFileMode());
    if (fd < 0 && errno == ELOOP && ::unlink(pathUtf8.c_str()) == 0) continue;
    if (fd < 0) {
      const int reason = errno;
      if (error) *error = failure("open the lock file", pathUtf8, reason);
      errno = reason;
      return false;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      if (error) *error = "cannot lock " + pathUtf8 + ": not a plain file";
      errno = EINVAL;
      return false;
    }
    int locked = ::flock(fd, operation);
    while (locked != 0 && errno == EINTR) locked = ::flock(fd, operation);
    if (locked != 0) {
      const int reason = errno;
      ::close(fd);
      if (error) *error = failure("lock", pathUtf8, reason);
      errno = reason;
      return false;
    }
    struct stat named {};
    if (::lstat(pathUtf8.c_str(), &named) == 0 && named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      mFd = fd;
      mPath = pathUtf8;
      mType = type;
      return true;
    }
    // Removed or replaced while this object waited: the lock is on a file
    // that no longer has that name.
    ::close(fd);
  }
  if (error) *error = failure("lock", pathUtf8, ESTALE) + " (replaced at each attempt)";
  errno = ESTALE;
  return false;
}

bool CacheLockFile::removeFile() {
  if (!isLocked() || mType != Type::Exclusive) return false;
  // No other holder can be waiting on this file now: one that opened it
  // sees, once it holds the lock, that it has no name left, and tries again.
  ::unlink(mPath.c_str());
  unlock();
  return true;
}

void CacheLockFile::unlock() {
  if (mFd < 0) return;
  ::close(mFd);
  mFd = -1;
  mPath.clear();
}

} // namespace kv
