#include "LocalSuperuser.h"

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {

constexpr std::size_t kRoleLength = 8;
constexpr std::size_t kPasswordLength = 32;
// The file holds "role\npassword\n"; anything longer is not ours.
constexpr std::size_t kMaxFileSize = 64;

bool isLowerAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }
bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

std::string systemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool writeWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t written = ::write(fd, text.data() + done, text.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

// Reads at most kMaxFileSize + 1 bytes, so that a wrong file cannot make us
// read much. Only a regular file of this user is read: another user's file
// would hand that user our cluster's password. One that others may read is
// made private again first. 1: read; 0: missing; -1: failure (errno set);
// -2: not a regular file of this user.
int readSmallFile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? 0 : -1;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
    ::close(fd);
    return -2;
  }
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  char buffer[kMaxFileSize + 1];
  std::size_t size = 0;
  while (size < sizeof buffer) {
    const ssize_t got = ::read(fd, buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return -1;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.assign(buffer, size);
  std::memset(buffer, 0, sizeof buffer);
  return 1;
}

} // namespace

LocalSuperuser::~LocalSuperuser() { qz::qzStringUtils::SecureClear(mPassword); }

std::string LocalSuperuser::FilePath(const std::string& folderUtf8) {
  return folderUtf8 + "/LocalSuperuser";
}

bool LocalSuperuser::Parse(const std::string& text, LocalSuperuser& credential) {
  if (text.size() != kRoleLength + 1 + kPasswordLength + 1) return false;
  if (text[kRoleLength] != '\n' || text.back() != '\n') return false;
  if (text[0] < 'a' || text[0] > 'z') return false;
  for (std::size_t i = 0; i < kRoleLength; ++i)
    if (!isLowerAlnum(text[i])) return false;
  for (std::size_t i = kRoleLength + 1; i < kRoleLength + 1 + kPasswordLength; ++i)
    if (!isLowerHex(text[i])) return false;
  credential.mRole = text.substr(0, kRoleLength);
  credential.mPassword = text.substr(kRoleLength + 1, kPasswordLength);
  return true;
}

void LocalSuperuser::Make(LocalSuperuser& credential) {
  static const char kAlnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static const char kHex[] = "0123456789abcdef";
  unsigned char bytes[kRoleLength + kPasswordLength / 2];
  qz::qzSystemUtils::Rand(bytes, sizeof bytes);
  credential.mRole.assign(kRoleLength, 'a');
  // A role starts with a letter; the slight bias of the modulo costs
  // nothing, the role is not the secret.
  credential.mRole[0] = kAlnum[bytes[0] % 26];
  for (std::size_t i = 1; i < kRoleLength; ++i) credential.mRole[i] = kAlnum[bytes[i] % 36];
  credential.mPassword.assign(kPasswordLength, '0');
  for (std::size_t i = 0; i < kPasswordLength / 2; ++i) {
    const unsigned char byte = bytes[kRoleLength + i];
    credential.mPassword[2 * i] = kHex[byte >> 4];
    credential.mPassword[2 * i + 1] = kHex[byte & 0x0F];
  }
  std::memset(bytes, 0, sizeof bytes);
}

bool LocalSuperuser::Load(const std::string& folderUtf8, LocalSuperuser& credential,
                          std::string& error) {
  const std::string path = FilePath(folderUtf8);
  std::string text;
  // Twice at most: a file that appears between our look and our link is
  // another hub's, and its pair wins.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int found = readSmallFile(path, text);
    if (found == -2) {
      error = "The local superuser file " + path + " is not a regular file of this user";
      return false;
    }
    if (found < 0) {
      error = systemError("Cannot read the local superuser file", path);
      return false;
    }
    if (found > 0) {
      const bool parsed = Parse(text, credential);
      qz::qzStringUtils::SecureClear(text);
      if (!parsed) error = "The local superuser file " + path + " does not hold a role and a password";
      return parsed;
    }
    if (!qz::qzDirUtils::MkpathUtf8(folderUtf8)) {
      error = "Cannot create the folder " + folderUtf8 + " of the local superuser file";
      return false;
    }
    LocalSuperuser made;
    Make(made);
    // Written whole under a temporary name, then linked: readers never see
    // a partial file, and link refuses to replace one that appeared meanwhile.
    std::string temporary = folderUtf8 + "/.LocalSuperuser.XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
      error = systemError("Cannot create the local superuser file in", folderUtf8);
      return false;
    }
    std::string content = made.mRole + "\n" + made.mPassword + "\n";
    // A full disk shows at write, fsync or close: each is checked.
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeWhole(fd, content) &&
                   ::fsync(fd) == 0;
    int saved = errno;
    qz::qzStringUtils::SecureClear(content);
    if (::close(fd) != 0 && written) {
      written = false;
      saved = errno;
    }
    if (!written) {
      errno = saved;
      error = systemError("Cannot write the local superuser file", temporary);
      ::unlink(temporary.c_str());
      return false;
    }
    const bool linked = ::link(temporary.c_str(), path.c_str()) == 0;
    const int savedLink = errno;
    ::unlink(temporary.c_str());
    if (linked) {
      credential = made;
      return true;
    }
    if (savedLink != EEXIST) {
      errno = savedLink;
      error = systemError("Cannot create the local superuser file", path);
      return false;
    }
  }
  error = "The local superuser file " + path + " keeps changing";
  return false;
}

} // namespace kv
