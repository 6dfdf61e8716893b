#pragma once

// Full disks for the tests of saves: a full device that a faulty save cannot
// harm, and a disk that has room for only so many more bytes.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qztest {

/// A path that behaves as /dev/full: it opens, and every write to it fails
/// with ENOSPC. For root, who may write into /dev, a save that renames a new
/// file over its target or removes it after a failure would take the
/// machine's /dev/full away: root gets a node of the same device in a
/// private folder instead. Any other user gets /dev/full itself, which such
/// a user can neither replace nor remove.
class FullDevice {
public:
  FullDevice() {
    if (::geteuid() != 0) {
      mPath = "/dev/full";
      return;
    }
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qzfull.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed for " << pattern;
      return;
    }
    mFolder = pattern;
    const std::string node = mFolder + "/full";
    if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 7)) != 0) {
      ADD_FAILURE() << "cannot make a full device at " << node;
      return;
    }
    // On a file system mounted without devices the node opens for nobody:
    // every save to it would fail for that reason alone, and prove nothing.
    const int fd = ::open(node.c_str(), O_WRONLY | O_CLOEXEC);
    const bool full = fd >= 0 && ::write(fd, "x", 1) < 0 && errno == ENOSPC;
    if (fd >= 0) ::close(fd);
    if (!full) {
      ADD_FAILURE() << node << " does not take writes as /dev/full does (a folder without devices?)";
      return;
    }
    mPath = node;
  }
  ~FullDevice() {
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  FullDevice(const FullDevice&) = delete;
  FullDevice& operator=(const FullDevice&) = delete;

  const std::string& path() const { return mPath; }
  /// True while the path is still the device: a save must never replace it.
  bool isIntact() const {
    struct stat info {};
    return ::lstat(mPath.c_str(), &info) == 0 && S_ISCHR(info.st_mode) &&
           info.st_rdev == ::makedev(1, 7);
  }

private:
  std::string mFolder;
  std::string mPath;
};

/// While it lives, no file of this process may grow past `bytes`: a write
/// that crosses the limit writes what fits and the next one fails with
/// EFBIG, as on a disk with that much room left (the signal such a write
/// raises is ignored meanwhile). The limit is process-wide: each test runs
/// in a process of its own.
class ScopedFileSizeLimit {
public:
  explicit ScopedFileSizeLimit(rlim_t bytes) {
    mSignal = ::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &mSaved), 0);
    rlimit limit = mSaved;
    limit.rlim_cur = bytes;
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
  }
  ~ScopedFileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &mSaved);
    ::signal(SIGXFSZ, mSignal);
  }
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

private:
  rlimit mSaved{};
  void (*mSignal)(int) = nullptr;
};

} // namespace qztest
