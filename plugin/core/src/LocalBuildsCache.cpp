/*
 * Keeps a registry of build folders under one root, shared between viewers through files and
 * trimmed from the least recently used end. A typical operation takes the description file's lock,
 * reads the entries afresh, makes its change and lets applyLimit delete what no longer fits; touch
 * and add then write the entries back. Each build folder has a second lock: hold keeps it shared
 * while a build is open, and deleteBuildFolder needs it exclusively and does not wait, so an open
 * folder can outlive its entry. The order for a new build is hold, fill the folder, add, then
 * release.
 */
#include <LumerisPlugin/LocalBuildsCache.h>

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzFileInfoUtf8.h>
#include <qzSystem/qzFileReplace.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>
#include <vector>

namespace kv {

const char* const LocalBuildsCache::sDescriptionFileName = "zeriraroLocalCache.dat";
// Lies inside each build folder, unlike the description file's own lock, which lies in the root.
const char* const LocalBuildsCache::sFolderLockFileName = "BuildFolder.lock";
const char* const LocalBuildsCache::sLowDefFileName = "lowDef.qub";
const char* const LocalBuildsCache::sVisiblersFileName = "visiblers.vis.compressed";
const char* const LocalBuildsCache::sInstanceIdTableFileName = "InstanceIdTable.bin.compressed";

namespace {

constexpr const char* kRefusedId = "the build id names no folder of the cache";
constexpr std::size_t kFileCount = 7;
// Position of the instance-id table in fileNames and both sizesOf overloads; measure tolerates the
// absence of this file alone, so the index must follow any reordering.
constexpr std::size_t kInstanceIdTableIndex = 6;

/// The seven file names in the order of the entry's sizes.
std::array<std::string, kFileCount> fileNames() {
  // measure pairs names[i] with sizes[i], so a name moved here without the same move in both
  // sizesOf overloads would record one file's size under another's.
  return {LocalBuildsCache::sLowDefFileName,
          LocalBuildsCache::sVisiblersFileName,
          of::ofGeometricDbCache::sFileNameAABBAndIdsTable,
          of::ofGeometricDbCache::sFileNameXFormsTable,
          of::ofGeometricDbCache::sFileNameSourceModelsTable,
          of::ofGeometricDbCache::sFileNameMaterialsTable,
          LocalBuildsCache::sInstanceIdTableFileName};
}

// Pointers into the entry, for readEntries and measure to fill the sizes in a loop. The order is
// also the order of the sizes in the description file, so changing it changes the file format.
std::array<std::uint64_t*, kFileCount> sizesOf(LocalBuildsCache::Entry& e) {
  return {&e.mLowDefSize,       &e.mVisiblersSize, &e.mAABBAndIdsSize,      &e.mXFormsSize,
          &e.mSourceModelsSize, &e.mMaterialsSize, &e.mInstanceIdTableSize};
}

// The overload for a const entry gives values, which can be summed, written and compared; the
// pointers of the other one could not be compared by content.
std::array<std::uint64_t, kFileCount> sizesOf(const LocalBuildsCache::Entry& e) {
  return {e.mLowDefSize,       e.mVisiblersSize, e.mAABBAndIdsSize,      e.mXFormsSize,
          e.mSourceModelsSize, e.mMaterialsSize, e.mInstanceIdTableSize};
}

/// The four version words that tie the description file to the formats of
/// the files it describes.
std::array<std::uint32_t, 4> versionWords() {
  // Written first and compared first: a change in any one of the four makes readEntries discard
  // the whole registry and its folders, instead of reading old files with new code.
  return {LocalBuildsCache::sFormatVersion, ofVisibler::FileStreaming::sVisiblersFileVersion,
          of::ofGeometricDbCache::sGeometricCacheVersion, client::InstanceIdToGeomIdCache::sCacheVersion};
}

template <typename T> bool readLittle(std::istream& in, T& value) {
  unsigned char bytes[sizeof(T)];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof(T))) return false;
  std::uint64_t v = 0;
  // Goes from the last byte to the first, so the first byte ends lowest whatever the machine's
  // byte order: bytes 01 02 00 00 give 0x0201, which is 513. A short read returns before `value`
  // is touched.
  for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | bytes[i];
  value = static_cast<T>(v);
  return true;
}

// The number of bytes follows from T, so changing the type of an Entry member changes the layout
// of the description file.
template <typename T> void writeLittle(std::ostream& out, T value) {
  char bytes[sizeof(T)];
  const auto v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = char((v >> (8 * i)) & 0xFF);
  out.write(bytes, sizeof(T));
}

/// Writes every byte at the descriptor's offset; false with errno on a
/// failure.
bool writeWhole(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take only part of the bytes; the loop goes on from where it stopped, and an
    // interruption by a signal is simply retried.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += std::size_t(n);
  }
  return true;
}

/// Deletes what `folder` holds but its lock file: files and links as
/// themselves, sub-folders with their content, never following a link.
/// False when an entry stays, `why` naming the first one and the reason.
bool clearBesideLock(const std::string& folder, std::string& why) {
  namespace fs = std::filesystem;
  std::error_code error;
  bool cleared = true;
  // The lock file is passed over because the caller holds its lock on it: it has to stay in place
  // until the rest is gone. A failed entry does not stop the loop, so as much as possible is
  // deleted.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->path().filename() != LocalBuildsCache::sFolderLockFileName) {
      std::error_code removed;
      fs::remove_all(it->path(), removed);
      if (removed && cleared) why = "cannot delete " + it->path().string() + ": " + removed.message();
      cleared = cleared && !removed;
    }
  if (error && cleared) why = "cannot list " + folder + ": " + error.message();
  return cleared && !error;
}

/// The exclusive lock of the description file's lock file, waited for; the
/// root is made when missing. Without it (a root that takes no file) the
/// operation goes on unguarded: it cannot write the description file either.
CacheLockFile lockDescription(const std::string& root, const std::string& descriptionPath) {
  CacheLockFile lock;
  const std::string path = descriptionPath + ".lock";
  // Only a missing path is worth a second try, after making the root; errno is read straight after
  // the failed lock, before another call can change it.
  if (!lock.lock(path, CacheLockFile::Type::Exclusive, true) && errno == ENOENT &&
      qz::qzDirUtils::MkpathUtf8(root))
    lock.lock(path, CacheLockFile::Type::Exclusive, true);
  return lock;
}

std::vector<std::string> subFolders(const std::string& root) {
  std::vector<std::string> folders;
  qz::qzDirUtils::GlobFileAndFolderUtf8(root, &folders, nullptr, nullptr, 4);
  return folders;
}

} // namespace

std::uint64_t LocalBuildsCache::Entry::getFilesSize() const {
  std::uint64_t total = 0;
  // The sum stops at the largest value instead of wrapping: with the total 5 below the maximum, a
  // size of 10 gives the maximum. A wrapped sum would look small and pass the size limit.
  for (std::uint64_t size : sizesOf(*this))
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + size;
  return total;
}

// The most recently used entry comes first, so applyLimit keeps from the front and drops from the
// back. The id breaks ties, without which two builds used in the same second would count as one
// entry.
bool LocalBuildsCache::Entry::operator<(const Entry& other) const {
  if (mLastUse != other.mLastUse) return mLastUse > other.mLastUse;
  return mBuildId < other.mBuildId;
}

// The three members must be set before load, which checks entries against the format and the limit
// and may already delete folders.
LocalBuildsCache::LocalBuildsCache(const std::string& rootFolderUtf8, std::uint64_t maxSize,
                                   std::uint32_t geometryFormat)
    : mMaxSize(maxSize), mGeometryFormat(geometryFormat), mRootFolderUtf8(rootFolderUtf8) {
  load();
}

LocalBuildsCache::~LocalBuildsCache() {
  std::vector<std::string> held;
  // The ids are copied first because release erases from mHeld, which would invalidate an iterator
  // walking it.
  for (const auto& [buildId, lock] : mHeld) held.push_back(buildId);
  for (const std::string& buildId : held) release(buildId);
}

bool LocalBuildsCache::IsFolderName(const std::string& buildId) {
  // Both separators and the NUL byte are refused; the length 3 is given so that the NUL counts as
  // one of the characters. An id read from the file may contain one, and as a C string "a\0b"
  // would name the folder "a".
  return !buildId.empty() && buildId != "." && buildId != ".." &&
         buildId.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string LocalBuildsCache::descriptionFilePath() const {
  return mRootFolderUtf8 + "/" + sDescriptionFileName;
}

// Succeeds when the folder is already gone. It is called with the description lock held, so it
// never waits for a folder's lock: a folder in use is reported and left as it is.
bool LocalBuildsCache::deleteBuildFolder(const std::string& buildId, std::string* error) const {
  const auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!IsFolderName(buildId)) return fail(kRefusedId);
  if (mHeld.count(buildId) != 0) return fail("the build is open here");
  const std::string folder = getBuildFolderUtf8(buildId);
  struct stat status {};
  // lstat looks at the link itself, where stat would report the folder it points to and let the
  // code below empty that one.
  if (::lstat(folder.c_str(), &status) != 0)
    return errno == ENOENT || fail("cannot look at " + folder + ": " + std::strerror(errno));
  // A link in a build folder's place goes as a link: nothing it names is
  // touched.
  if (S_ISLNK(status.st_mode))
    return ::unlink(folder.c_str()) == 0 || fail("cannot remove the link " + folder + ": " + std::strerror(errno));
  if (!S_ISDIR(status.st_mode)) return fail(folder + " is no folder");
  CacheLockFile lock;
  std::string why;
  // Callers that pass no `error` simply leave a busy folder behind; it is tried again when its
  // holder calls release or when a later applyLimit finds it unlisted.
  if (!lock.lock(folder + "/" + sFolderLockFileName, CacheLockFile::Type::Exclusive, false, &why))
    return fail(errno == EWOULDBLOCK ? "another viewer has the build open or is making it" : why);
  // The content goes first, then the lock file, then the empty folder. Removing the lock file
  // earlier would let another viewer lock a new one while files are still being deleted.
  if (!clearBesideLock(folder, why)) return fail(why);
  lock.removeFile();
  // A holder that came once the lock file had gone has made a new one: the
  // folder stays to it.
  return ::rmdir(folder.c_str()) == 0 || errno == ENOENT ||
         fail("cannot remove the folder " + folder + ": " + std::strerror(errno));
}

LocalBuildsCache::tEntries::iterator LocalBuildsCache::find(const std::string& buildId) {
  // The entries are ordered by last use, so an id can only be found by walking through them.
  return std::find_if(mEntries.begin(), mEntries.end(),
                      [&](const Entry& entry) { return entry.mBuildId == buildId; });
}

void LocalBuildsCache::load() {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  // When readEntries gives up on a bad id length the limit is not applied, since it would delete
  // the folders of builds that were not reached.
  if (readEntries()) applyLimit();
}

// Replaces the entries in memory with those of the file that still match their folders, and
// deletes the folders of those that do not. The total stays 0 until applyLimit computes it. False
// means only that an id length was out of range.
bool LocalBuildsCache::readEntries() {
  mTotalSize = 0;
  mEntries.clear();
  std::ifstream in(descriptionFilePath(), std::ios::binary);
  // Without a description file nothing tells which folders are whole, so they are all treated as
  // leftovers; the result is a valid, empty registry.
  if (!in.is_open()) {
    wipeFolders();
    return true;
  }
  for (std::uint32_t expected : versionWords()) {
    std::uint32_t word = 0;
    if (!readLittle(in, word) || word != expected) {
      wipeFolders();
      return true;
    }
  }
  std::uint32_t count = 0;
  if (!readLittle(in, count)) count = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!readLittle(in, length)) length = 0;
    // Checked before the string is sized, so a damaged length cannot ask for a huge allocation.
    if (length == 0 || length > sMaxBuildIdLength) return false;
    Entry entry;
    entry.mBuildId.assign(length, '\0');
    in.read(entry.mBuildId.data(), length);
    // Keeps just the bytes that were really read; a cut id would otherwise end in the zero bytes
    // it was filled with.
    entry.mBuildId.resize(std::size_t(in.gcount()));
    bool complete = bool(in);
    for (std::uint64_t* size : sizesOf(entry)) complete = complete && readLittle(in, *size);
    complete = complete && readLittle(in, entry.mLastUse) && readLittle(in, entry.mGeometryFormat);
    // An id that names no folder of the root is dropped without touching
    // the disk.
    const bool folderName = IsFolderName(entry.mBuildId);
    // A stale or cut entry only loses its own folder here: the size limit,
    // which deletes every build folder not yet listed, is enforced once the
    // whole file is read, so the builds behind it in the file stay.
    if (!complete) {
      if (folderName) forget(entry.mBuildId);
      break;
    }
    if (!folderName) continue;
    // Validity is judged against the disk at each read, which is how an entry whose folder another
    // viewer has deleted disappears without the file having been rewritten.
    if (isEntryValid(entry)) mEntries.insert(entry);
    else forget(entry.mBuildId);
  }
  return true;
}

// Writes the entries held in memory without reading the file first, so registrations made by other
// viewers since the last read are not merged in.
bool LocalBuildsCache::save() {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  return writeEntries();
}

bool LocalBuildsCache::writeEntries(std::string* error) const {
  // The whole file is composed in memory first, so its replacement is written in one go. Layout:
  // four version words and the count, 20 bytes, then for each entry the id's length and bytes,
  // seven sizes, last use and format.
  std::ostringstream out;
  for (std::uint32_t word : versionWords()) writeLittle(out, word);
  writeLittle(out, std::uint32_t(mEntries.size()));
  for (const Entry& entry : mEntries) {
    writeLittle(out, std::uint32_t(entry.mBuildId.size()));
    out.write(entry.mBuildId.data(), std::streamsize(entry.mBuildId.size()));
    for (std::uint64_t size : sizesOf(entry)) writeLittle(out, size);
    writeLittle(out, entry.mLastUse);
    writeLittle(out, entry.mGeometryFormat);
  }
  const std::string bytes = out.str();
  // On the disk before the rename, and the rename on the disk before the
  // registration counts: a crash leaves the old file or the new one whole.
  const auto fill = [&](int fd) {
    return ::fchmod(fd, qz::qzFileReplace::NewFileMode()) == 0 && writeWhole(fd, bytes) && ::fsync(fd) == 0;
  };
  if (!qz::qzFileReplace::ReplaceBesideUtf8(descriptionFilePath(), fill)) {
    if (error) *error = "cannot replace " + descriptionFilePath() + ": " + std::strerror(errno);
    return false;
  }
  // Syncing the folder is what makes the rename durable. If this fails the new file is already in
  // place, so false means "not certain to survive a crash", not "unchanged".
  const int root = ::open(mRootFolderUtf8.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const bool synced = root >= 0 && ::fsync(root) == 0;
  if (!synced && error) *error = "cannot sync the folder " + mRootFolderUtf8 + ": " + std::strerror(errno);
  // Closed after the message is built, because close may change errno.
  if (root >= 0) ::close(root);
  return synced;
}

void LocalBuildsCache::wipe() {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  // The description file is not rewritten: entries whose folders have gone fail isEntryValid at
  // the next read.
  wipeFolders();
}

// Does not take the description lock itself, because readEntries calls it while its caller holds
// that lock.
void LocalBuildsCache::wipeFolders() {
  mEntries.clear();
  mTotalSize = 0;
  // Only folders named by a UUID are swept, so anything else kept in the root is left alone.
  for (const std::string& name : subFolders(mRootFolderUtf8))
    if (qz::qzStringUtils::IsUUID(name)) deleteBuildFolder(name);
}

void LocalBuildsCache::enforceSizeLimit(bool saveWhenChanged) {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  readEntries();
  if (applyLimit() && saveWhenChanged) writeEntries();
}

// Keeps the longest run of most recent entries that fits, then deletes the other entries and the
// unlisted UUID folders. With a limit of 100 and sizes 60, 30, 20, 5, the total reaches 90, 20
// would make 110, and both 20 and 5 go although 5 would fit. True only when an entry was dropped,
// since only then does the description file need writing.
bool LocalBuildsCache::applyLimit() {
  mTotalSize = 0;
  std::vector<std::string> kept;
  auto it = mEntries.begin();
  for (; it != mEntries.end(); ++it) {
    const std::uint64_t size = it->getFilesSize();
    const std::uint64_t candidate =
        size > std::numeric_limits<std::uint64_t>::max() - mTotalSize ? std::numeric_limits<std::uint64_t>::max()
                                                                      : mTotalSize + size;
    // The first entry is kept even when it alone exceeds the limit, so a build larger than the
    // whole cache can still be used.
    if (candidate > mMaxSize && !kept.empty()) break;
    mTotalSize = candidate;
    kept.push_back(it->mBuildId);
  }
  const bool dropped = it != mEntries.end();
  while (it != mEntries.end()) {
    // The result is ignored: the entry goes even if an open build keeps its folder, which release
    // then deletes as unlisted.
    deleteBuildFolder(it->mBuildId);
    it = mEntries.erase(it);
  }
  // binary_search below needs the ids in alphabetical order, while they were collected by last
  // use.
  std::sort(kept.begin(), kept.end());
  for (const std::string& name : subFolders(mRootFolderUtf8))
    if (qz::qzStringUtils::IsUUID(name) && !std::binary_search(kept.begin(), kept.end(), name))
      deleteBuildFolder(name);
  return dropped;
}

void LocalBuildsCache::forget(const std::string& buildId) {
  // An entry can already be there when the file lists the same id twice and the second copy is
  // stale; both must go, as they share one folder.
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  deleteBuildFolder(buildId);
}

bool LocalBuildsCache::remove(const std::string& buildId, std::string* error) {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  readEntries();
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  // Asked for by the build's own builder: this registry's hold ends and the
  // folder goes, unless another holder keeps it.
  mHeld.erase(buildId);
  const bool deleted = deleteBuildFolder(buildId, error);
  // A refused id touches no folder, and so no other either.
  if (IsFolderName(buildId)) applyLimit();
  return deleted;
}

// Tells whether the build can be opened from the cache, and if so makes it the most recent one.
// The answer does not depend on whether the new time could be written.
bool LocalBuildsCache::touch(const std::string& buildId) {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  readEntries();
  const auto it = find(buildId);
  if (it == mEntries.end()) {
    applyLimit();
    return false;
  }
  const bool valid = IsFolderName(buildId) && isEntryValid(*it);
  if (valid) {
    // The last use is part of the sort key, so the entry is copied, taken out and inserted again;
    // changing it in place would break the order.
    Entry stamped = *it;
    stamped.mLastUse = qz::qzSystemUtils::GetSecElapsedSinceEpoch();
    mEntries.erase(it);
    mEntries.insert(stamped);
  } else {
    mEntries.erase(it);
  }
  applyLimit();
  writeEntries();
  return valid;
}

// Registers a folder whose files are complete; until then it is unlisted, and only its hold
// protects it from applyLimit. The old entry goes first, so a rebuilt folder never keeps its
// former sizes.
bool LocalBuildsCache::add(const std::string& buildId, std::string* error) {
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  readEntries();
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  if (!IsFolderName(buildId)) {
    if (error) *error = kRefusedId;
    applyLimit();
    return false;
  }
  Entry entry;
  const bool complete = measure(buildId, entry);
  if (complete) {
    entry.mLastUse = qz::qzSystemUtils::GetSecElapsedSinceEpoch();
    entry.mGeometryFormat = mGeometryFormat;
    mEntries.insert(entry);
  }
  if (!complete && error) *error = "the folder " + getBuildFolderUtf8(buildId) + " lacks one of its files";
  applyLimit();
  // For an incomplete folder the file is still written, to drop the old entry, but no error is
  // passed, so the message about the missing file is not overwritten.
  const bool saved = writeEntries(complete ? error : nullptr);
  return complete && saved;
}

bool LocalBuildsCache::hold(const std::string& buildId, std::string* error) {
  if (!IsFolderName(buildId)) {
    if (error) *error = kRefusedId;
    return false;
  }
  // Holds are not counted: two calls for one id take one lock, and a single release ends it.
  if (mHeld.count(buildId) != 0) return true;
  const std::string folder = getBuildFolderUtf8(buildId);
  CacheLockFile lock;
  // A clean-up that deletes the folder meanwhile is waited for; the folder
  // is then made again.
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Repeated on each attempt because a clean-up may remove the folder between this line and the
    // lock, which then fails with ENOENT; any other failure is final.
    if (!qz::qzDirUtils::MkpathUtf8(folder)) {
      if (error) *error = "cannot make the folder " + folder;
      return false;
    }
    if (lock.lock(folder + "/" + sFolderLockFileName, CacheLockFile::Type::Shared, true, error)) {
      // The lock lasts as long as its place in mHeld; it is shared, so several viewers can hold
      // the same build.
      mHeld.emplace(buildId, std::move(lock));
      return true;
    }
    if (errno != ENOENT) return false;
  }
  return false;
}

void LocalBuildsCache::release(const std::string& buildId) {
  const auto held = mHeld.find(buildId);
  if (held == mHeld.end()) return;
  // The hold ends before the deletion is tried, since deleteBuildFolder refuses ids in mHeld. A
  // registered folder stays for the next opening; one that was never registered goes.
  mHeld.erase(held);
  const CacheLockFile lock = lockDescription(mRootFolderUtf8, descriptionFilePath());
  readEntries();
  if (find(buildId) == mEntries.end()) deleteBuildFolder(buildId);
  applyLimit();
}

bool LocalBuildsCache::measure(const std::string& buildId, Entry& entry) const {
  entry.mBuildId = buildId;
  const std::string folder = getBuildFolderUtf8(buildId);
  const auto names = fileNames();
  // The entry is not const here, so these are pointers, and the loop writes the sizes straight
  // into it.
  const auto sizes = sizesOf(entry);
  bool complete = true;
  for (std::size_t i = 0; i < kFileCount; ++i) {
    qz::qzFileInfoUtf8 info;
    qz::qzDirUtils::GetFileInfoUtf8(folder + "/" + names[i], info);
    const bool file = info.mExists && !info.mIsFolder;
    *sizes[i] = file ? std::uint64_t(info.mSize) : 0;
    // A missing instance-id table is recorded as size 0 and does not make the folder incomplete.
    if (i != kInstanceIdTableIndex && !file) complete = false;
  }
  return complete;
}

bool LocalBuildsCache::isEntryValid(const Entry& entry) const {
  if (entry.mGeometryFormat != mGeometryFormat || !IsFolderName(entry.mBuildId)) return false;
  Entry now;
  // Sizes alone are compared, not content. as_const selects the overload that returns values, and
  // a table recorded as 0 must still be absent or empty.
  return measure(entry.mBuildId, now) && sizesOf(std::as_const(now)) == sizesOf(entry);
}

void LocalBuildsCache::setMaxSize(std::uint64_t maxSize) {
  // An unchanged limit returns before any lock is taken or file read.
  if (maxSize == mMaxSize) return;
  mMaxSize = maxSize;
  enforceSizeLimit(true);
}

} // namespace kv
