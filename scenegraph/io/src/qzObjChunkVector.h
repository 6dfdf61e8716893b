#pragma once

#include "qzObjPageFolder.h"

#include <qzSystem/qzHugePageAllocator.h>

#include <cerrno>
#include <cstdint>
#include <algorithm>
#include <fcntl.h>
#include <list>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qz {

/// A list of plain records kept in pages of kPageRecords, so that growing
/// it never moves what it holds and never asks for one block the size of
/// the file. The first page's storage grows with its records, so a list of
/// a few records (a group of one face) costs a few records; out of core
/// every page grows so.
///
/// Out of core, at most a budget of pages stays in memory; the least
/// recently used one goes to its own page file in the load's page folder,
/// named by the list's stem, the page number and ".dat". A page file is
/// made when its page first leaves memory, opened for each write or read
/// only (no descriptor is held), and only what it does not hold yet is
/// written. Appending to a page that left memory reads nothing back: the
/// new records gather in a tail of their own, which the next write appends
/// to the file. A page is read back whole only when a record of it is read,
/// so a load that reads no record until its file is read, reads each page
/// once. When the page folder cannot be made, the list keeps its pages in
/// memory.
///
/// Records are read by value, so no reference outlives a page. A failed
/// page write or read is sticky: failed() tells, and the reads give zeros.
template <class T> class qzObjChunkVector {
public:
  static constexpr std::uint64_t kPageRecords = 32768;

  qzObjChunkVector() = default;
  qzObjChunkVector(qzObjChunkVector&& other) noexcept { *this = std::move(other); }
  qzObjChunkVector& operator=(qzObjChunkVector&& other) noexcept {
    if (this != &other) {
      clear();
      mPages = std::move(other.mPages);
      mResident = std::move(other.mResident);
      mSize = other.mSize;
      mMaxPages = other.mMaxPages;
      mFolder = other.mFolder;
      mStem = std::move(other.mStem);
      mFailed = other.mFailed;
      mTail = other.mTail;
      mTailEnd = other.mTailEnd;
      mSlabs = std::move(other.mSlabs);
      mSlabFree = other.mSlabFree;
      other.mTail = other.mTailEnd = nullptr;
      other.mSlabs.clear();
      other.mSlabFree = 0;
      other.mPages.clear();
      other.mResident.clear();
      other.mSize = 0;
      other.mFolder = nullptr;
    }
    return *this;
  }
  qzObjChunkVector(const qzObjChunkVector&) = delete;
  qzObjChunkVector& operator=(const qzObjChunkVector&) = delete;
  ~qzObjChunkVector() { clear(); }

  /// Pages go to files of folder named stem + page number + ".dat" once
  /// more than maxPages (0 counts as 1) are held. The folder outlives the
  /// list's pages: clear() the list before the folder goes.
  void pageTo(qzObjPageFolder& folder, const std::string& stem, std::uint64_t maxPages) {
    mFolder = &folder;
    mStem = stem;
    mTail = mTailEnd = nullptr;
    mMaxPages = maxPages == 0 ? 1 : maxPages;
  }

  bool push_back(const T& value) {
    if (mTail != mTailEnd) {
      *mTail++ = value;
      ++mSize;
      return true;
    }
    return pushToPage(value);
  }

  /// Out of core, writes what every page held in memory adds to its file and
  /// lets it go; false when a write fails (the list is failed then). In
  /// memory, nothing.
  bool releasePages() {
    while (paged() && !mResident.empty()) {
      const std::uint64_t page = mResident.back();
      if (!evict(page)) return false;
    }
    return true;
  }
  void pop_back() {
    if (mSize == 0) return;
    --mSize;
    mTail = mTailEnd = nullptr;
    // A record on file that goes is written again when the slot is reused;
    // a tail that held only what went starts again at the slot.
    Page& p = mPages[mSize / kPageRecords];
    const auto slot = std::uint32_t(mSize % kPageRecords);
    p.onFile = std::min(p.onFile, slot);
    p.base = std::min(p.base, slot);
  }
  /// The bytes of page storage held in memory.
  std::uint64_t residentBytes() const {
    std::uint64_t bytes = 0;
    for (const std::uint64_t page : mResident) bytes += std::uint64_t(mPages[page].capacity) * sizeof(T);
    return bytes;
  }
  std::uint64_t size() const { return mSize; }
  bool empty() const { return mSize == 0; }
  bool failed() const { return mFailed; }
  /// i must be below size().
  T operator[](std::uint64_t i) const {
    const Page& p = mPages[i / kPageRecords];
    // In memory every page stays where it is; out of core the page read
    // last needs no move in the use order.
    if (!paged() || (p.data && p.base == 0 && p.use == mResident.begin())) return p.data[i % kPageRecords];
    auto* self = const_cast<qzObjChunkVector*>(this);
    if (!self->touchWhole(i / kPageRecords)) return T{};
    return p.data[i % kPageRecords];
  }
  /// Calls visit(i, record) for the records in order until it answers
  /// false. Pages held in memory are read where they are; a page on file is
  /// read once into a buffer of one page, which it does not take from the
  /// budget: nothing is written or moved in the use order, so a list read
  /// once after it was filled reads its file once. False when visit stopped
  /// the walk or a page could not be read (the list is failed then).
  template <class Visit> bool forEachInOrder(Visit visit) const {
    std::unique_ptr<T[]> scratch;
    for (std::uint64_t page = 0; page < mPages.size(); ++page) {
      const Page& p = mPages[page];
      const std::uint32_t records = recordsOf(page);
      const T* data = p.data;
      if (!paged() || (p.data && p.base == 0)) {
        if (records != 0 && !data) return false;
      } else {
        auto* self = const_cast<qzObjChunkVector*>(this);
        if (!scratch) scratch.reset(new (std::nothrow) T[kPageRecords]);
        // On file: the records before a tail's start, or all of them.
        const std::uint32_t fromFile = p.data ? p.base : records;
        if (mFailed || !scratch || !self->readPage(page, p, scratch.get(), fromFile)) {
          self->mFailed = true;
          return false;
        }
        if (p.data) std::copy(p.data, p.data + (records - p.base), scratch.get() + p.base);
        data = scratch.get();
      }
      const std::uint64_t first = page * kPageRecords;
      for (std::uint32_t k = 0; k < records; ++k)
        if (!visit(first + k, data[k])) return false;
    }
    return true;
  }
  void clear() {
    for (std::uint64_t page = 0; page < mPages.size(); ++page)
      if (mPages[page].created) ::unlink(pathOf(page).c_str());
    mPages.clear();
    mResident.clear();
    mSize = 0;
    mTail = mTailEnd = nullptr;
    for (T* slab : mSlabs) freeOnHugePages(slab);
    mSlabs.clear();
    mSlabFree = 0;
  }

private:
  // A slab holds as many pages as fit two huge pages, so that filling a
  // long list in memory takes a page fault per 2 MiB rather than per 4 KiB.
  // A list shorter than a slab keeps its pages on the heap, so the slabs'
  // room left unused (less than one slab) is never more than what the
  // list holds.
  static constexpr std::uint64_t kSlabPages =
      std::max<std::uint64_t>(1, 2 * kHugePageBytes / (kPageRecords * sizeof(T)));
  static constexpr std::uint64_t kSlabRecords = kSlabPages * kPageRecords;

  bool pushToPage(const T& value) {
    const std::uint64_t page = mSize / kPageRecords;
    const auto slot = std::uint32_t(mSize % kPageRecords);
    try {
      if (page == mPages.size()) {
        if (!makeRoom()) return false;
        Page fresh;
        // Past the first page the list is long: in memory its pages come at
        // full size rather than doubling into it, copying each record twice,
        // and once it fills a slab, from slabs.
        if (!paged() && page >= kSlabPages)
          fromSlab(fresh);
        else if (!grow(fresh, page == 0 || paged() ? 1 : kPageRecords))
          return false;
        mPages.push_back(std::move(fresh));
        resident(page);
      } else if (!mPages[page].data) {
        // Left memory: the new records start a tail; the file keeps the rest.
        if (mFailed || !makeRoom()) return false;
        Page& p = mPages[page];
        p.base = slot;
        if (!grow(p, 1)) return false;
        resident(page);
      } else if (paged()) {
        mResident.splice(mResident.begin(), mResident, mPages[page].use);
      }
      Page& p = mPages[page];
      const std::uint32_t at = slot - p.base;
      if (at == p.capacity && !grow(p, at + 1)) return false;
      p.data[at] = value;
    } catch (const std::bad_alloc&) {
      return false;
    }
    ++mSize;
    // The rest of the page's storage takes the next records directly, until
    // the page leaves memory or moves.
    Page& p = mPages[page];
    mTail = p.data + (slot - p.base) + 1;
    mTailEnd = p.data + p.capacity;
    return true;
  }

  struct Page {
    // The records from slot base on: the page's own block, or its share of
    // a slab. Only a tail appended after the page left memory starts past 0;
    // the file then holds the slots before base.
    T* data = nullptr;
    std::unique_ptr<T[]> own;
    std::uint32_t capacity = 0;
    std::uint32_t base = 0;
    // Records the page file holds, from the page's start; never below base.
    std::uint32_t onFile = 0;
    bool created = false;
    // Where the page stands in mResident while it is in memory.
    std::list<std::uint64_t>::iterator use;
  };

  bool paged() const { return mFolder != nullptr; }
  std::string pathOf(std::uint64_t page) const {
    return mFolder->path() + "/" + mStem + std::to_string(page) + ".dat";
  }
  // A page past the last record (records taken back across its start)
  // holds none.
  std::uint32_t recordsOf(std::uint64_t page) const {
    const std::uint64_t begin = page * kPageRecords;
    if (mSize <= begin) return 0;
    return std::uint32_t(std::min(mSize - begin, kPageRecords));
  }

  // Doubling up to the page's end: what a page holds in memory stays within
  // twice its records.
  static std::uint64_t grown(std::uint64_t capacity, std::uint64_t needed, std::uint64_t limit) {
    if (capacity == 0) capacity = 4;
    while (capacity < needed) capacity *= 2;
    return std::min(capacity, limit);
  }
  bool grow(Page& p, std::uint64_t needed) {
    const std::uint64_t capacity = grown(p.capacity, needed, kPageRecords - p.base);
    std::unique_ptr<T[]> data(new (std::nothrow) T[capacity]);
    if (!data) return false;
    std::copy(p.data, p.data + p.capacity, data.get());
    p.own = std::move(data);
    p.data = p.own.get();
    p.capacity = std::uint32_t(capacity);
    return true;
  }

  // A full page in the current slab, a new slab when it is full; throws
  // std::bad_alloc when none can be had.
  void fromSlab(Page& p) {
    if (mSlabFree == 0) {
      mSlabs.reserve(mSlabs.size() + 1);
      mSlabs.push_back(static_cast<T*>(allocateOnHugePages(kSlabRecords * sizeof(T))));
      mSlabFree = kSlabPages;
    }
    p.data = mSlabs.back() + (kSlabPages - mSlabFree--) * kPageRecords;
    p.capacity = std::uint32_t(kPageRecords);
  }

  // Lets go of a page's records; a share of a slab stays with the slab.
  static void release(Page& p) {
    p.own.reset();
    p.data = nullptr;
    p.capacity = 0;
    p.base = 0;
  }

  // The page in memory, most recently used first.
  void resident(std::uint64_t page) {
    mResident.push_front(page);
    mPages[page].use = mResident.begin();
  }

  // Makes the whole of page resident and most recently used: the records
  // on file, then those of a tail.
  bool touchWhole(std::uint64_t page) {
    Page& p = mPages[page];
    if (p.data && p.base == 0) {
      if (p.use != mResident.begin()) mResident.splice(mResident.begin(), mResident, p.use);
      return true;
    }
    if (mFailed) return false;
    mTail = mTailEnd = nullptr;
    const bool wasResident = p.data != nullptr;
    if (!wasResident && !makeRoom()) return false;
    const std::uint32_t records = recordsOf(page);
    const std::uint32_t fromFile = wasResident ? p.base : records;
    const std::uint64_t capacity = grown(0, records, kPageRecords);
    std::unique_ptr<T[]> data(new (std::nothrow) T[capacity]);
    if (!data || !readPage(page, p, data.get(), fromFile)) {
      if (wasResident) mResident.erase(p.use);
      release(p);
      mFailed = true;
      return false;
    }
    if (wasResident) {
      std::copy(p.data, p.data + (records - p.base), data.get() + p.base);
      mResident.splice(mResident.begin(), mResident, p.use);
    } else {
      resident(page);
    }
    p.own = std::move(data);
    p.data = p.own.get();
    p.capacity = std::uint32_t(capacity);
    p.base = 0;
    return true;
  }

  // Sends the least recently used page to its file when the budget is full.
  bool makeRoom() {
    if (!paged() || mResident.size() < mMaxPages) return true;
    return evict(mResident.back());
  }

  bool evict(std::uint64_t page) {
    Page& p = mPages[page];
    if (!p.created && !mFolder->ensure()) {
      // No folder, so no page of this list has left memory: all stay.
      mFolder = nullptr;
      mResident.clear();
      return true;
    }
    if (!writePage(page, p)) {
      mFailed = true;
      return false;
    }
    mTail = mTailEnd = nullptr;
    mResident.erase(p.use);
    release(p);
    return true;
  }

  // Appends to the page file the records it does not hold yet.
  bool writePage(std::uint64_t page, Page& p) {
    const std::uint32_t records = recordsOf(page);
    if (p.onFile >= records) return true;
    // Made once, and only as a new file of this list's private folder; then
    // opened again only as that file.
    const int fd = ::open(pathOf(page).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | (p.created ? 0 : O_CREAT | O_EXCL),
                          0600);
    if (fd < 0) return false;
    p.created = true;
    const auto* bytes = reinterpret_cast<const char*>(p.data + (p.onFile - p.base));
    const std::uint64_t length = std::uint64_t(records - p.onFile) * sizeof(T);
    const off_t start = off_t(std::uint64_t(p.onFile) * sizeof(T));
    bool written = true;
    for (std::uint64_t done = 0; done < length && written;) {
      const ssize_t n = ::pwrite(fd, bytes + done, length - done, start + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      written = n > 0;
      if (written) done += std::uint64_t(n);
    }
    if (::close(fd) != 0) written = false;
    if (written) p.onFile = records;
    return written;
  }

  // Reads the first records of the page file into data.
  bool readPage(std::uint64_t page, const Page& p, T* data, std::uint32_t records) {
    if (records == 0) return true;
    if (!p.created || p.onFile < records) return false;
    const int fd = ::open(pathOf(page).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    auto* bytes = reinterpret_cast<char*>(data);
    const std::uint64_t length = std::uint64_t(records) * sizeof(T);
    bool read = true;
    for (std::uint64_t done = 0; done < length && read;) {
      const ssize_t n = ::pread(fd, bytes + done, length - done, off_t(done));
      if (n < 0 && errno == EINTR) continue;
      read = n > 0;
      if (read) done += std::uint64_t(n);
    }
    ::close(fd);
    return read;
  }

  std::vector<Page> mPages;
  std::list<std::uint64_t> mResident;
  std::uint64_t mSize = 0;
  std::uint64_t mMaxPages = 1;
  // Out of core, the folder of the page files and this list's file stem.
  qzObjPageFolder* mFolder = nullptr;
  std::string mStem;
  bool mFailed = false;
  // The free slots of the last page's storage, [mTail, mTailEnd); empty when
  // the next record must go the slow way.
  T* mTail = nullptr;
  T* mTailEnd = nullptr;
  // In memory, a long list's pages past its first slab's worth come from
  // slabs of whole pages on huge pages, and the last slab has mSlabFree
  // pages left.
  std::vector<T*> mSlabs;
  std::uint64_t mSlabFree = 0;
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
