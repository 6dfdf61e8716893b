#include "LocalSecretFile.h"

#include "DaemonRelayCoreLog.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv::proxy::impl {
namespace {

constexpr const char* kFolderName = "/DaemonRelayCore";

std::string Folder() { return qz::qzDirUtils::GetAppDataFolderUtf8() + kFolderName; }

bool Refuse(const LocalSecretFile& file, const std::string& path, const std::string& reason) {
  Critical() << file.mWhat << " " << path << " refused: " << reason;
  return false;
}

std::string Errno(const char* what, int error) {
  return std::string(what) + " (" + std::strerror(error) + ")";
}

// The folder exists as a directory of this user that no one else may enter.
bool EnsureFolder(const LocalSecretFile& file, const std::string& folder) {
  // The configuration folder itself may not exist yet on a new account.
  ::mkdir(qz::qzDirUtils::GetAppDataFolderUtf8().c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(file, folder, Errno("cannot create the folder", errno));
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0)
    return Refuse(file, folder, Errno("cannot read the folder", errno));
  if (!S_ISDIR(status.st_mode)) return Refuse(file, folder, "not a directory");
  if (status.st_uid != ::geteuid()) return Refuse(file, folder, "owned by another user");
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return Refuse(file, folder, Errno("cannot restrict the folder", errno));
  return true;
}

// Reads the secret of an existing file; `missing` when there is none.
bool ReadSecret(const LocalSecretFile& file, const std::string& path, std::string& secret,
                bool& missing) {
  missing = false;
  // Non-blocking, so that a FIFO put in its place cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return false;
    }
    return Refuse(file, path, Errno("cannot open the file", errno));
  }
  struct stat status {};
  const char* problem = nullptr;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
    problem = "not a regular file";
  else if (status.st_uid != ::geteuid())
    problem = "owned by another user";
  else if ((status.st_mode & 077) != 0)
    problem = "readable or writable by others";
  if (problem) {
    ::close(fd);
    return Refuse(file, path, problem);
  }
  // One byte more than accepted tells a longer file from a full one.
  secret.assign(file.mMaxLength + 1, '\0');
  std::size_t length = 0;
  while (length < secret.size()) {
    const ssize_t got = ::read(fd, secret.data() + length, secret.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  secret.resize(length);
  const bool valid = file.mIsValid ? file.mIsValid(secret) : length <= file.mMaxLength;
  if (valid) return true;
  qz::qzStringUtils::SecureClear(secret);
  return Refuse(file, path,
                file.mIsValid ? std::string(file.mInvalidReason)
                              : "longer than " + std::to_string(file.mMaxLength) + " bytes");
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return ::fsync(fd) == 0;
}

bool SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

// Writes a new secret beside the file, then links it in place: the link
// fails when another process was first, and no reader ever sees a partial
// file.
bool CreateSecret(const LocalSecretFile& file, const std::string& folder, const std::string& path) {
  std::string secret = file.mMake();
  std::string temporary = folder + "/." + file.mFileName + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    qz::qzStringUtils::SecureClear(secret);
    return Refuse(file, path, Errno("cannot create a new key", errno));
  }
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, secret);
  const int writeError = errno;
  qz::qzStringUtils::SecureClear(secret);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return Refuse(file, path, Errno("cannot write a new key", written ? errno : writeError));
  }
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked && linkError != EEXIST)
    return Refuse(file, path, Errno("cannot place the new key", linkError));
  // The folder's entry is made durable too: a secret lost in a crash would
  // be made again, and what it protects would no longer be readable.
  if (linked && !SyncFolder(folder))
    return Refuse(file, path, Errno("cannot make the new key durable", errno));
  return true;
}

} // namespace

std::string LocalSecretFile::path() const { return Folder() + "/" + mFileName; }

bool LocalSecretFile::get(std::string& secret) const {
  qz::qzStringUtils::SecureClear(secret);
  const std::string folder = Folder();
  if (!EnsureFolder(*this, folder)) return false;
  const std::string file = path();
  bool missing = false;
  if (ReadSecret(*this, file, secret, missing)) return true;
  if (!missing) return false;
  // Made here or by a concurrent creator: either way the file now holds it.
  if (!CreateSecret(*this, folder, file)) return false;
  return ReadSecret(*this, file, secret, missing) ||
         (missing && Refuse(*this, file, "removed while it was made"));
}

} // namespace kv::proxy::impl
