#include "AssetDriverExportFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace kv::asset {

namespace {

constexpr auto kWriteMode = std::ios::out | std::ios::binary | std::ios::trunc;

// A name of our own beside `target`, made with O_EXCL so that no other file
// is ever opened through it; -1 when the folder takes no new file.
int CreateBeside(const std::string& target, mode_t mode, std::string& created) {
  static std::atomic<unsigned> sCounter{0};
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : target.substr(0, slash);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  // "." before and ".<pid>.<n>" after: a name near the length limit is cut.
  constexpr std::size_t kAdded = 32;
  if (name.size() > NAME_MAX - kAdded) name.resize(NAME_MAX - kAdded);
  for (int attempt = 0; attempt < 64; ++attempt) {
    created = folder + "/." + name + "." + std::to_string(::getpid()) + "." + std::to_string(sCounter++);
    const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  created.clear();
  return -1;
}

} // namespace

ExportFile::ExportFile(const std::string& target) {
  struct stat info {};
  const bool exists = ::stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    mStream.open(target, kWriteMode);
    return;
  }
  mTarget = target;
  if (exists) {
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(target, error);
    if (!error) mTarget = resolved.string();
  }
  const int fd = CreateBeside(mTarget, exists ? (info.st_mode & 0777) : 0666, mTemporary);
  if (fd < 0) {
    // A folder that takes no new file: the old way, in place.
    mTemporary.clear();
    mStream.open(target, kWriteMode);
    return;
  }
  // The umask applied at creation; an existing file's bits exactly.
  if (exists) ::fchmod(fd, info.st_mode & 07777);
  ::close(fd);
  mStream.open(mTemporary, kWriteMode);
}

ExportFile::~ExportFile() {
  if (mStream.is_open()) mStream.close();
  if (!mTemporary.empty()) ::unlink(mTemporary.c_str());
}

bool ExportFile::commit() {
  mStream.close();
  if (mStream.fail()) return false;
  if (mTemporary.empty()) return true;
  if (::rename(mTemporary.c_str(), mTarget.c_str()) != 0) return false;
  mTemporary.clear();
  return true;
}

} // namespace kv::asset
