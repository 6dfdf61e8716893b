#include <LiveGenCore/GeometricDataCache.h>

#include "GeometricDataCacheClock.h"

#include <LiveGenCore/ofMirror.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <list>
#include <malloc.h>
#include <map>
#include <new>
#include <set>
#include <sys/stat.h>
#include <unordered_map>

namespace ofLoader {

namespace impl {

namespace {
std::atomic<tCacheClock> gClock{nullptr};
} // namespace

void setCacheClock(tCacheClock clock) { gClock.store(clock); }

std::int64_t cacheNowSeconds() {
  if (const tCacheClock clock = gClock.load()) return clock();
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

} // namespace impl

namespace {

constexpr char kMagic[4] = {'O', 'T', 'F', 'L'};
constexpr std::size_t kStreamBuffer = 1 << 20;
constexpr std::uint64_t kRecordBytes = 24;
/// The most that the allocator may round a block up by, for the validity check.
constexpr std::uint64_t kAllocatorSlack = 32;

/// One source model's data. The key (build index, source model id, version)
/// orders the index set; the rest changes while the record sits in it.
struct FileRecord {
  std::uint32_t mDmuIndex = 0;
  std::uint32_t mSourceModelId = 0;
  std::uint32_t mHighDefVersion = 0;
  mutable std::uint32_t mSize = 0;
  mutable std::int32_t mLastAccess = 0;
  mutable bool mChecked = false;
  /// The entry of the open build that refers to this record; 0 for none.
  mutable std::uint32_t mOwner = 0;
};

struct RecordOrder {
  bool operator()(const FileRecord& a, const FileRecord& b) const {
    if (a.mDmuIndex != b.mDmuIndex) return a.mDmuIndex < b.mDmuIndex;
    if (a.mSourceModelId != b.mSourceModelId) return a.mSourceModelId < b.mSourceModelId;
    return a.mHighDefVersion < b.mHighDefVersion;
  }
};

using tIndex = std::set<FileRecord, RecordOrder>;

/// Ids most recent first, with constant-time find, move and remove.
class LruList {
public:
  void touch(std::uint32_t id) {
    remove(id);
    mOrder.push_front(id);
    mWhere[id] = mOrder.begin();
  }
  void pushBack(std::uint32_t id) {
    remove(id);
    mOrder.push_back(id);
    mWhere[id] = std::prev(mOrder.end());
  }
  void remove(std::uint32_t id) {
    const auto found = mWhere.find(id);
    if (found == mWhere.end()) return;
    mOrder.erase(found->second);
    mWhere.erase(found);
  }
  std::uint32_t popBack() {
    const std::uint32_t id = mOrder.back();
    remove(id);
    return id;
  }
  bool empty() const { return mOrder.empty(); }
  std::size_t size() const { return mOrder.size(); }
  void clear() {
    mOrder.clear();
    mWhere.clear();
  }
  const std::list<std::uint32_t>& items() const { return mOrder; }
  bool consistent() const { return mWhere.size() == mOrder.size(); }

private:
  std::list<std::uint32_t> mOrder;
  std::unordered_map<std::uint32_t, std::list<std::uint32_t>::iterator> mWhere;
};

struct Entry {
  const FileRecord* mRecord = nullptr; // in the index while on disk, else mOwn
  std::unique_ptr<FileRecord> mOwn;
  std::unique_ptr<char[]> mData;
  /// The bytes mData holds room for: its copy's size, or up to an eighth more
  /// when the block was taken over from an evicted copy.
  std::uint64_t mDataBytes = 0;
  bool mInMemory = false;
  bool mOnDisk = false;
};

void debugLine(const std::string& text) { qz::qzLogObject(qz::DEBUG, "", qz::qzLog::editPtr()) << text; }

template <typename T> void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

/// Reads little-endian values from a byte string, never past its end.
struct Reader {
  const std::string& bytes;
  std::size_t offset = 0;
  bool good = true;
  std::uint64_t left() const { return bytes.size() - offset; }
  template <typename T> T get() {
    T value{};
    if (left() < sizeof(T)) {
      good = false;
      offset = bytes.size();
      return value;
    }
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    offset += sizeof(T);
    return value;
  }
};

} // namespace

struct GeometricDataCache::Private {
  tIndex mDiskIndex;
  std::vector<Entry> mEntries;
  std::map<std::uint32_t, std::uint32_t> mReadCounts;
  std::string mRepositoryUtf8;
  LruList mMemoryLru;
  LruList mDiskLru;
  std::list<const FileRecord*> mStaleFiles;
  std::vector<std::string> mDmuKeys;
  /// The position of each key of mDmuKeys: an index of many builds loads in
  /// linear time.
  std::unordered_map<std::string, std::uint32_t> mDmuKeyIndex;
  std::int64_t mTimeBase = 0;
  std::uint64_t mPendingMaxDiskSize = 0;
  std::uint64_t mMaxDiskSize = 0;
  std::uint64_t mCurrentDiskSize = 0;
  std::uint64_t mPendingMaxMemorySize = 0;
  std::uint64_t mMaxMemorySize = 0;
  std::uint64_t mCurrentMemorySize = 0;
  std::uint64_t mTmpFileCounter = 0;
  bool mBuildOpen = false;

  bool valid(std::uint32_t id) const { return id != 0 && id < mEntries.size(); }
  std::int32_t now() const { return std::int32_t(std::uint32_t(impl::cacheNowSeconds() - mTimeBase)); }
  bool pendingRead(std::uint32_t id) const { return mReadCounts.count(id) != 0; }

  std::string buildFolder(const FileRecord& record) const {
    return mRepositoryUtf8 + "/" + mDmuKeys[record.mDmuIndex];
  }
  std::string dataFile(const FileRecord& record) const {
    return buildFolder(record) + "/" + std::to_string(record.mSourceModelId) + "_" +
           std::to_string(record.mHighDefVersion) + "." + of::ofMirror::sUtf8HighResMirrorFileExt;
  }
  std::string indexFile() const { return mRepositoryUtf8 + "/cache.dat"; }

  /// The position of key in mDmuKeys, added at the end when new.
  std::uint32_t keyIndex(std::string key, bool& known) {
    const auto [at, added] = mDmuKeyIndex.try_emplace(key, std::uint32_t(mDmuKeys.size()));
    known = !added;
    if (added) mDmuKeys.push_back(std::move(key));
    return at->second;
  }

  static void take(std::uint64_t& total, std::uint64_t amount) { total = total >= amount ? total - amount : 0; }

  /// Removes a data file; the eviction paths say so when it was not there.
  static void removeFile(const std::string& path, bool report) {
    if (!qz::qzDirUtils::RemoveFileUtf8(path) && report)
      debugLine("Trying to remove file " + path + " but file was already removed");
  }

  /// The entry leaves the index with its own copy of the record.
  void detach(Entry& entry) {
    if (entry.mOwn && entry.mRecord == entry.mOwn.get()) return;
    entry.mOwn = std::make_unique<FileRecord>(*entry.mRecord);
    entry.mOwn->mOwner = 0;
    const auto found = mDiskIndex.find(*entry.mOwn);
    if (found != mDiskIndex.end() && &*found == entry.mRecord) mDiskIndex.erase(found);
    entry.mRecord = entry.mOwn.get();
  }

  void eraseRecord(const FileRecord* record) {
    const FileRecord key = *record;
    mDiskIndex.erase(key);
  }

  /// The entry's own record enters the index. A stale record of the same
  /// file is taken over; one that another entry of the build owns (the same
  /// source model listed twice) refuses it.
  bool attach(Entry& entry, std::uint32_t id) {
    auto found = mDiskIndex.find(*entry.mRecord);
    if (found != mDiskIndex.end()) {
      if (found->mOwner != 0 && found->mOwner != id) return false;
      if (found->mOwner == 0) {
        mStaleFiles.remove(&*found);
        take(mCurrentDiskSize, found->mSize);
      }
    } else {
      found = mDiskIndex.insert(*entry.mRecord).first;
    }
    found->mOwner = id;
    entry.mRecord = &*found;
    entry.mOwn.reset();
    return true;
  }

  void freeMemory(Entry& entry) {
    entry.mData.reset();
    entry.mDataBytes = 0;
    entry.mInMemory = false;
  }

  void touchMemory(std::uint32_t id) {
    if (mEntries[id].mInMemory) mMemoryLru.touch(id);
  }
  void touchDisk(std::uint32_t id) {
    Entry& entry = mEntries[id];
    if (!entry.mOnDisk) return;
    mDiskLru.touch(id);
    entry.mRecord->mLastAccess = now();
  }

  std::string newTmpFile(const FileRecord& record) {
    ++mTmpFileCounter;
    return buildFolder(record) + "/" + std::to_string(mTmpFileCounter) + ".tmp";
  }

  /// One read fewer; the last reader deletes a file evicted meanwhile.
  void endRead(std::uint32_t id) {
    const auto found = mReadCounts.find(id);
    if (found == mReadCounts.end()) return;
    if (--found->second != 0) return;
    mReadCounts.erase(found);
    if (valid(id) && !mEntries[id].mOnDisk) qz::qzDirUtils::RemoveFileUtf8(dataFile(*mEntries[id].mRecord));
  }

  /// Keeps bytes as the entry's memory copy, after room was made; false
  /// (nothing kept, the reservation given back) when it cannot be allocated.
  bool keepInMemory(std::uint32_t id, const std::vector<char>& bytes) {
    Entry& entry = mEntries[id];
    const std::uint64_t length = bytes.size();
    if (entry.mInMemory) {
      take(mCurrentMemorySize, entry.mRecord->mSize);
      if (entry.mRecord->mSize != length) freeMemory(entry);
      entry.mInMemory = false;
    }
    if (!entry.mOnDisk) entry.mRecord->mSize = std::uint32_t(length);
    // A full cache gives up an entry for this one: a block of that entry's
    // that fits is taken over, sparing a free and an allocation of the size
    // of a local copy on every hit from disk.
    if (const std::uint64_t reused = checkInMemory(length, entry.mData ? nullptr : &entry.mData)) entry.mDataBytes = reused;
    if (!entry.mData) {
      entry.mData.reset(new (std::nothrow) char[length]);
      entry.mDataBytes = entry.mData ? length : 0;
    }
    if (!entry.mData) {
      take(mCurrentMemorySize, length);
      if (!entry.mOnDisk) entry.mRecord->mSize = 0;
      return false;
    }
    std::memcpy(entry.mData.get(), bytes.data(), length);
    entry.mInMemory = true;
    mMemoryLru.touch(id);
    return true;
  }

  /// Drops the least recently used entries until bytesToAdd more fit the
  /// budget. With reuse, the first dropped block of room for bytesToAdd bytes
  /// up to an eighth more is moved there instead of being freed, and its room
  /// returned (0 when none was moved): the cache then holds at most that
  /// eighth more than it counts. The room, not the dropped copy's size,
  /// decides, so that a block handed on to ever smaller copies keeps to it.
  std::uint64_t checkInMemory(std::uint64_t bytesToAdd, std::unique_ptr<char[]>* reuse = nullptr) {
    std::uint64_t total = mCurrentMemorySize + bytesToAdd;
    std::uint64_t reused = 0;
    while (mMaxMemorySize != 0 && total > mMaxMemorySize && !mMemoryLru.empty()) {
      const std::uint32_t id = mMemoryLru.popBack();
      if (!valid(id)) continue;
      Entry& entry = mEntries[id];
      const std::uint64_t room = entry.mDataBytes;
      if (reuse && !*reuse && entry.mData && room >= bytesToAdd && room - bytesToAdd <= bytesToAdd / 8) {
        *reuse = std::move(entry.mData);
        reused = room;
      }
      freeMemory(entry);
      take(total, entry.mRecord->mSize);
      if (!entry.mOnDisk) entry.mRecord->mSize = 0;
    }
    mCurrentMemorySize = total;
    return reused;
  }

  void checkDisk(std::uint64_t bytesToAdd) {
    std::uint64_t total = mCurrentDiskSize + bytesToAdd;
    while (mMaxDiskSize != 0 && total > mMaxDiskSize) {
      if (!mStaleFiles.empty()) {
        const FileRecord* record = mStaleFiles.back();
        mStaleFiles.pop_back();
        take(total, record->mSize);
        removeFile(dataFile(*record), true);
        eraseRecord(record);
      } else if (!mDiskLru.empty()) {
        const std::uint32_t id = mDiskLru.popBack();
        if (!valid(id)) continue;
        Entry& entry = mEntries[id];
        const std::string path = dataFile(*entry.mRecord);
        take(total, entry.mRecord->mSize);
        entry.mOnDisk = false;
        entry.mRecord->mChecked = false;
        detach(entry);
        if (!entry.mInMemory) entry.mOwn->mSize = 0;
        if (!pendingRead(id)) removeFile(path, true);
      } else {
        break;
      }
    }
    mCurrentDiskSize = total;
  }

  /// Forgets the open build: memory data, entries, reads and lists.
  void closeBuild() {
    for (Entry& entry : mEntries) freeMemory(entry);
    for (const FileRecord& record : mDiskIndex) record.mOwner = 0;
    mEntries.clear();
    mReadCounts.clear();
    mMemoryLru.clear();
    mDiskLru.clear();
    mStaleFiles.clear();
    mCurrentMemorySize = 0;
    mBuildOpen = false;
  }

  /// Records of no entry, most recent first; equal times keep set order.
  void collectStaleFiles() {
    std::vector<const FileRecord*> stale;
    for (const FileRecord& record : mDiskIndex)
      if (record.mOwner == 0) stale.push_back(&record);
    std::stable_sort(stale.begin(), stale.end(),
                     [](const FileRecord* a, const FileRecord* b) { return a->mLastAccess > b->mLastAccess; });
    mStaleFiles.assign(stale.begin(), stale.end());
  }
};

GeometricDataCache::GeometricDataCache(const std::string& repositoryUtf8, std::uint64_t maxDiskSize,
                                       std::uint64_t maxMemorySize)
    : mPrivate(std::make_unique<Private>()) {
  Private& d = *mPrivate;
  d.mRepositoryUtf8 = repositoryUtf8;
  d.mTimeBase = impl::cacheNowSeconds();
  d.mMaxDiskSize = maxDiskSize;
  d.mMaxMemorySize = maxMemorySize;
  loadCache();
}

GeometricDataCache::~GeometricDataCache() {
  saveCache();
  mPrivate->closeBuild();
}

bool GeometricDataCache::IsValidBuildKey(const std::string& key) {
  return !key.empty() && key != "." && key != ".." && key.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

bool GeometricDataCache::setDMUInfosUtf8(const std::string& buildKey,
                                         const std::vector<of::SourceModelBuildIdInfo>& sourceModels) {
  Private& d = *mPrivate;
  d.closeBuild();
  saveCache();
  if (!IsValidBuildKey(buildKey)) {
    qz::qzLogObject(qz::CRITICAL, "", qz::qzLog::editPtr())
        << "Geometric cache refuses the build key '" << buildKey << "': it cannot name a folder";
    return false;
  }
  if (!qz::qzDirUtils::MkpathUtf8(d.mRepositoryUtf8 + "/" + buildKey)) return false;
  const std::int32_t now = d.now();
  bool isKnown = false;
  const std::uint32_t index = d.keyIndex(buildKey, isKnown);
  d.mEntries.resize(sourceModels.size());
  std::vector<std::pair<std::int32_t, std::uint32_t>> recent;
  for (std::uint32_t id = 1; id < sourceModels.size(); ++id) {
    Entry& entry = d.mEntries[id];
    FileRecord key;
    key.mDmuIndex = index;
    key.mSourceModelId = sourceModels[id].mSourceModelId;
    key.mHighDefVersion = sourceModels[id].mHighDefVersion;
    const auto found = isKnown ? d.mDiskIndex.find(key) : d.mDiskIndex.end();
    if (found != d.mDiskIndex.end() && found->mOwner == 0) {
      found->mOwner = id;
      entry.mRecord = &*found;
      entry.mOnDisk = true;
      recent.emplace_back(found->mLastAccess, id);
    } else {
      key.mLastAccess = now;
      entry.mOwn = std::make_unique<FileRecord>(key);
      entry.mRecord = entry.mOwn.get();
    }
  }
  d.collectStaleFiles();
  std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [time, id] : recent) d.mDiskLru.pushBack(id);
  d.mBuildOpen = true;
  return true;
}

bool GeometricDataCache::hasDataUtf8Impl(std::uint32_t id, std::vector<char>& bytes, bool& inMemory, bool& onDisk,
                                         std::string& path, std::uint64_t& size, bool use) const {
  Private& d = *mPrivate;
  if (!d.valid(id)) {
    inMemory = onDisk = false;
    path.clear();
    size = 0;
    bytes.clear();
    return false;
  }
  Entry& entry = d.mEntries[id];
  size = entry.mRecord->mSize;
  if (entry.mInMemory) {
    bytes.assign(entry.mData.get(), entry.mData.get() + entry.mRecord->mSize);
    if (use) {
      d.touchMemory(id);
      d.touchDisk(id);
    }
    inMemory = true;
    return true;
  }
  inMemory = false;
  onDisk = entry.mOnDisk;
  if (!entry.mOnDisk) {
    if (use) path = d.newTmpFile(*entry.mRecord);
    return true;
  }
  if (use) d.touchDisk(id);
  path = d.dataFile(*entry.mRecord);
  ++d.mReadCounts[id];
  return true;
}

void GeometricDataCache::removeRead(std::uint32_t id) { mPrivate->endRead(id); }

bool GeometricDataCache::addMemoryAndDiskData(std::uint32_t id, bool keep, const std::vector<char>& bytes) {
  Private& d = *mPrivate;
  d.endRead(id);
  if (!d.valid(id) || !keep || bytes.empty() || bytes.size() > UINT32_MAX) return false;
  Entry& entry = d.mEntries[id];
  // The memory copy and the file share one size: bytes of another length
  // than the file are not what the file holds.
  if (entry.mOnDisk && bytes.size() != entry.mRecord->mSize) return false;
  d.mMemoryLru.remove(id);
  const bool kept = d.keepInMemory(id, bytes);
  if (entry.mOnDisk) {
    d.mDiskLru.touch(id);
    entry.mRecord->mLastAccess = d.now();
    if (kept) entry.mRecord->mChecked = true;
  }
  return kept;
}

bool GeometricDataCache::addToDiskCacheUtf8(std::uint32_t id, bool keep, std::uint32_t size,
                                            const std::string& tmpPathUtf8) {
  Private& d = *mPrivate;
  d.mDiskLru.remove(id);
  if (!d.valid(id)) {
    qz::qzDirUtils::RemoveFileUtf8(tmpPathUtf8);
    return false;
  }
  Entry& entry = d.mEntries[id];
  // A record needs a size: an empty file is never stored.
  if (size == 0) keep = false;
  if (keep && d.pendingRead(id)) {
    if (entry.mOnDisk) {
      entry.mRecord->mLastAccess = d.now();
      d.mDiskLru.touch(id);
    }
    qz::qzDirUtils::RemoveFileUtf8(tmpPathUtf8);
    return entry.mOnDisk;
  }
  if (keep) {
    if (entry.mOnDisk) Private::take(d.mCurrentDiskSize, entry.mRecord->mSize);
    d.checkDisk(size);
    const std::string target = d.dataFile(*entry.mRecord);
    bool stored = qz::qzDirUtils::RenameFileUtf8(tmpPathUtf8, target);
    if (!stored) debugLine("Rename Failed !!! ");
    // The same source model listed twice in one build shares one file: the
    // first entry keeps it.
    if (stored && !entry.mOnDisk && !d.attach(entry, id)) stored = false;
    if (stored) {
      if (entry.mInMemory && entry.mRecord->mSize != size) {
        d.mMemoryLru.remove(id);
        Private::take(d.mCurrentMemorySize, entry.mRecord->mSize);
        d.freeMemory(entry);
      }
      entry.mRecord->mSize = size;
      entry.mOnDisk = true;
      entry.mRecord->mChecked = true;
      entry.mRecord->mLastAccess = d.now();
      d.mDiskLru.touch(id);
      return true;
    }
    Private::take(d.mCurrentDiskSize, size);
    if (entry.mOnDisk) d.detach(entry);
    entry.mOnDisk = false;
    entry.mOwn->mChecked = false;
    if (!entry.mInMemory) entry.mOwn->mSize = 0;
    qz::qzDirUtils::RemoveFileUtf8(tmpPathUtf8);
    return false;
  }
  if (entry.mOnDisk) {
    const std::string path = d.dataFile(*entry.mRecord);
    Private::take(d.mCurrentDiskSize, entry.mRecord->mSize);
    d.detach(entry);
    entry.mOnDisk = false;
    entry.mOwn->mChecked = false;
    if (!entry.mInMemory) entry.mOwn->mSize = 0;
    if (!d.pendingRead(id)) qz::qzDirUtils::RemoveFileUtf8(path);
  }
  qz::qzDirUtils::RemoveFileUtf8(tmpPathUtf8);
  return false;
}

void GeometricDataCache::addToCacheUtf8(std::uint32_t id, bool keep, const std::vector<char>& bytes,
                                        const std::string& tmpPathUtf8) {
  Private& d = *mPrivate;
  const std::uint32_t size = bytes.size() > UINT32_MAX ? 0 : std::uint32_t(bytes.size());
  addToDiskCacheUtf8(id, keep && size != 0, size, tmpPathUtf8);
  d.mMemoryLru.remove(id);
  if (!d.valid(id) || size == 0) return;
  Entry& entry = d.mEntries[id];
  if (entry.mOnDisk && entry.mRecord->mSize != size) {
    // The file under a reader was kept: these bytes are not its content.
    if (entry.mInMemory) d.mMemoryLru.touch(id);
    return;
  }
  d.keepInMemory(id, bytes);
}

bool GeometricDataCache::isInDiskCacheUtf8(std::uint32_t id, bool& onDisk, bool& inMemory, std::vector<char>& bytes,
                                           std::string& path) {
  Private& d = *mPrivate;
  if (!d.valid(id)) {
    onDisk = inMemory = false;
    bytes.clear();
    path.clear();
    return false;
  }
  Entry& entry = d.mEntries[id];
  if (entry.mOnDisk && !entry.mRecord->mChecked) {
    struct stat info {};
    const std::string file = d.dataFile(*entry.mRecord);
    if (::stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        std::uint64_t(info.st_size) == entry.mRecord->mSize)
      entry.mRecord->mChecked = true;
    else
      removeFromCache(id);
  }
  if (entry.mOnDisk) {
    d.touchDisk(id);
    path.clear();
    bytes.clear();
    onDisk = true;
    inMemory = false;
  } else if (entry.mInMemory) {
    bytes.assign(entry.mData.get(), entry.mData.get() + entry.mRecord->mSize);
    d.touchMemory(id);
    path = d.newTmpFile(*entry.mRecord);
    onDisk = false;
    inMemory = true;
  } else {
    path = d.newTmpFile(*entry.mRecord);
    onDisk = inMemory = false;
  }
  return true;
}

void GeometricDataCache::removeFromCache(std::uint32_t id) {
  Private& d = *mPrivate;
  d.mMemoryLru.remove(id);
  d.mDiskLru.remove(id);
  if (!d.valid(id)) return;
  Entry& entry = d.mEntries[id];
  const bool wasOnDisk = entry.mOnDisk;
  const std::string path = d.dataFile(*entry.mRecord);
  if (entry.mOnDisk) Private::take(d.mCurrentDiskSize, entry.mRecord->mSize);
  if (entry.mInMemory) Private::take(d.mCurrentMemorySize, entry.mRecord->mSize);
  entry.mOnDisk = false;
  d.freeMemory(entry);
  if (wasOnDisk) d.detach(entry);
  entry.mOwn->mSize = 0;
  entry.mOwn->mChecked = false;
  if (wasOnDisk && !d.pendingRead(id)) Private::removeFile(path, true);
}

bool GeometricDataCache::emptyDiskCache() {
  Private& d = *mPrivate;
  if (!d.mBuildOpen) {
    for (const FileRecord& record : d.mDiskIndex) {
      Private::take(d.mCurrentDiskSize, record.mSize);
      qz::qzDirUtils::RemoveFileUtf8(d.dataFile(record));
    }
    d.mDiskIndex.clear();
    return true;
  }
  while (!d.mDiskLru.empty()) {
    const std::uint32_t id = d.mDiskLru.items().front();
    d.mDiskLru.remove(id);
    Entry& entry = d.mEntries[id];
    const std::string path = d.dataFile(*entry.mRecord);
    Private::take(d.mCurrentDiskSize, entry.mRecord->mSize);
    entry.mOnDisk = false;
    d.detach(entry);
    entry.mOwn->mChecked = false;
    if (!entry.mInMemory) entry.mOwn->mSize = 0;
    if (!d.pendingRead(id)) qz::qzDirUtils::RemoveFileUtf8(path);
  }
  while (!d.mStaleFiles.empty()) {
    const FileRecord* record = d.mStaleFiles.back();
    d.mStaleFiles.pop_back();
    Private::take(d.mCurrentDiskSize, record->mSize);
    qz::qzDirUtils::RemoveFileUtf8(d.dataFile(*record));
    d.eraseRecord(record);
  }
  return d.mDiskLru.empty();
}

bool GeometricDataCache::getCacheTmpFileUtf8(std::uint32_t id, std::string& path) const {
  Private& d = *mPrivate;
  if (!d.valid(id)) {
    path.clear();
    return false;
  }
  path = d.newTmpFile(*d.mEntries[id].mRecord);
  return true;
}

bool GeometricDataCache::getSourceModelInfo(std::uint32_t id, std::uint32_t& sourceModelId,
                                            std::uint32_t& version) const {
  const Private& d = *mPrivate;
  if (!d.valid(id)) {
    sourceModelId = version = 0;
    return false;
  }
  sourceModelId = d.mEntries[id].mRecord->mSourceModelId;
  version = d.mEntries[id].mRecord->mHighDefVersion;
  return true;
}

void GeometricDataCache::processData() {
  Private& d = *mPrivate;
  if (d.mPendingMaxDiskSize != 0) {
    d.mMaxDiskSize = d.mPendingMaxDiskSize;
    d.mPendingMaxDiskSize = 0;
    d.checkDisk(0);
  }
  if (d.mPendingMaxMemorySize != 0) {
    d.mMaxMemorySize = d.mPendingMaxMemorySize;
    d.mPendingMaxMemorySize = 0;
    d.checkInMemory(0);
  }
}

void GeometricDataCache::setMaxDiskSize(std::uint64_t size) { mPrivate->mPendingMaxDiskSize = std::max<std::uint64_t>(size, 1); }
void GeometricDataCache::setMaxMemorySize(std::uint64_t size) {
  mPrivate->mPendingMaxMemorySize = std::max<std::uint64_t>(size, 1);
}
std::uint64_t GeometricDataCache::getMaxDiskSize() const { return mPrivate->mMaxDiskSize; }
std::uint64_t GeometricDataCache::getMaxMemorySize() const { return mPrivate->mMaxMemorySize; }
std::uint64_t GeometricDataCache::getCurrentDiskSize() const { return mPrivate->mCurrentDiskSize; }
std::uint64_t GeometricDataCache::getCurrentMemorySize() const { return mPrivate->mCurrentMemorySize; }
const std::string& GeometricDataCache::getOutRepositoryUtf8() const { return mPrivate->mRepositoryUtf8; }
void GeometricDataCache::checkDiskSize(std::uint64_t bytesToAdd) { mPrivate->checkDisk(bytesToAdd); }
void GeometricDataCache::checkInMemorySize(std::uint64_t bytesToAdd) { mPrivate->checkInMemory(bytesToAdd); }

bool GeometricDataCache::saveCache() const {
  const Private& d = *mPrivate;
  // Keys of no record are left out; the others are renumbered in key order.
  std::vector<std::uint64_t> counts(d.mDmuKeys.size(), 0);
  for (const FileRecord& record : d.mDiskIndex) ++counts[record.mDmuIndex];
  std::vector<std::uint32_t> renumbered(d.mDmuKeys.size(), 0);
  std::string body;
  body.append(kMagic, 4);
  put<std::uint16_t>(body, 1);
  put<std::uint16_t>(body, 0);
  std::uint32_t written = 0;
  for (std::size_t k = 0; k < counts.size(); ++k)
    if (counts[k] != 0) renumbered[k] = written++;
  put<std::uint32_t>(body, written);
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    put<std::uint32_t>(body, std::uint32_t(d.mDmuKeys[k].size()));
    body += d.mDmuKeys[k];
  }
  put<std::uint32_t>(body, std::uint32_t(d.mDiskIndex.size()));
  for (const FileRecord& record : d.mDiskIndex) {
    put<std::uint32_t>(body, record.mSize);
    put<std::int64_t>(body, d.mTimeBase + record.mLastAccess);
    put<std::uint32_t>(body, record.mSourceModelId);
    put<std::uint32_t>(body, record.mHighDefVersion);
    put<std::uint32_t>(body, renumbered[record.mDmuIndex]);
  }
  // Written beside the index and moved over it, so that a crash while
  // writing leaves the previous index whole.
  const std::string target = d.indexFile();
  const std::string tmp = target + ".new";
  // The body goes out in one write: a buffer larger than it serves nothing
  // (the index is saved at every build change, a few records as a rule).
  const std::size_t bufferSize = std::min(kStreamBuffer, std::max<std::size_t>(body.size(), 1));
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
  if (!buffer) return false;
  {
    std::ofstream file;
    file.rdbuf()->pubsetbuf(buffer.get(), std::streamsize(bufferSize));
    file.open(tmp, std::ios::binary | std::ios::trunc);
    if (!file) return false;
    file.write(body.data(), std::streamsize(body.size()));
    file.flush();
    if (!file.good()) {
      file.close();
      qz::qzDirUtils::RemoveFileUtf8(tmp);
      return false;
    }
  }
  return qz::qzDirUtils::RenameFileUtf8(tmp, target);
}

bool GeometricDataCache::loadCache() {
  Private& d = *mPrivate;
  if (d.mBuildOpen) return false;
  d.mCurrentDiskSize = 0;
  d.mDiskIndex.clear();
  d.mDmuKeys.clear();
  d.mDmuKeyIndex.clear();
  std::ifstream file(d.indexFile(), std::ios::binary);
  if (!file) return false;
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  Reader in{bytes};
  if (in.left() < 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) return false;
  in.offset = 4;
  in.get<std::uint16_t>();
  in.get<std::uint16_t>();
  const std::uint32_t keyCount = in.get<std::uint32_t>();
  if (!in.good || std::uint64_t(keyCount) * 4 > in.left()) return false;
  // A key listed twice names one folder: its records go to the first.
  std::vector<std::uint32_t> keyIndex(keyCount, 0);
  std::vector<bool> keyUsable(keyCount, false);
  for (std::uint32_t k = 0; k < keyCount; ++k) {
    const std::uint32_t length = in.get<std::uint32_t>();
    if (!in.good || length > in.left()) return false;
    std::string key = bytes.substr(in.offset, length);
    in.offset += length;
    keyUsable[k] = IsValidBuildKey(key);
    bool known = false;
    keyIndex[k] = d.keyIndex(std::move(key), known);
  }
  const std::uint32_t recordCount = in.get<std::uint32_t>();
  if (!in.good) return false;
  const bool whole = std::uint64_t(recordCount) * kRecordBytes <= in.left();
  const std::uint64_t readable = whole ? recordCount : in.left() / kRecordBytes;
  for (std::uint64_t r = 0; r < readable; ++r) {
    FileRecord record;
    record.mSize = in.get<std::uint32_t>();
    const std::int64_t lastUse = in.get<std::int64_t>();
    record.mSourceModelId = in.get<std::uint32_t>();
    record.mHighDefVersion = in.get<std::uint32_t>();
    const std::uint32_t stored = in.get<std::uint32_t>() & 0x7FFFFFFFu;
    record.mLastAccess = std::int32_t(std::uint32_t(lastUse) - std::uint32_t(d.mTimeBase));
    // No path is ever built from a key that the file does not hold or that
    // could leave the folder; an empty file is nothing to keep.
    if (stored >= keyCount || !keyUsable[stored] || record.mSize == 0) continue;
    record.mDmuIndex = keyIndex[stored];
    if (d.mDiskIndex.insert(record).second) d.mCurrentDiskSize += record.mSize;
  }
  return whole && in.good;
}

bool GeometricDataCache::debugEnsureValidity() const {
  const Private& d = *mPrivate;
  if (d.mDiskLru.size() + d.mStaleFiles.size() != d.mDiskIndex.size()) return false;
  if (!d.mDiskLru.consistent() || !d.mMemoryLru.consistent()) return false;
  for (const std::uint32_t id : d.mDiskLru.items()) {
    if (!d.valid(id)) return false;
    const Entry& entry = d.mEntries[id];
    if (!entry.mOnDisk) return false;
    const auto found = d.mDiskIndex.find(*entry.mRecord);
    if (found == d.mDiskIndex.end() || &*found != entry.mRecord || found->mSize == 0) return false;
  }
  std::set<const FileRecord*> stale;
  for (const FileRecord* record : d.mStaleFiles) {
    const auto found = d.mDiskIndex.find(*record);
    if (found == d.mDiskIndex.end() || &*found != record || record->mSize == 0) return false;
    if (!stale.insert(record).second) return false;
  }
  std::uint64_t diskTotal = 0;
  for (const FileRecord& record : d.mDiskIndex) diskTotal += record.mSize;
  if (diskTotal != d.mCurrentDiskSize) return false;
  std::size_t onDisk = 0, inMemory = 0;
  std::uint64_t memoryTotal = 0;
  for (std::size_t id = 1; id < d.mEntries.size(); ++id) {
    const Entry& entry = d.mEntries[id];
    if (entry.mRecord == nullptr) return false;
    if (entry.mOnDisk) ++onDisk;
    if (entry.mInMemory) {
      if (!entry.mData || entry.mRecord->mSize == 0) return false;
      // The block holds its copy and at most an eighth more (the allocator's
      // own rounding aside), whichever copies it held before.
      const std::uint64_t size = entry.mRecord->mSize;
      const std::uint64_t held = ::malloc_usable_size(entry.mData.get());
      if (entry.mDataBytes < size || held < entry.mDataBytes || held - size > size / 8 + kAllocatorSlack)
        return false;
      ++inMemory;
      memoryTotal += entry.mRecord->mSize;
    } else {
      if (entry.mData) return false;
      if (!entry.mOnDisk && entry.mRecord->mSize != 0) return false;
    }
  }
  if (onDisk != d.mDiskLru.size()) return false;
  if (inMemory != d.mMemoryLru.size() || memoryTotal != d.mCurrentMemorySize) return false;
  for (const std::uint32_t id : d.mMemoryLru.items())
    if (!d.valid(id) || !d.mEntries[id].mInMemory) return false;
  return true;
}

void GeometricDataCache::debugEnsureNotInCache(std::uint32_t) const {}

} // namespace ofLoader
