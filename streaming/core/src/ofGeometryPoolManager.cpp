/*
 * Keeps a local folder of model files in step with a build database: it fetches what is missing
 * and deletes what no listed build needs. A sorted set of 64-bit descriptors mirrors the folder;
 * opening loads it from a cache file or a scan, closing writes it back if it changed. A retrieve
 * call queries the build, subtracts the pool's set, adds the missing bytes from a pack or a
 * retriever, and then lets a WebFileBuilder produce web variants. Bytes go to a temporary name,
 * are renamed into place, and then enter the set. openFolder must succeed first; it holds an
 * exclusive lock until the pool closes.
 */
#include <LiveGenCore/ofGeometryPoolManager.h>

#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenCore/GeometryPackHeader.h>
#include <LiveGenCore/GeometryPackReader.h>
#include <LiveGenCore/WebFileBuilder.h>
#include <LiveGenCore/ofNumberParse.h>

#include "ofGeometryPoolManagerData.h"
#include "ofLogText.h"

#include <qzPgDatabase/qzPostgreConnectionLocker.h>
#include <qzPgDatabase/qzPostgreConnectionParameters.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sys/stat.h>
#include <unordered_map>
#include <unordered_set>

namespace of {

// A model's folder is its id modulo this count, so id 4100 lives in folder 4. Changing the count
// would strand existing pools: the scan ignores a file whose id does not map to the folder it sits
// in.
const std::uint32_t ofGeometryPoolManager::sDataSubFolderCount = 2048;
// Enough for the longest path the format can give: "/data/2047/2147483647_4294967295.ofgeom.web"
// takes 43 characters plus the terminator.
const std::uint32_t ofGeometryPoolManager::sComputeRelativeFilePathBufferSize = 64;

namespace {

using tDescriptor = ofGeometryPoolManager::tSourceModelFileDescriptor;

// First four bytes of the list cache. Raise it whenever the layout or the meaning of the stored
// keys changes, so that LoadFileListCache rejects old caches and openFolder scans the folder
// instead.
constexpr std::uint32_t kCacheVersion = 2;
constexpr std::uint64_t kWebBudget = 0x20000000;
// Starting capacities, 25 MiB here and 50 MiB for downloads, that spare the reused buffers
// repeated growth. They are not limits on the size of a file.
constexpr std::size_t kPackBuffer = 0x1900000;
constexpr std::size_t kDownloadBuffer = 0x3200000;
// The largest id that fits a descriptor: 31 bits, as the bit above them marks a web file. It
// serves both as the range limit when names are parsed and as the mask that strips the web bit.
constexpr std::uint32_t kMaxSourceModelId = 0x7FFFFFFF;

void log(qz::qzLogType type, const std::string& text) { qz::qzLogObject(type, "", qz::qzLog::editPtr()) << text; }
qz::qzLogObject debug(const char* qualifier) { return qz::qzLogObject(qz::DEBUG, qualifier, qz::qzLog::editPtr()); }

// A descriptor holds the version in its low 32 bits, the model id in the next 31 and the web flag
// on top. Id 4100 (0x1004) version 3 is 0x0000100400000003, and its web file is
// 0x8000100400000003; both give 4100 here because the mask drops the flag. Sorting therefore puts
// plain files first, by id, and web files after them.
std::uint32_t sourceModelOf(tDescriptor descriptor) { return std::uint32_t(descriptor >> 32) & kMaxSourceModelId; }
std::uint32_t versionOf(tDescriptor descriptor) { return std::uint32_t(descriptor); }

/// Modification time in nanoseconds, so that changes within one second of
/// the cache's writing are seen; 0 when the path does not exist.
std::uint64_t modificationTimeNs(const std::string& path, bool* isFolder = nullptr) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (isFolder) *isFolder = false;
    return 0;
  }
  // Set apart from the time because a plain file in place of a folder also has a valid time;
  // callers must test the flag and not just a non-zero result.
  if (isFolder) *isFolder = S_ISDIR(info.st_mode);
  return std::uint64_t(info.st_mtim.tv_sec) * 1000000000ull + std::uint64_t(info.st_mtim.tv_nsec);
}

std::string subFolderPath(const std::string& dataFolder, std::uint32_t n) { return dataFolder + "/" + std::to_string(n); }

/// Lists one sub-folder n of the data folder into the set; removes leftover
/// temporary files "<name>.tmp".
class GetFileListFunctor : public qz::qzDirUtils::FileSystemVisitor {
public:
  GetFileListFunctor(std::uint32_t subFolder, std::set<tDescriptor>& files) : mSubFolder(subFolder), mFiles(files) {}

protected:
  bool onEnterFolder(const std::string&) override { return true; }
  bool onFolder(const std::string&, const std::string&) override { return true; }
  bool onLeaveFolder(const std::string&) override { return true; }
  bool onFile(const std::string& folder, const std::string& name) override {
    // The extension starts at the first dot, since "ofgeom.web" contains one itself. As a result
    // "5_1.tmp" counts as a temporary file, while "5_1.qub.tmp" has the extension "qub.tmp" and is
    // passed over.
    const std::size_t dot = name.find('.');
    if (dot == std::string::npos) return true;
    const std::string extension = name.substr(dot + 1);
    tDescriptor web = 0;
    if (extension == "tmp") {
      qz::qzDirUtils::RemoveFileUtf8(folder + "/" + name);
      log(qz::WARNING,
          "ofGeometryPoolManager remove temporary file " + name + " in folder " + std::to_string(mSubFolder));
      return true;
    }
    if (extension == "ofgeom.web") web = ofGeometryPoolManager::kWebBit;
    else if (extension != "qub") return true;
    // Splits the stem at underscores and drops empty pieces, so a name must yield exactly two
    // parts, id and version. "4100_3.qub" gives 4100 and 3; "4100.qub" and "4100_3_1.qub" are
    // ignored but left on disk.
    std::vector<std::string_view> parts;
    const std::string_view stem = std::string_view(name).substr(0, dot);
    for (std::size_t at = 0; at <= stem.size();) {
      const std::size_t end = std::min(stem.find('_', at), stem.size());
      if (end > at) parts.push_back(stem.substr(at, end - at));
      at = end + 1;
    }
    if (parts.size() != 2) return true;
    // An id of 32 bits would reach the web bit: 31 bits are all a key holds.
    const auto id = impl::parseAutoBase(parts[0], 1, kMaxSourceModelId);
    const auto version = impl::parseAutoBase(parts[1], 1, UINT32_MAX);
    // A file in the wrong folder must not be listed: ComputeRelativeFilePath derives the folder
    // from the id, so the pool would claim a file that it then looks for elsewhere. 4100_3.qub is
    // accepted in folder 4 alone.
    if (!id || !version || std::uint32_t(*id) % ofGeometryPoolManager::sDataSubFolderCount != mSubFolder) return true;
    mFiles.insert((tDescriptor(*id) << 32) | tDescriptor(*version) | web);
    return true;
  }

private:
  std::uint32_t mSubFolder;
  std::set<tDescriptor>& mFiles;
};

/// Walks ascending descriptors with the source-model build id of each.
class DescriptorIterator {
public:
  // Holds references to both containers, so the list and the map must outlive the iterator and
  // stay unchanged while it walks.
  DescriptorIterator(const std::vector<tDescriptor>& list, const std::map<std::uint32_t, std::uint32_t>& idMap)
      : mList(list), mIdMap(idMap) {}

  /// False at the end or on an error (error() tells which).
  bool next(tDescriptor& descriptor, std::uint32_t& buildId) {
    if (mError || mAt >= mList.size()) return false;
    descriptor = mList[mAt++];
    const std::uint32_t model = sourceModelOf(descriptor);
    // The map is searched when the model changes; neighbours with the same model reuse the last
    // build id. mHaveModel forces the search on the first call, when mModel still has its initial
    // value.
    if (!mHaveModel || model != mModel) {
      mModel = model;
      mHaveModel = true;
      const auto found = mIdMap.find(model);
      mBuildId = found == mIdMap.end() ? 0 : found->second;
    }
    // Build id 0 stands for "not found", so a model that the database lists with build id 0 ends
    // the walk as an error too. The error sticks: later calls return false at once, and callers
    // must check error() after their loop to tell this from a normal end.
    if (mBuildId == 0) {
      log(qz::CRITICAL, "Fail to get source_model_build_id of source_model_id " + std::to_string(model));
      mError = true;
      return false;
    }
    buildId = mBuildId;
    return true;
  }
  bool error() const { return mError; }

private:
  const std::vector<tDescriptor>& mList;
  const std::map<std::uint32_t, std::uint32_t>& mIdMap;
  std::size_t mAt = 0;
  std::uint32_t mModel = 0;
  std::uint32_t mBuildId = 0;
  bool mHaveModel = false;
  bool mError = false;
};

/// Leaves a processor or so to the thread that fetches.
std::unique_ptr<WebFileBuilder> newWebFileBuilder(bool wanted, ofGeometryPoolManager& pool) {
  if (!wanted) return nullptr;
  // Takes about three quarters of the processors, rounded down, but at least two: 8 give 6 and 2
  // give int(1.52) = 1, raised to 2. A null result means that no web data is wanted, and
  // ensureAllWebDataAreGenerated then succeeds without doing anything.
  return std::make_unique<WebFileBuilder>(kWebBudget, std::max(2, int(0.76 * qz::qzSystemUtils::GetIdealThreadCount())),
                                          pool);
}

const char* const kEmptyMap = "Source model id translation map is empty ...";

} // namespace

// State handed through the retriever's opaque pointer to OnPrefetchedFileCallback. It lives on the
// stack of retrieveBuildFilesFromDataRetriever, which also fills the map before the fetch starts.
struct ofGeometryPoolManager::tData::PrefetchContext {
  const bool* mCancel = nullptr;
  ofGeometryPoolManager::tData* mManager = nullptr;
  // Keyed by source-model build id, the one identifier the callback receives, and gives the
  // descriptor under which the bytes are stored.
  std::unordered_map<std::uint32_t, tDescriptor> mDescriptors;
  // Number of distinct files stored so far. The prefetch counts as complete when this equals the
  // number of ids requested; a failed delivery sets it back to 0.
  std::uint64_t mReceived = 0;
  // A file delivered twice counts once, or the count could reach the number
  // requested while another file never came.
  std::unordered_set<std::uint32_t> mDelivered;
  WebFileBuilder* mBuilder = nullptr;
};

ofGeometryPoolManager::ofGeometryPoolManager(const std::string& folderUtf8)
    : mData(std::make_unique<tData>(*this, folderUtf8)) {}

// Closing here saves a changed file list and gives up the folder lock even when the owner did not
// call closeFolder.
ofGeometryPoolManager::~ofGeometryPoolManager() { mData->closeFolder(); }

void ofGeometryPoolManager::setFolder(const std::string& folderUtf8) { mData->setFolder(folderUtf8); }

const std::string& ofGeometryPoolManager::getFolder() const { return mData->mFolder; }

bool ofGeometryPoolManager::isOpen() const { return mData->mOpen; }

// Returns the live set, not a snapshot: adding, removing, closing or reopening changes what the
// caller sees, and can invalidate iterators it holds.
const std::set<ofGeometryPoolManager::tSourceModelFileDescriptor>& ofGeometryPoolManager::getFileList() const {
  return mData->mFiles;
}

std::string ofGeometryPoolManager::ComputeAbsoluteFilePath(tSourceModelFileDescriptor descriptor) const {
  return mData->ComputeAbsoluteFilePath(descriptor);
}

bool ofGeometryPoolManager::openFolder() { return mData->openFolder(); }

void ofGeometryPoolManager::closeFolder() { mData->closeFolder(); }

// Asks without creating folders, so a pool with a missing sub-folder reports false. Files added
// since the last save also make the cache older than their folder, until closeFolder writes it
// again.
bool ofGeometryPoolManager::isCacheValid() const { return mData->checkCacheValidity(false) == CS_Valid; }

bool ofGeometryPoolManager::retrieveBuildFilesFromBuildFolder(qz::pg::qzPostgreConnectionPool& connectionPool,
                                                              const qz::pg::qzPostgreConnectionParameters& parameters,
                                                              const std::string& buildDbName, bool generateWebData,
                                                              const std::string& buildFolderUtf8, bool erasePack,
                                                              std::string& error, const bool& cancel) {
  return mData->retrieveBuildFilesFromBuildFolder(connectionPool, parameters, buildDbName, generateWebData,
                                                  buildFolderUtf8, erasePack, error, cancel);
}

bool ofGeometryPoolManager::retrieveBuildFilesFromDataRetriever(
    qz::pg::qzPostgreConnectionPool& connectionPool, const qz::pg::qzPostgreConnectionParameters& parameters,
    const std::string& buildDbName, bool generateWebData, ofLoader::GeometricDataRetrieverInterface& retriever,
    std::string& error, const bool& cancel) {
  return mData->retrieveBuildFilesFromDataRetriever(connectionPool, parameters, buildDbName, generateWebData,
                                                    retriever, error, cancel);
}

bool ofGeometryPoolManager::runPoolCleanup(qz::pg::qzPostgreConnectionPool& connectionPool,
                                           const qz::pg::qzPostgreConnectionParameters& parameters,
                                           const tBuildList& builds, tBuildList& incomplete, const bool& cancel) {
  return mData->runPoolCleanup(connectionPool, parameters, builds, incomplete, cancel);
}

void ofGeometryPoolManager::tData::setFolder(const std::string& folderUtf8) {
  // Must come before the new path is stored: closeFolder writes the list to mFolder, and the old
  // pool's list would otherwise land in the new folder. The pool then stays closed until
  // openFolder is called.
  closeFolder();
  mFolder = folderUtf8;
}

std::string ofGeometryPoolManager::ComputeRelativeFilePath(tSourceModelFileDescriptor descriptor) {
  char buffer[sComputeRelativeFilePathBufferSize];
  const std::uint32_t model = sourceModelOf(descriptor);
  std::snprintf(buffer, sizeof buffer, "/data/%u/%u_%u.%s", model % sDataSubFolderCount, model, versionOf(descriptor),
                (descriptor & kWebBit) ? "ofgeom.web" : "qub");
  return buffer;
}

std::string ofGeometryPoolManager::tData::ComputeAbsoluteFilePath(tSourceModelFileDescriptor descriptor) const {
  return mFolder + "/" + ComputeRelativeFilePath(descriptor);
}

bool ofGeometryPoolManager::tData::openFolder() {
  // Reopening starts from a closed pool, so a pending list is saved and the old lock given up
  // before the lock is taken again.
  closeFolder();
  if (mFolder.empty()) return false;
  qz::qzDirUtils::MkpathUtf8(mFolder);
  bool existed = false;
  // The lock comes before the cache is read or the folder scanned, so that another process
  // respecting it cannot change files between the listing and their use.
  if (!mLock.takeLockUtf8(mFolder + "/data.lock", &existed, qz::qzLockFile::Exclusive)) {
    log(qz::CRITICAL, "Fail to take ofGeometryPoolManager lock " + mFolder);
    return false;
  }
  mOpen = true;
  const CacheStatus status = checkCacheValidity(true);
  // Both tests are needed. A cache may be recent enough and still be cut short or of another
  // version; the load then fails and the scan below rebuilds the list.
  if (status == CS_Valid && LoadFileListCache(mFolder + "/data.cache", mFiles)) return true;
  if (status == CS_NoDataFolder) {
    // Files could be neither listed nor added: an open pool would refetch
    // every file into folders that do not exist.
    log(qz::CRITICAL, "Fail to create ofGeometryPoolManager sub data folder " + mFolder);
    mLock.releaseLock(true);
    mOpen = false;
    mFiles.clear();
    return false;
  }
  mFiles.clear();
  const std::string data = mFolder + "/data";
  for (std::uint32_t n = 0; n < sDataSubFolderCount; ++n) {
    GetFileListFunctor functor(n, mFiles);
    functor.visit(subFolderPath(data, n), true, nullptr);
  }
  // Makes closeFolder write the scanned list, so the next opening can skip the scan. After a
  // successful cache load the flag stays false and the file is left as it is.
  mChanged = true;
  return true;
}

void ofGeometryPoolManager::tData::closeFolder() {
  // Saves while the lock is still held and the set still filled; releasing or clearing first would
  // let another process in or store an empty list. A failed save is logged and closing goes on, as
  // the list can be rebuilt by a scan. On a closed pool both steps are skipped, so repeated calls
  // do no harm.
  if (mOpen && mChanged && !SaveFileListCache(mFolder + "/data.cache", mFiles))
    log(qz::CRITICAL, "Fail to save ofGeometryPoolManager cache " + mFolder);
  if (mOpen && !mLock.releaseLock(true)) log(qz::CRITICAL, "Fail to release ofGeometryPoolManager lock " + mFolder);
  mFiles.clear();
  mOpen = false;
  mChanged = false;
}

// Checks the numbered sub-folders and reports the newest modification time among them. With create
// set, missing ones are made; without it, the first missing one ends the check with false.
bool ofGeometryPoolManager::tData::EnsureDataSubFolderExists(const std::string& dataFolderUtf8,
                                                             std::uint64_t& newestTime, bool create) {
  newestTime = 0;
  for (std::uint32_t n = 0; n < sDataSubFolderCount; ++n) {
    const std::string path = subFolderPath(dataFolderUtf8, n);
    bool folder = false;
    const std::uint64_t time = modificationTimeNs(path, &folder);
    if (folder) {
      newestTime = std::max(newestTime, time);
      continue;
    }
    // A folder that was missing has lost whatever the cache lists for it. The largest possible
    // time makes any cache look older, and later folders cannot lower it because they go through
    // max, so a scan is forced even after the folder is created.
    newestTime = UINT64_MAX;
    if (!create) return false;
    if (!qz::qzDirUtils::MkpathUtf8(path) || !qz::qzDirUtils::DirExistsUtf8(path)) return false;
  }
  return true;
}

// Judges the cache by times alone: it must be at least as new as the data folder and its
// sub-folders. Adding or removing a file changes the time of the folder directly holding it, which
// is why the sub-folders have to be checked one by one. With createSubFolders set, this also
// builds the folder tree.
ofGeometryPoolManager::CacheStatus ofGeometryPoolManager::tData::checkCacheValidity(bool createSubFolders) const {
  const std::string data = mFolder + "/data";
  std::uint64_t newest = 0;
  if (!EnsureDataSubFolderExists(data, newest, createSubFolders)) return CS_NoDataFolder;
  bool folder = false;
  // Read after the sub-folders were ensured, since creating one changes the time of the data
  // folder itself.
  const std::uint64_t dataTime = modificationTimeNs(data, &folder);
  if (!folder) return CS_NoDataFolder;
  const std::uint64_t cacheTime = modificationTimeNs(mFolder + "/data.cache");
  // A missing cache has time 0, which is older than an existing folder, so it takes this branch
  // and is told apart from an outdated one. Equal times count as valid.
  if (cacheTime < newest || cacheTime < dataTime) return cacheTime == 0 ? CS_NoCache : CS_Outdated;
  return CS_Valid;
}

bool ofGeometryPoolManager::tData::LoadFileListCache(const std::string& pathUtf8, tDescriptorSet& files) {
  files.clear();
  std::ifstream file(pathUtf8, std::ios::binary | std::ios::in | std::ios::ate);
  if (!file.is_open()) return false;
  // The file was opened at its end, so the position is its size; a failed tellg gives -1, which is
  // raised to 0.
  const std::uint64_t size = std::uint64_t(std::max<std::streamoff>(file.tellg(), 0));
  file.seekg(0);
  std::uint32_t version = 0;
  std::uint64_t count = 0;
  // The order matters: reading 4 and then 8 bytes proves that size is at least 12, so size - 12
  // cannot wrap. Dividing the rest by 8, instead of multiplying count, avoids overflow and stops a
  // damaged count from causing a huge allocation. A 36-byte file may thus hold up to 3 keys.
  if (!file.read(reinterpret_cast<char*>(&version), 4) || version != kCacheVersion ||
      !file.read(reinterpret_cast<char*>(&count), 8) || count > (size - 12) / 8)
    return false;
  std::vector<tDescriptor> keys(count);
  if (count > 0 && !file.read(reinterpret_cast<char*>(keys.data()), std::streamsize(count * 8))) return false;
  files.insert(keys.begin(), keys.end());
  return true;
}

// Writes the version (4 bytes), the count (8 bytes) and the keys in ascending order, in the
// machine's own byte order, the layout LoadFileListCache reads. The old file is truncated first,
// so an interrupted save leaves a short file that the loader's checks turn down.
bool ofGeometryPoolManager::tData::SaveFileListCache(const std::string& pathUtf8, const tDescriptorSet& files) {
  std::ofstream file(pathUtf8, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  const std::uint64_t count = files.size();
  file.write(reinterpret_cast<const char*>(&kCacheVersion), 4);
  file.write(reinterpret_cast<const char*>(&count), 8);
  const std::vector<tDescriptor> keys(files.begin(), files.end());
  file.write(reinterpret_cast<const char*>(keys.data()), std::streamsize(count * 8));
  file.flush();
  file.close();
  // A failed write, flush or close leaves the stream's fail state set, so one test at the end
  // covers them together.
  return !file.fail();
}

// Lists the files a build needs. kinds is a bit mask: 1 asks for the plain files, 2 for the web
// files, 3 for both. The optional idMap receives the build id of each model, which the pack and
// the retriever use as their key.
bool ofGeometryPoolManager::tData::GetBuildSourceModelList(qz::pg::qzPostgreConnectionPool& connectionPool,
                                                           const qz::pg::qzPostgreConnectionParameters& parameters,
                                                           const std::string& buildDbName, tDescriptorSet& files,
                                                           tIdMap* idMap, std::uint32_t& maxSourceModelBuildId,
                                                           int kinds) {
  files.clear();
  if (idMap) idMap->clear();
  maxSourceModelBuildId = 0;
  qz::pg::qzPostgreConnectionParameters build(parameters);
  // Changes a copy, so the caller's parameters keep their own database name.
  build.mDbName = buildDbName;
  qz::pg::qzPostgreConnectionLocker locker(connectionPool, build, qz::pg::qzPostgreConnectionPool::NEW_CONNECTION_KEEP);
  if (!locker.isConnectionValid()) return false;
  qz::pg::qzPostgreSynchronousBinaryQuery query(locker);
  if (!query.execSynchronous("SELECT source_model_id, source_model_build_id, highdef_version FROM "
                             "\"ZeRirAro\".\"SourceModels\" ORDER BY source_model_id"))
    return false;
  const qz::pg::qzPostgreResult& result = query.getResult();
  for (int row = 0; row < result.getRowCount(); ++row) {
    const std::int32_t id = result.getValueAsInt32(row, 0);
    // 0 names no model, and a negative int4 would reach the web bit.
    if (id <= 0) {
      log(qz::CRITICAL, "Invalid source_model_id " + std::to_string(id) + " in " + buildDbName);
      // Rows before the bad one are dropped as well, so a caller cannot take a partial list for
      // the whole build.
      files.clear();
      if (idMap) idMap->clear();
      return false;
    }
    const std::uint32_t buildId = std::uint32_t(result.getValueAsInt32(row, 1));
    const std::uint32_t version = std::uint32_t(result.getValueAsInt32(row, 2));
    maxSourceModelBuildId = std::max(maxSourceModelBuildId, buildId);
    const tDescriptor descriptor = (tDescriptor(id) << 32) | version;
    if (kinds & 1) files.insert(descriptor);
    if (kinds & 2) files.insert(descriptor | kWebBit);
    // emplace keeps the first build id if a model id comes twice, while the files set would
    // receive both versions.
    if (idMap) idMap->emplace(std::uint32_t(id), buildId);
  }
  return true;
}

bool ofGeometryPoolManager::tData::getMissingBuildSourceModelList(
    qz::pg::qzPostgreConnectionPool& connectionPool, const qz::pg::qzPostgreConnectionParameters& parameters,
    const std::string& buildDbName, tDescriptorList& missing, tIdMap* idMap, std::uint32_t& maxSourceModelBuildId,
    int kinds) const {
  missing.clear();
  tDescriptorSet wanted;
  if (!GetBuildSourceModelList(connectionPool, parameters, buildDbName, wanted, idMap, maxSourceModelBuildId, kinds))
    return false;
  // Works because both sets are sorted by the same descriptor order, and it leaves missing in
  // ascending order, as DescriptorIterator expects. A new version of a model has another
  // descriptor, so it is missing even when the old version is in the pool.
  std::set_difference(wanted.begin(), wanted.end(), mFiles.begin(), mFiles.end(), std::back_inserter(missing));
  return true;
}

bool ofGeometryPoolManager::tData::addFileToPool(tSourceModelFileDescriptor descriptor,
                                                 const std::string& temporaryPathUtf8, std::string& error) {
  const std::string target = ComputeAbsoluteFilePath(descriptor);
  std::string renameError;
  // The descriptor enters the set after the rename has succeeded, so the list does not name a file
  // that was not put in place. On failure the temporary file is left to the caller, and both
  // callers delete it.
  if (!qz::qzDirUtils::RenameFileUtf8(temporaryPathUtf8, target, &renameError)) {
    error += renameError + " fail to rename file " + temporaryPathUtf8 + " to " + target;
    return false;
  }
  mFiles.insert(descriptor);
  mChanged = true;
  return true;
}

bool ofGeometryPoolManager::tData::addFileToPool(tSourceModelFileDescriptor descriptor, const char* data,
                                                 std::uint64_t length, std::string& error) {
  if (!mOpen) {
    error = "Pool is not open";
    return false;
  }
  if (sourceModelOf(descriptor) == 0) {
    error = "invalid persistent id";
    return false;
  }
  // Lies in the same folder as the target, so the rename stays within one file system and a
  // half-written file does not appear under its final name.
  const std::string temporary = ComputeAbsoluteFilePath(descriptor) + ".tmp";
  std::ofstream file(temporary, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file.is_open()) {
    error = "Fail to open file " + temporary;
    return false;
  }
  // A length of 0 is accepted and gives an empty file; data is not touched then and may be null.
  if (length > 0) file.write(data, std::streamsize(length));
  file.flush();
  file.close();
  if (file.fail()) {
    // A half-written file must not stay behind: no scan would ever remove it.
    qz::qzDirUtils::RemoveFileUtf8(temporary);
    error = "Fail to write file " + temporary;
    return false;
  }
  if (!addFileToPool(descriptor, temporary, error)) {
    qz::qzDirUtils::RemoveFileUtf8(temporary);
    return false;
  }
  return true;
}

bool ofGeometryPoolManager::tData::removeFileFromPool(tDescriptorSet::iterator position) {
  if (!mOpen || sourceModelOf(*position) == 0) return false;
  const std::string path = ComputeAbsoluteFilePath(*position);
  // A failed removal is accepted when the file is already gone, as the entry is stale then. If the
  // file is still there the entry stays, so that the set keeps matching the disk.
  if (!qz::qzDirUtils::RemoveFileUtf8(path) && qz::qzDirUtils::FileExistsUtf8(path)) return false;
  mFiles.erase(position);
  return true;
}

bool ofGeometryPoolManager::tData::retrieveBuildFilesFromBuildFolder(
    qz::pg::qzPostgreConnectionPool& connectionPool, const qz::pg::qzPostgreConnectionParameters& parameters,
    const std::string& buildDbName, bool generateWebData, const std::string& buildFolderUtf8, bool erasePack,
    std::string& error, const bool& cancel) {
  if (!mOpen) return false;
  const std::unique_ptr<WebFileBuilder> builder = newWebFileBuilder(generateWebData, mOwner);
  tDescriptorList missing;
  tIdMap idMap;
  std::uint32_t maxBuildId = 0;
  // Asks for kind 1, the plain files; web files are derived from these and handled at the end by
  // ensureAllWebDataAreGenerated.
  if (!getMissingBuildSourceModelList(connectionPool, parameters, buildDbName, missing, &idMap, maxBuildId, 1))
    return false;
  GeometryPackHeader header;
  if (!header.loadPackHeader(buildFolderUtf8, "high")) {
    error = "Fail to open build pack " + buildFolderUtf8;
    return false;
  }
  if (!missing.empty()) {
    std::vector<char> block;
    block.reserve(kPackBuffer);
    GeometryPackReader reader;
    reader.init(&header);
    if (idMap.empty()) {
      error = kEmptyMap;
      return false;
    }
    DescriptorIterator iterator(missing, idMap);
    tDescriptor descriptor = 0;
    std::uint32_t buildId = 0;
    while (iterator.next(descriptor, buildId)) {
      if (cancel) return false;
      if (!reader.getGeometryData(buildId, block)) {
        error = "Fail to get geometry data of source_model_build_id " + std::to_string(buildId);
        return false;
      }
      std::string addError;
      if (!addFileToPool(descriptor, block.data(), block.size(), addError)) {
        error = "Fail to add file into the pool " + addError;
        return false;
      }
      if (builder && !builder->addJob(descriptor, block.data(), block.size())) {
        error = "Fail to generate web data";
        return false;
      }
    }
    // The loop also ends when a model has no build id. Without this check that would pass for
    // success, and the pack could be erased with files still missing from the pool.
    if (iterator.error()) {
      error = "Error while iterating over source model";
      return false;
    }
  }
  // Reached after the missing plain files have been copied, since a failure or cancel above
  // returns first. It also runs when nothing was missing.
  if (erasePack) header.erasePackFromHdd();
  if (!ensureAllWebDataAreGenerated(connectionPool, parameters, buildDbName, builder.get())) {
    error = "Fail to finalize web data generation";
    return false;
  }
  return true;
}

// Called by the retriever with a build id and its bytes. It stores the file, queues the web job on
// the first delivery and returns true; it returns false on cancel, an unknown id or a failed add.
bool ofGeometryPoolManager::tData::OnPrefetchedFileCallback(const char* data, std::uint64_t size,
                                                            std::uint32_t sourceModelBuildId, void* opaque) {
  auto& context = *static_cast<PrefetchContext*>(opaque);
  if (*context.mCancel) return false;
  const auto found = context.mDescriptors.find(sourceModelBuildId);
  std::string error;
  if (found == context.mDescriptors.end()) {
    error = "unexpected source_model_build_id " + std::to_string(sourceModelBuildId);
  } else if (context.mManager->addFileToPool(found->second, data, size, error)) {
    // A second job for one file would write the same temporary file.
    if (context.mDelivered.insert(sourceModelBuildId).second) {
      // The result is not checked here: a web file that does not get registered turns up as
      // missing in ensureAllWebDataAreGenerated, which queues it again.
      if (context.mBuilder) context.mBuilder->addJob(found->second, data, size);
      ++context.mReceived;
    }
    return true;
  }
  log(qz::CRITICAL, "Fail to add file in the pool " + error);
  // Forgets the count so that the prefetch cannot pass for complete, even if the retriever reports
  // success. Files already added stay in the pool, and the one-by-one pass skips them.
  context.mReceived = 0;
  context.mDelivered.clear();
  return false;
}

ofGeometryPoolManager::RetrieveResult
ofGeometryPoolManager::tData::retrieveFilesWithPrefetch(ofLoader::GeometricDataRetrieverInterface& retriever,
                                                        PrefetchContext& context,
                                                        const std::vector<std::uint32_t>& ids) {
  const bool fetched = retriever.prefetchData(ids, &OnPrefetchedFileCallback, &context, *context.mCancel);
  // Success needs both the retriever's word and a full count. If 10 ids were requested and 9
  // distinct files arrived, the result is RR_Retry and the caller fetches the last one singly. A
  // cancel gives RR_Failed, so no retry starts.
  if (fetched && context.mReceived == ids.size()) return RR_Done;
  if (!fetched && !*context.mCancel) log(qz::WARNING, "Error during geometric data prefetch");
  return *context.mCancel ? RR_Failed : RR_Retry;
}

// Fetches the missing files singly and adds to the caller's byte and file totals, which run on
// over several attempts. RR_Retry means another pass may help; RR_Failed ends the whole retrieval.
ofGeometryPoolManager::RetrieveResult ofGeometryPoolManager::tData::retrieveFilesOneByOne(
    ofLoader::GeometricDataRetrieverInterface& retriever, const tDescriptorList& missing, const tIdMap& idMap,
    WebFileBuilder* builder, const bool& cancel, std::uint64_t& bytes, std::uint64_t& files) {
  using Retriever = ofLoader::GeometricDataRetrieverInterface;
  Retriever::tBuffers buffers;
  buffers.mBuffer.reserve(kDownloadBuffer);
  bool downloadFailed = false;
  DescriptorIterator iterator(missing, idMap);
  tDescriptor descriptor = 0;
  std::uint32_t buildId = 0;
  while (iterator.next(descriptor, buildId)) {
    if (cancel) return RR_Failed;
    const std::string model =
        std::to_string(sourceModelOf(descriptor)) + " version " + std::to_string(versionOf(descriptor));
    switch (retriever.getGeometricDataNoCache(buildId, buffers, nullptr, ofBuildProperties::NF_Invalid)) {
    case Retriever::GDR_Success: {
      std::string error;
      if (!addFileToPool(descriptor, buffers.mBuffer.data(), buffers.mBuffer.size(), error)) {
        debug("ofgeom") << "Fail to insert file in geometry pool " << error;
        return RR_Failed;
      }
      ++files;
      bytes += buffers.mBuffer.size();
      if (builder && !builder->addJob(descriptor, buffers.mBuffer.data(), buffers.mBuffer.size())) {
        debug("ofgeom") << "Fail to add new job to web data builder";
        return RR_Failed;
      }
      break;
    }
    case Retriever::GDR_NoData:
      debug("ofgeom") << "Fail to retrieve source model id " << model << " no data";
      return RR_Failed;
    // Notes the failure and goes on with the other files, so that a second pass has just the
    // failed ones left to fetch. GDR_Failed, in contrast, ends this pass at once but still allows
    // a retry, and missing data is final.
    case Retriever::GDR_DownloadFailed: downloadFailed = true; break;
    case Retriever::GDR_Failed: debug("ofgeom") << "Fail to retrieve source model id " << model; return RR_Retry;
    default: debug("ofgeom") << "Fail to retrieve source model id " << model << " unknown error"; return RR_Failed;
    }
  }
  if (iterator.error()) {
    debug("ofgeom") << "retrieveFilesOneByOne iterator error";
    return RR_Failed;
  }
  return downloadFailed ? RR_Retry : RR_Done;
}

bool ofGeometryPoolManager::tData::retrieveBuildFilesFromDataRetriever(
    qz::pg::qzPostgreConnectionPool& connectionPool, const qz::pg::qzPostgreConnectionParameters& parameters,
    const std::string& buildDbName, bool generateWebData, ofLoader::GeometricDataRetrieverInterface& retriever,
    std::string& error, const bool& cancel) {
  error.clear();
  if (!mOpen) {
    error = "Geometry pool is not initialized";
    return false;
  }
  const std::unique_ptr<WebFileBuilder> builder = newWebFileBuilder(generateWebData, mOwner);
  tDescriptorList missing;
  tIdMap idMap;
  std::uint32_t maxBuildId = 0;
  if (!getMissingBuildSourceModelList(connectionPool, parameters, buildDbName, missing, &idMap, maxBuildId, 1)) {
    error = "Fail to compute missing source model id list";
    return false;
  }
  if (!missing.empty()) {
    if (idMap.empty()) {
      error = kEmptyMap;
      return false;
    }
    PrefetchContext context;
    context.mCancel = &cancel;
    context.mManager = this;
    context.mBuilder = builder.get();
    std::vector<std::uint32_t> ids;
    DescriptorIterator iterator(missing, idMap);
    tDescriptor descriptor = 0;
    std::uint32_t buildId = 0;
    while (iterator.next(descriptor, buildId)) {
      // The whole list is built before fetching starts, so a model without a build id is reported
      // before a single file is requested.
      context.mDescriptors[buildId] = descriptor;
      ids.push_back(buildId);
    }
    if (iterator.error()) {
      error = "Error while iterating over source model";
      return false;
    }
    const RetrieveResult prefetched = retrieveFilesWithPrefetch(retriever, context, ids);
    // RR_Failed means a cancel here, which is why error stays empty.
    if (prefetched == RR_Failed) return false;
    if (prefetched == RR_Retry) {
      log(qz::WARNING, "Got prefetch error, try to retrieve files one by one");
      const qz::qzTimer timer(true);
      std::uint64_t bytes = 0;
      std::uint64_t files = 0;
      // At most two passes. The missing list is computed anew each time, so files stored by the
      // prefetch or by the first pass are not fetched again; if 3 of 100 downloads fail, the
      // second pass asks for those 3.
      for (int attempt = 0;; ++attempt) {
        if (!getMissingBuildSourceModelList(connectionPool, parameters, buildDbName, missing, &idMap, maxBuildId, 1)) {
          error = "Fail to compute missing source model id list";
          return false;
        }
        if (missing.empty()) break;
        if (idMap.empty()) {
          error = kEmptyMap;
          return false;
        }
        const RetrieveResult result =
            retrieveFilesOneByOne(retriever, missing, idMap, builder.get(), cancel, bytes, files);
        if (result == RR_Done) break;
        if (result == RR_Failed) {
          // A cancel also comes back as RR_Failed; leaving error empty lets the caller tell it
          // from a real failure.
          if (!cancel) error = "Fail to retrieve file one by one";
          return false;
        }
        if (attempt == 1) {
          error = "Fail to retrieve file one by one (two attempts failed)";
          return false;
        }
      }
      const std::int64_t elapsed = timer.getElapsedMs();
      // Avoids dividing by zero when less than a millisecond was measured; -1 marks the rate as
      // unknown. 5,000,000 bytes in 2000 ms give 2,500,000 per second.
      const float byteRate = elapsed > 0 ? float(bytes) * 1000.0f / float(elapsed) : -1.0f;
      const float fileRate = elapsed > 0 ? float(files) * 1000.0f / float(elapsed) : -1.0f;
      debug("geom") << "retrieve geometry of " << buildDbName << " one by one in "
                    << impl::formatDuration(elapsed, 1, false) << " @"
                    << impl::formatWithUnitPrefix(byteRate, 3, 1, true, true, false) << "B/s and "
                    << impl::formatWithUnitPrefix(fileRate, 3, 1, false, true, true) << "files/s ("
                    << impl::formatWithUnitPrefix(bytes, 3, 1, true, true, false) << "B "
                    << impl::formatWithUnitPrefix(files, 3, 1, false, true, true) << "files)";
    }
  }
  // Runs even when no plain file was missing, because the pool may hold the plain files of a build
  // without their web files.
  if (!ensureAllWebDataAreGenerated(connectionPool, parameters, buildDbName, builder.get())) {
    error = "Fail to finalize web data generation";
    return false;
  }
  return true;
}

// Deletes the files that none of the given builds needs and reports the builds with files missing
// from the pool. The second member of a build tells whether its web files are needed too. An empty
// build list makes every file in the pool unneeded, so it empties the pool.
bool ofGeometryPoolManager::tData::runPoolCleanup(qz::pg::qzPostgreConnectionPool& connectionPool,
                                                  const qz::pg::qzPostgreConnectionParameters& parameters,
                                                  const tBuildList& builds, tBuildList& incomplete,
                                                  const bool& cancel) {
  // Another thread raises the flag while this runs: read it atomically.
  const auto cancelled = [&cancel] { return __atomic_load_n(&cancel, __ATOMIC_RELAXED); };
  incomplete.clear();
  if (!mOpen) return false;
  tDescriptorSet needed;
  for (const auto& build : builds) {
    if (cancelled()) return false;
    tDescriptorSet files;
    std::uint32_t maxBuildId = 0;
    // A build that cannot be read ends the cleanup before a file is deleted; going on would treat
    // that build's files as unneeded.
    if (!GetBuildSourceModelList(connectionPool, parameters, build.first, files, nullptr, maxBuildId,
                                 build.second ? 3 : 1))
      return false;
    const bool complete = std::includes(mFiles.begin(), mFiles.end(), files.begin(), files.end());
    needed.insert(files.begin(), files.end());
    if (!complete) incomplete.push_back(build);
  }
  // With no incomplete build, needed is a subset of the pool, and equal sizes then mean equal
  // sets, so there is nothing to delete. Equal sizes alone prove nothing: one file missing and one
  // superfluous would cancel out.
  if (needed.size() == mFiles.size() && incomplete.empty()) return true;
  for (auto at = mFiles.begin(); at != mFiles.end();) {
    if (cancelled()) return false;
    // Steps on before the removal, since erasing an element of a set invalidates the iterator to
    // it but leaves the others valid. If a file cannot be removed, its entry stays and the loop
    // continues.
    const auto current = at++;
    if (!needed.count(*current)) removeFileFromPool(current);
  }
  return true;
}

// Waits for the builder, then moves its temporary files into the pool. After the first failure the
// remaining results are deleted instead of registered, while those already registered stay.
bool ofGeometryPoolManager::tData::waitForResultAndRegisterFiles(WebFileBuilder& builder) {
  WebFileBuilder::tResults results;
  bool registered = builder.waitForIdleAndTakeResults(results);
  if (!registered) log(qz::CRITICAL, "web data conversion error");
  for (const auto& [descriptor, temporary] : results) {
    std::string error;
    if (registered && !addFileToPool(descriptor, temporary, error)) {
      log(qz::CRITICAL, "Fail to add file to pool " + temporary + " " + error);
      registered = false;
    }
    // What is not registered would stay as a temporary file that no scan
    // removes.
    if (!registered) qz::qzDirUtils::RemoveFileUtf8(temporary);
  }
  return registered;
}

bool ofGeometryPoolManager::tData::ensureAllWebDataAreGenerated(qz::pg::qzPostgreConnectionPool& connectionPool,
                                                                const qz::pg::qzPostgreConnectionParameters& parameters,
                                                                const std::string& buildDbName,
                                                                WebFileBuilder* builder) {
  if (!builder) return true;
  // Has to come before the missing list is computed: files finished by the jobs queued so far
  // enter the set here, and would otherwise be listed as missing and built twice.
  if (!waitForResultAndRegisterFiles(*builder)) return false;
  tDescriptorList missing;
  std::uint32_t maxBuildId = 0;
  // Kind 2 lists web files alone. This finds models whose plain file was in the pool before this
  // run, for which no job was queued during retrieval.
  if (!getMissingBuildSourceModelList(connectionPool, parameters, buildDbName, missing, nullptr, maxBuildId, 2)) {
    log(qz::CRITICAL, "Fail to compute list of missing web data files");
    return false;
  }
  for (tDescriptor descriptor : missing)
    if (!builder->addJob(descriptor, nullptr, 0)) break;
  // The second wait registers what the loop above queued; without it those files would stay under
  // their temporary names, outside the pool's list.
  return waitForResultAndRegisterFiles(*builder);
}

} // namespace of
