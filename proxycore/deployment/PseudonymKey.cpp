#include "PseudonymKey.h"

#include "DaemonRelayCoreLog.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv::deployment {
namespace {

using kv::proxy::impl::Critical;

constexpr const char* kFolderName = "/DaemonRelayCore";
constexpr const char* kFileName = "/pseudonym.key";
constexpr const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr unsigned kAlphabetSize = sizeof(kAlphabet) - 1;

std::string Folder() { return qz::qzDirUtils::GetAppDataFolderUtf8() + kFolderName; }

bool Refuse(const std::string& path, const std::string& reason) {
  Critical() << "Pseudonym key " << path << " refused: " << reason;
  return false;
}

bool ValidKey(const std::string& key) {
  if (key.size() != PseudonymKey::kLength) return false;
  for (char c : key)
    if (!std::strchr(kAlphabet, c) || c == '\0') return false;
  return true;
}

// The folder exists as a directory of this user that no one else may enter.
bool EnsureFolder(const std::string& folder) {
  // The configuration folder itself may not exist yet on a new account.
  ::mkdir(qz::qzDirUtils::GetAppDataFolderUtf8().c_str(), 0700);
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return Refuse(folder, std::string("cannot create the folder (") + std::strerror(errno) + ")");
  struct stat status {};
  if (::lstat(folder.c_str(), &status) != 0)
    return Refuse(folder, std::string("cannot read the folder (") + std::strerror(errno) + ")");
  if (!S_ISDIR(status.st_mode)) return Refuse(folder, "not a directory");
  if (status.st_uid != ::geteuid()) return Refuse(folder, "owned by another user");
  if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
    return Refuse(folder, std::string("cannot restrict the folder (") + std::strerror(errno) + ")");
  return true;
}

// Reads the key of an existing file; ENOENT in `missing` when there is none.
bool ReadKey(const std::string& path, std::string& key, bool& missing) {
  missing = false;
  // Non-blocking, so that a FIFO put in its place cannot hold the caller.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      missing = true;
      return false;
    }
    return Refuse(path, std::string("cannot open the file (") + std::strerror(errno) + ")");
  }
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  if (!ok || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Refuse(path, "not a regular file");
  }
  if (status.st_uid != ::geteuid()) {
    ::close(fd);
    return Refuse(path, "owned by another user");
  }
  if ((status.st_mode & 077) != 0) {
    ::close(fd);
    return Refuse(path, "readable or writable by others");
  }
  char buffer[PseudonymKey::kLength + 1];
  std::size_t length = 0;
  while (length < sizeof(buffer)) {
    const ssize_t got = ::read(fd, buffer + length, sizeof(buffer) - length);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    length += static_cast<std::size_t>(got);
  }
  ::close(fd);
  key.assign(buffer, length);
  if (!ValidKey(key)) {
    key.clear();
    return Refuse(path, "not a key of " + std::to_string(PseudonymKey::kLength) + " letters and digits");
  }
  return true;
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

// Writes a new key beside the file, then links it in place: the link fails
// when another process was first, and no reader ever sees a partial file.
bool CreateKey(const std::string& folder, const std::string& path) {
  const std::string key = PseudonymKey::RandomLettersAndDigits(PseudonymKey::kLength);
  std::string temporary = folder + "/.pseudonym.key.XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Refuse(path, std::string("cannot create a new key (") + std::strerror(errno) + ")");
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return Refuse(path, "cannot write a new key (" + std::string(std::strerror(errno)) + ")");
  }
  const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
  const int linkError = errno;
  ::unlink(temporary.c_str());
  if (!linked && linkError != EEXIST)
    return Refuse(path, std::string("cannot place the new key (") + std::strerror(linkError) + ")");
  // The folder's entry is made durable too: a key lost in a crash would be
  // made again, and every pseudonym would change.
  if (linked && !SyncFolder(folder))
    return Refuse(path, std::string("cannot make the new key durable (") + std::strerror(errno) + ")");
  return true;
}

} // namespace

std::string PseudonymKey::RandomLettersAndDigits(std::size_t count) {
  std::vector<unsigned char> random(4 * count);
  qz::qzSystemUtils::Rand(random.data(), random.size());
  std::string text;
  text.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value = 0;
    std::memcpy(&value, random.data() + 4 * i, 4);
    text += kAlphabet[value % kAlphabetSize];
  }
  return text;
}

std::string PseudonymKey::Path() { return Folder() + kFileName; }

bool PseudonymKey::Get(std::string& key) {
  key.clear();
  const std::string folder = Folder();
  if (!EnsureFolder(folder)) return false;
  const std::string path = folder + kFileName;
  bool missing = false;
  if (ReadKey(path, key, missing)) return true;
  if (!missing) return false;
  // Made here or by a concurrent creator: either way the file now holds the key.
  if (!CreateKey(folder, path)) return false;
  return ReadKey(path, key, missing) || (missing && Refuse(path, "removed while it was made"));
}

} // namespace kv::deployment
