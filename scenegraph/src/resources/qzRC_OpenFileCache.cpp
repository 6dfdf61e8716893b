#include "resources/qzRC_OpenFileCache.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qz {

namespace {

const std::string kDataName = "qzRC_OpenFileCache";

thread_local qzRC_OpenFileCache* tCurrent = nullptr;

/// A descriptor of the file and what it is, or -1 (errno set).
int openChecked(const std::string& path, struct stat& info) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || info.st_size < 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

} // namespace

qzRC_OpenFileCache::Scope::Scope(qzRC_WorkingThreadContext& context) : mPrevious(tCurrent) {
  auto* cache = dynamic_cast<qzRC_OpenFileCache*>(context.getThreadData(kDataName));
  if (!cache) {
    cache = new qzRC_OpenFileCache();
    const bool set = context.setThreadData(kDataName, cache);
    assert(set && "another kind of data under the cache's name");
    if (!set) {
      delete cache;
      cache = nullptr;
    }
  }
  tCurrent = cache;
}

qzRC_OpenFileCache::Scope::~Scope() { tCurrent = mPrevious; }

qzRC_OpenFileCache::~qzRC_OpenFileCache() {
  assert(tCurrent != this);
  closeAll();
}

void qzRC_OpenFileCache::closeAll() {
  for (const File& file : mFiles) ::close(file.fd);
  mFiles.clear();
}

qzRC_OpenFileCache* qzRC_OpenFileCache::current() { return tCurrent; }

int qzRC_OpenFileCache::open(const std::string& path, std::uint64_t& size) {
  auto found = std::find_if(mFiles.begin(), mFiles.end(), [&path](const File& file) { return file.path == path; });
  if (found != mFiles.end()) {
    // One look at the name per read: a file replaced under it (written
    // beside and renamed over) is another file, and one that grew has its
    // new size. Cheaper than the open, check and close it replaces.
    struct stat now {};
    if (::stat(path.c_str(), &now) == 0 && now.st_dev == found->device && now.st_ino == found->inode &&
        now.st_size >= 0) {
      found->size = std::uint64_t(now.st_size);
    } else {
      ::close(found->fd);
      mFiles.erase(found);
      found = mFiles.end();
    }
  }
  if (found == mFiles.end()) {
    struct stat opened {};
    int fd = openChecked(path, opened);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE) && !mFiles.empty()) {
      // Out of descriptors: the ones kept here must not make a read fail
      // that would succeed without them.
      closeAll();
      fd = openChecked(path, opened);
    }
    if (fd < 0) return -1;
    if (mFiles.size() == kMaxFiles) {
      ::close(mFiles.back().fd);
      mFiles.pop_back();
    }
    mFiles.insert(mFiles.begin(), File{path, fd, std::uint64_t(opened.st_size), opened.st_dev, opened.st_ino});
  } else if (found != mFiles.begin()) {
    std::rotate(mFiles.begin(), found, found + 1);
  }
  size = mFiles.front().size;
  return mFiles.front().fd;
}

} // namespace qz
