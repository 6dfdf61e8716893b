#include "SecretFile.h"

#include "DaemonRelayCoreLog.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kv::proxy::impl {
namespace {

std::string Reason(const char* text, int error) { return std::string(text) + " (" + std::strerror(error) + ")"; }

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = ENOSPC;
      return false;
    }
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

} // namespace

bool SecretFile::Refuse(const std::string& what, const std::string& path, const std::string& reason) {
  Critical() << what << " " << path << " refused: " << reason;
  return false;
}

std::string SecretFile::ConfigFolder() { return qz::qzDirUtils::GetAppDataFolderUtf8() + "/DaemonRelayCore"; }

bool SecretFile::EnsurePrivateFolder(const std::string& what, const std::string& folder) {
  // The configuration folder itself may not exist yet on a new account.
  ::mkdir(qz::qzDirUtils::GetAppDataFolderUtf8().c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(what, folder, Reason("cannot create the folder", errno));
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0) return Refuse(what, folder, Reason("cannot read the folder", errno));
  if (!S_ISDIR(status.st_mode)) return Refuse(what, folder, "not a directory");
  if (status.st_uid != ::geteuid()) return Refuse(what, folder, "owned by another user");
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return Refuse(what, folder, Reason("cannot restrict the folder", errno));
  return true;
}

SecretFile::Read SecretFile::ReadFile(const std::string& what, const std::string& path, std::size_t maxBytes,
                                      std::string& bytes) {
  bytes.clear();
  // Non-blocking, so that a FIFO put in its place cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return Read::Missing;
    Refuse(what, path, Reason("cannot open the file", errno));
    return Read::Refused;
  }
  const auto refuse = [&](const std::string& reason) {
    ::close(fd);
    Refuse(what, path, reason);
    return Read::Refused;
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return refuse("not a regular file");
  if (status.st_uid != ::geteuid()) return refuse("owned by another user");
  if ((status.st_mode & 077) != 0) return refuse("readable or writable by others");
  // One byte more than allowed tells a file that is too long.
  std::vector<char> buffer(maxBytes + 1);
  std::size_t length = 0;
  int error = 0;
  while (length < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + length, buffer.size() - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  Read result = Read::Found;
  if (error != 0) result = (Refuse(what, path, Reason("cannot read the file", error)), Read::Refused);
  else if (length > maxBytes)
    result = (Refuse(what, path, "longer than " + std::to_string(maxBytes) + " bytes"), Read::Refused);
  else bytes.assign(buffer.data(), length);
  ::explicit_bzero(buffer.data(), buffer.size());
  return result;
}

bool SecretFile::Create(const std::string& what, const std::string& path, const std::string& content) {
  std::string folder, name;
  qz::qzDirUtils::SplitFolderFilename(path, folder, name);
  if (folder.empty()) folder = ".";
  std::string temporary = folder + "/." + name + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Refuse(what, path, Reason("cannot create a new key", errno));
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, content);
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return Refuse(what, path, Reason("cannot write a new key", written ? errno : writeError));
  }
  // The link fails when another maker was first: its file stays.
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked && linkError != EEXIST) return Refuse(what, path, Reason("cannot place the new key", linkError));
  // The folder's entry is made durable too: a key lost in a crash would be
  // made again, and what it protects or keys would change.
  if (linked && !SyncFolder(folder)) return Refuse(what, path, Reason("cannot make the new key durable", errno));
  return true;
}

bool SecretFile::GetOrCreate(const std::string& what, const std::string& path, std::size_t maxBytes,
                             const std::function<std::string()>& make, std::string& bytes) {
  Read read = ReadFile(what, path, maxBytes, bytes);
  if (read != Read::Missing) return read == Read::Found;
  std::string content = make();
  const bool created = Create(what, path, content);
  qz::qzStringUtils::SecureClear(content);
  if (!created) return false;
  read = ReadFile(what, path, maxBytes, bytes);
  return read == Read::Found || (read == Read::Missing && Refuse(what, path, "removed while it was made"));
}

} // namespace kv::proxy::impl
