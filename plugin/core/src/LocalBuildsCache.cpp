#include <LumerisPlugin/LocalBuildsCache.h>

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenCore/ofVisiblerFileStreaming.h>

#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzFileInfoUtf8.h>
#include <qzSystem/qzStringUtils.h>
#include <qzSystem/qzSystemUtils.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

namespace kv {

const char* const LocalBuildsCache::sDescriptionFileName = "zeriraroLocalCache.dat";
const char* const LocalBuildsCache::sLowDefFileName = "lowDef.qub";
const char* const LocalBuildsCache::sVisiblersFileName = "visiblers.vis.compressed";
const char* const LocalBuildsCache::sInstanceIdTableFileName = "InstanceIdTable.bin.compressed";

namespace {

constexpr std::size_t kFileCount = 7;
constexpr std::size_t kInstanceIdTableIndex = 6;

/// The seven file names in the order of the entry's sizes.
std::array<std::string, kFileCount> fileNames() {
  return {LocalBuildsCache::sLowDefFileName,
          LocalBuildsCache::sVisiblersFileName,
          of::ofGeometricDbCache::sFileNameAABBAndIdsTable,
          of::ofGeometricDbCache::sFileNameXFormsTable,
          of::ofGeometricDbCache::sFileNameSourceModelsTable,
          of::ofGeometricDbCache::sFileNameMaterialsTable,
          LocalBuildsCache::sInstanceIdTableFileName};
}

std::array<std::uint64_t*, kFileCount> sizesOf(LocalBuildsCache::Entry& e) {
  return {&e.mLowDefSize,       &e.mVisiblersSize, &e.mAABBAndIdsSize,      &e.mXFormsSize,
          &e.mSourceModelsSize, &e.mMaterialsSize, &e.mInstanceIdTableSize};
}

std::array<std::uint64_t, kFileCount> sizesOf(const LocalBuildsCache::Entry& e) {
  return {e.mLowDefSize,       e.mVisiblersSize, e.mAABBAndIdsSize,      e.mXFormsSize,
          e.mSourceModelsSize, e.mMaterialsSize, e.mInstanceIdTableSize};
}

/// The four version words that tie the description file to the formats of
/// the files it describes.
std::array<std::uint32_t, 4> versionWords() {
  return {LocalBuildsCache::sFormatVersion, ofVisibler::FileStreaming::sVisiblersFileVersion,
          of::ofGeometricDbCache::sGeometricCacheVersion, client::InstanceIdToGeomIdCache::sCacheVersion};
}

template <typename T> bool readLittle(std::istream& in, T& value) {
  unsigned char bytes[sizeof(T)];
  if (!in.read(reinterpret_cast<char*>(bytes), sizeof(T))) return false;
  std::uint64_t v = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) v = (v << 8) | bytes[i];
  value = static_cast<T>(v);
  return true;
}

template <typename T> void writeLittle(std::ostream& out, T value) {
  char bytes[sizeof(T)];
  const auto v = static_cast<std::uint64_t>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = char((v >> (8 * i)) & 0xFF);
  out.write(bytes, sizeof(T));
}

void deleteFolder(const std::string& path) { qz::qzDirUtils::ClearFolderUtf8(path, true); }

std::vector<std::string> subFolders(const std::string& root) {
  std::vector<std::string> folders;
  qz::qzDirUtils::GlobFileAndFolderUtf8(root, &folders, nullptr, nullptr, 4);
  return folders;
}

} // namespace

std::uint64_t LocalBuildsCache::Entry::getFilesSize() const {
  std::uint64_t total = 0;
  for (std::uint64_t size : sizesOf(*this))
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + size;
  return total;
}

bool LocalBuildsCache::Entry::operator<(const Entry& other) const {
  if (mLastUse != other.mLastUse) return mLastUse > other.mLastUse;
  return mBuildId < other.mBuildId;
}

LocalBuildsCache::LocalBuildsCache(const std::string& rootFolderUtf8, std::uint64_t maxSize,
                                   std::uint32_t geometryFormat)
    : mMaxSize(maxSize), mGeometryFormat(geometryFormat), mRootFolderUtf8(rootFolderUtf8) {
  load();
}

LocalBuildsCache::~LocalBuildsCache() {
  const std::set<std::string> held = mHeld;
  for (const std::string& buildId : held) release(buildId);
}

bool LocalBuildsCache::IsFolderName(const std::string& buildId) {
  return !buildId.empty() && buildId != "." && buildId != ".." &&
         buildId.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string LocalBuildsCache::descriptionFilePath() const {
  return mRootFolderUtf8 + "/" + sDescriptionFileName;
}

void LocalBuildsCache::deleteBuildFolder(const std::string& buildId) const {
  if (IsFolderName(buildId) && mHeld.count(buildId) == 0) deleteFolder(getBuildFolderUtf8(buildId));
}

LocalBuildsCache::tEntries::iterator LocalBuildsCache::find(const std::string& buildId) {
  return std::find_if(mEntries.begin(), mEntries.end(),
                      [&](const Entry& entry) { return entry.mBuildId == buildId; });
}

void LocalBuildsCache::load() {
  mTotalSize = 0;
  mEntries.clear();
  std::ifstream in(descriptionFilePath(), std::ios::binary);
  if (!in.is_open()) {
    wipe();
    return;
  }
  for (std::uint32_t expected : versionWords()) {
    std::uint32_t word = 0;
    if (!readLittle(in, word) || word != expected) {
      wipe();
      return;
    }
  }
  std::uint32_t count = 0;
  if (!readLittle(in, count)) count = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t length = 0;
    if (!readLittle(in, length)) length = 0;
    if (length == 0 || length > sMaxBuildIdLength) return;
    Entry entry;
    entry.mBuildId.assign(length, '\0');
    in.read(entry.mBuildId.data(), length);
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
    if (isEntryValid(entry)) mEntries.insert(entry);
    else forget(entry.mBuildId);
  }
  enforceSizeLimit(false);
}

bool LocalBuildsCache::save() {
  const std::string path = descriptionFilePath();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out.is_open()) {
    wipe();
    return false;
  }
  const auto fail = [&] {
    mEntries.clear();
    out.close();
    std::remove(path.c_str());
    wipe();
    return false;
  };
  for (std::uint32_t word : versionWords()) writeLittle(out, word);
  writeLittle(out, std::uint32_t(mEntries.size()));
  for (const Entry& entry : mEntries) {
    writeLittle(out, std::uint32_t(entry.mBuildId.size()));
    out.write(entry.mBuildId.data(), std::streamsize(entry.mBuildId.size()));
    for (std::uint64_t size : sizesOf(entry)) writeLittle(out, size);
    writeLittle(out, entry.mLastUse);
    writeLittle(out, entry.mGeometryFormat);
    if (!out) return fail();
  }
  // The last bytes reach the disk only at the close: a full disk shows there.
  out.close();
  if (out.fail()) return fail();
  return true;
}

void LocalBuildsCache::wipe() {
  mEntries.clear();
  mTotalSize = 0;
  for (const std::string& name : subFolders(mRootFolderUtf8))
    if (qz::qzStringUtils::IsUUID(name)) deleteBuildFolder(name);
}

void LocalBuildsCache::enforceSizeLimit(bool saveWhenChanged) {
  mTotalSize = 0;
  std::vector<std::string> kept;
  auto it = mEntries.begin();
  for (; it != mEntries.end(); ++it) {
    const std::uint64_t size = it->getFilesSize();
    const std::uint64_t candidate =
        size > std::numeric_limits<std::uint64_t>::max() - mTotalSize ? std::numeric_limits<std::uint64_t>::max()
                                                                      : mTotalSize + size;
    if (candidate > mMaxSize && !kept.empty()) break;
    mTotalSize = candidate;
    kept.push_back(it->mBuildId);
  }
  const bool dropped = it != mEntries.end();
  while (it != mEntries.end()) {
    deleteBuildFolder(it->mBuildId);
    it = mEntries.erase(it);
  }
  std::sort(kept.begin(), kept.end());
  for (const std::string& name : subFolders(mRootFolderUtf8))
    if (qz::qzStringUtils::IsUUID(name) && !std::binary_search(kept.begin(), kept.end(), name))
      deleteBuildFolder(name);
  if (saveWhenChanged && dropped) save();
}

void LocalBuildsCache::forget(const std::string& buildId) {
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  deleteBuildFolder(buildId);
}

void LocalBuildsCache::remove(const std::string& buildId) {
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  if (!IsFolderName(buildId)) return;
  // Asked for by the build's own builder: held or not, the folder goes.
  deleteFolder(getBuildFolderUtf8(buildId));
  enforceSizeLimit(false);
}

bool LocalBuildsCache::touch(const std::string& buildId) {
  const auto it = find(buildId);
  if (it == mEntries.end()) return false;
  const bool valid = IsFolderName(buildId) && isEntryValid(*it);
  if (valid) {
    Entry stamped = *it;
    stamped.mLastUse = qz::qzSystemUtils::GetSecElapsedSinceEpoch();
    mEntries.erase(it);
    mEntries.insert(stamped);
  } else {
    mEntries.erase(it);
  }
  save();
  return valid;
}

bool LocalBuildsCache::add(const std::string& buildId) {
  const auto it = find(buildId);
  if (it != mEntries.end()) mEntries.erase(it);
  if (!IsFolderName(buildId)) return false;
  Entry entry;
  const bool complete = measure(buildId, entry);
  if (complete) {
    entry.mLastUse = qz::qzSystemUtils::GetSecElapsedSinceEpoch();
    entry.mGeometryFormat = mGeometryFormat;
    mEntries.insert(entry);
  }
  enforceSizeLimit(false);
  const bool saved = save();
  return complete && saved;
}

void LocalBuildsCache::hold(const std::string& buildId) {
  if (IsFolderName(buildId)) mHeld.insert(buildId);
}

void LocalBuildsCache::release(const std::string& buildId) {
  if (mHeld.erase(buildId) != 0 && find(buildId) == mEntries.end()) deleteBuildFolder(buildId);
}

bool LocalBuildsCache::measure(const std::string& buildId, Entry& entry) const {
  entry.mBuildId = buildId;
  const std::string folder = getBuildFolderUtf8(buildId);
  const auto names = fileNames();
  const auto sizes = sizesOf(entry);
  bool complete = true;
  for (std::size_t i = 0; i < kFileCount; ++i) {
    qz::qzFileInfoUtf8 info;
    qz::qzDirUtils::GetFileInfoUtf8(folder + "/" + names[i], info);
    const bool file = info.mExists && !info.mIsFolder;
    *sizes[i] = file ? std::uint64_t(info.mSize) : 0;
    if (i != kInstanceIdTableIndex && !file) complete = false;
  }
  return complete;
}

bool LocalBuildsCache::isEntryValid(const Entry& entry) const {
  if (entry.mGeometryFormat != mGeometryFormat || !IsFolderName(entry.mBuildId)) return false;
  Entry now;
  return measure(entry.mBuildId, now) && sizesOf(std::as_const(now)) == sizesOf(entry);
}

void LocalBuildsCache::setMaxSize(std::uint64_t maxSize) {
  if (maxSize == mMaxSize) return;
  mMaxSize = maxSize;
  enforceSizeLimit(true);
}

} // namespace kv
