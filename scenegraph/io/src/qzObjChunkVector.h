#pragma once

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <memory>
#include <new>
#include <vector>

namespace qz {

/// A list of plain records kept in fixed pages, so that growing it never
/// moves what it holds and never asks for one block the size of the file.
///
/// Out of core, at most a budget of pages stays in memory; the least
/// recently used one goes to the list's page file (made with O_EXCL and
/// O_NOFOLLOW inside the load's private folder) and comes back on demand.
/// Records are read by value, so no reference outlives a page. A failed
/// page write or read is sticky: failed() tells, and the reads give zeros.
template <class T> class qzObjChunkVector {
public:
  static constexpr std::uint64_t kPageRecords = 4096;
  static constexpr std::uint64_t kPageBytes = kPageRecords * sizeof(T);

  qzObjChunkVector() = default;
  qzObjChunkVector(qzObjChunkVector&& other) noexcept { *this = std::move(other); }
  qzObjChunkVector& operator=(qzObjChunkVector&& other) noexcept {
    if (this != &other) {
      clear();
      mPages = std::move(other.mPages);
      mLastUse = std::move(other.mLastUse);
      mSize = other.mSize;
      mClock = other.mClock;
      mResident = other.mResident;
      mMaxPages = other.mMaxPages;
      mFd = other.mFd;
      mCreated = other.mCreated;
      mPath = std::move(other.mPath);
      mFailed = other.mFailed;
      other.mFd = -1;
      other.mCreated = false;
      other.mSize = 0;
      other.mResident = 0;
    }
    return *this;
  }
  ~qzObjChunkVector() { clear(); }

  /// Pages go to path once more than maxPages (0 counts as 1) are held.
  void pageTo(const std::string& path, std::uint64_t maxPages) {
    mPath = path;
    mMaxPages = maxPages == 0 ? 1 : maxPages;
  }

  bool push_back(const T& value) {
    const std::uint64_t page = mSize / kPageRecords;
    try {
      if (page == mPages.size()) {
        if (!makeRoom()) return false;
        mPages.emplace_back(new T[kPageRecords]);
        mLastUse.push_back(++mClock);
        ++mResident;
      } else if (!touch(page)) {
        return false;
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    mPages[page][mSize % kPageRecords] = value;
    ++mSize;
    return true;
  }
  /// Out of core, sends every page held to the file and closes it until
  /// the next page moves; false when a write fails (the list is failed
  /// then). In memory, nothing.
  bool releasePages() {
    if (!paged()) return true;
    for (std::uint64_t p = 0; p < mPages.size(); ++p) {
      if (!mPages[p]) continue;
      if (!writePage(p, mPages[p].get())) {
        mFailed = true;
        return false;
      }
      mPages[p].reset();
      --mResident;
    }
    // A list left behind keeps no descriptor: a file of many groups
    // would otherwise meet the process's limit.
    if (mFd >= 0) {
      ::close(mFd);
      mFd = -1;
    }
    return true;
  }
  void pop_back() {
    if (mSize > 0) --mSize;
  }
  std::uint64_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  bool failed() const { return mFailed; }
  /// i must be below size().
  T operator[](std::uint64_t i) const {
    auto* self = const_cast<qzObjChunkVector*>(this);
    if (!self->touch(i / kPageRecords)) return T{};
    return mPages[i / kPageRecords][i % kPageRecords];
  }
  void clear() {
    mPages.clear();
    mLastUse.clear();
    mSize = 0;
    mResident = 0;
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    if (mCreated) ::unlink(mPath.c_str());
    mCreated = false;
  }

private:
  bool paged() const { return !mPath.empty(); }

  // Makes page resident and most recently used.
  bool touch(std::uint64_t page) {
    if (!mPages[page]) {
      if (mFailed || !makeRoom()) return false;
      std::unique_ptr<T[]> data(new (std::nothrow) T[kPageRecords]);
      if (!data || !readPage(page, data.get())) {
        mFailed = true;
        return false;
      }
      mPages[page] = std::move(data);
      ++mResident;
    }
    mLastUse[page] = ++mClock;
    return true;
  }

  // Sends the least recently used page to the file when the budget is full.
  bool makeRoom() {
    if (!paged() || mResident < mMaxPages) return true;
    std::uint64_t victim = UINT64_MAX, oldest = UINT64_MAX;
    for (std::uint64_t p = 0; p < mPages.size(); ++p)
      if (mPages[p] && mLastUse[p] < oldest) {
        oldest = mLastUse[p];
        victim = p;
      }
    if (victim == UINT64_MAX) return true;
    if (!writePage(victim, mPages[victim].get())) {
      mFailed = true;
      return false;
    }
    mPages[victim].reset();
    --mResident;
    return true;
  }

  bool open() {
    if (mFd >= 0) return true;
    // Made once; opened again only as the file this list made.
    const int create = mCreated ? 0 : O_CREAT | O_EXCL;
    mFd = ::open(mPath.c_str(), O_RDWR | create | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (mFd >= 0) mCreated = true;
    return mFd >= 0;
  }
  bool writePage(std::uint64_t page, const T* data) {
    if (!open()) return false;
    const auto* bytes = reinterpret_cast<const char*>(data);
    for (std::uint64_t done = 0; done < kPageBytes;) {
      const ssize_t n = ::pwrite(mFd, bytes + done, kPageBytes - done, off_t(page * kPageBytes + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::uint64_t(n);
    }
    return true;
  }
  bool readPage(std::uint64_t page, T* data) {
    if (!mCreated || !open()) return false;
    auto* bytes = reinterpret_cast<char*>(data);
    for (std::uint64_t done = 0; done < kPageBytes;) {
      const ssize_t n = ::pread(mFd, bytes + done, kPageBytes - done, off_t(page * kPageBytes + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += std::uint64_t(n);
    }
    return true;
  }

  std::vector<std::unique_ptr<T[]>> mPages;
  std::vector<std::uint64_t> mLastUse;
  std::uint64_t mSize = 0;
  std::uint64_t mClock = 0;
  std::uint64_t mResident = 0;
  std::uint64_t mMaxPages = 1;
  int mFd = -1;
  bool mCreated = false;
  std::string mPath;
  bool mFailed = false;
};

struct qzObjVertex {
  float x, y, z;
};
struct qzObjTCoord {
  float u, v, w;
  std::int32_t count;
};
/// Position, normal and texture-coordinate index, 0-based; bit 62 of the
/// position marks the first and last triangle of a split polygon.
struct qzObjFaceOffset {
  std::int64_t position, normal, texCoord;
};

enum qzObjFaceType : std::int32_t {
  OBJ_FACE_V = 0,
  OBJ_FACE_V_VT = 1,
  OBJ_FACE_V_VN = 2,
  OBJ_FACE_V_VT_VN = 3,
  OBJ_FACE_UNDEFINED = 4,
};

} // namespace qz
