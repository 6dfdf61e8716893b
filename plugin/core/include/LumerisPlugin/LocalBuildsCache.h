#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <LumerisPlugin/CacheLockFile.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace kv {

/// The size-limited registry of prepared build folders on the user's disk:
/// one folder per recently opened build under the root folder, named after
/// the build id, and the description file "zeriraroLocalCache.dat" in the
/// root that lists them with the sizes of their seven files, their last use
/// and the geometry format they were made for.
///
/// Folders under the root whose names are UUIDs are build folders and belong
/// to the registry, which deletes those it does not know; nothing else under
/// the root is ever touched but the description file's lock file
/// "zeriraroLocalCache.dat.lock" and the hidden files its replacement is
/// written to. A build id that would not name a folder inside the root ("",
/// ".", "..", or holding "/", "\" or a NUL) is refused by every operation:
/// no folder is touched for it and no entry kept.
///
/// Several registries, in one process or in several (viewers with other
/// settings folders or other users on one cache folder), may share a root:
/// - A folder held for a build being made or open (`hold`) is locked shared
///   through its lock file "BuildFolder.lock" (CacheLockFile) until the hold
///   ends. Every deletion of a build folder first takes that lock
///   exclusively without waiting, and leaves a folder whose lock it cannot
///   take to a later clean-up; the lock file goes last. So the clean-ups
///   (the limit, a stale entry, an unknown folder, a wipe) of every registry
///   leave a held folder alone, registered or not; in the holding registry
///   only `remove` deletes it, and the end of its hold when unregistered.
/// - Every operation reads the description file again under an exclusive
///   lock on its lock file and writes it, when it does, before letting go:
///   no registry loses another's registrations. The file is replaced whole
///   (written beside it, synced, renamed over it, the root synced), so a
///   crash leaves the old file or the new one.
///
/// One thread at a time (the GUI thread in the plug-in). The registry logs
/// nothing; its callers report the outcomes.
class LUMERISPLUGIN_EXPORT LocalBuildsCache {
public:
  static constexpr std::uint32_t sFormatVersion = 6;
  static constexpr std::uint32_t sMaxBuildIdLength = 1023;
  static const char* const sDescriptionFileName; // "zeriraroLocalCache.dat"
  /// The lock file inside each build folder.
  static const char* const sFolderLockFileName; // "BuildFolder.lock"
  /// The seven files of a build folder, in the order of the entry's sizes.
  static const char* const sLowDefFileName;          // "lowDef.qub"
  static const char* const sVisiblersFileName;       // "visiblers.vis.compressed"
  static const char* const sInstanceIdTableFileName; // "InstanceIdTable.bin.compressed"

  /// One registered build. Ordered most recently used first, then by build
  /// id byte by byte.
  struct LUMERISPLUGIN_EXPORT Entry {
    std::uint64_t mLowDefSize = 0;
    std::uint64_t mVisiblersSize = 0;
    std::uint64_t mAABBAndIdsSize = 0;
    std::uint64_t mXFormsSize = 0;
    std::uint64_t mSourceModelsSize = 0;
    std::uint64_t mMaterialsSize = 0;
    std::uint64_t mInstanceIdTableSize = 0;
    /// Seconds since the epoch of the registration or the last touch.
    std::int64_t mLastUse = 0;
    std::uint32_t mGeometryFormat = 0;
    std::string mBuildId;

    /// The sum of the seven sizes, saturated.
    std::uint64_t getFilesSize() const;
    bool operator<(const Entry& other) const;
  };
  using tEntries = std::set<Entry>;

  /// Loads the description file of `rootFolderUtf8` at once.
  LocalBuildsCache(const std::string& rootFolderUtf8, std::uint64_t maxSize, std::uint32_t geometryFormat);
  /// Ends every hold left.
  ~LocalBuildsCache();
  LocalBuildsCache(const LocalBuildsCache&) = delete;
  LocalBuildsCache& operator=(const LocalBuildsCache&) = delete;

  /// Reads the description file again; a missing, unreadable or outdated one
  /// wipes the cache, a cut one keeps the entries before the cut. A stale
  /// entry loses its folder; the limit is enforced once, at the end.
  void load();
  /// Writes the entries as this object holds them into the description
  /// file, without reading it first; false when it could not be written
  /// whole, in which case the file is left as it was.
  bool save();
  /// Forgets every entry and deletes every build folder.
  void wipe();
  /// Reads the description file, keeps the most recently used entries within
  /// the limit (the newest one always), deletes the others' folders and
  /// every unknown build folder; saves when asked and an entry was dropped.
  void enforceSizeLimit(bool saveWhenChanged);
  /// Deletes the build's folder and entry, this registry's hold on it ended,
  /// then enforces the limit without saving. False when the folder stays:
  /// another holder keeps it, or it could not be deleted; `error` (may be
  /// null) tells which.
  bool remove(const std::string& buildId, std::string* error = nullptr);
  /// True when the build has a valid entry, stamped as used now; an invalid
  /// entry is dropped. Saves in both cases.
  bool touch(const std::string& buildId);
  /// Registers the build's freshly made folder; true when registered and
  /// saved, else `error` (may be null) tells why: a refused id, a folder
  /// that lacks one of its files, or a description file that could not be
  /// replaced (the reason the system gave).
  bool add(const std::string& buildId, std::string* error = nullptr);
  /// Keeps the build's folder from every registry's clean-ups while the
  /// build made in it is open, registered or not: makes the folder when
  /// missing and locks it shared, waiting while a clean-up deletes it. True
  /// when held (and when already held); false for a refused id or when the
  /// folder cannot be made or locked, `error` (may be null) telling why.
  bool hold(const std::string& buildId, std::string* error = nullptr);
  /// Ends the hold: the folder is deleted unless the build is registered or
  /// another holder keeps it.
  void release(const std::string& buildId);
  /// The seven files have the stored sizes, the six other than the
  /// instance-id table exist, and the geometry format is the current one.
  bool isEntryValid(const Entry& entry) const;
  /// A new limit is enforced with saving; the current one changes nothing.
  void setMaxSize(std::uint64_t maxSize);

  std::uint64_t getMaxSize() const { return mMaxSize; }
  std::uint64_t getTotalSize() const { return mTotalSize; }
  std::uint32_t getGeometryFormat() const { return mGeometryFormat; }
  const std::string& getRootFolderUtf8() const { return mRootFolderUtf8; }
  const tEntries& getEntries() const { return mEntries; }
  std::string getBuildFolderUtf8(const std::string& buildId) const { return mRootFolderUtf8 + "/" + buildId; }

  /// False for an id that does not name exactly one folder inside the root.
  static bool IsFolderName(const std::string& buildId);

private:
  std::string descriptionFilePath() const;
  /// Reads the description file into the entries; on a missing, unreadable
  /// or outdated one, wipes. Stale entries lose their folders. False when an
  /// id length out of range stopped the reading.
  bool readEntries();
  /// Keeps the entries within the limit and deletes the other build
  /// folders; true when an entry was dropped.
  bool applyLimit();
  /// Writes the entries into the description file; the caller holds its
  /// lock. `error` (may be null) names the step that failed and why.
  bool writeEntries(std::string* error = nullptr) const;
  /// Forgets the entries and deletes every build folder not held here.
  void wipeFolders();
  /// Deletes the build's folder when the id is a folder name, the folder is
  /// not held here and no other holder keeps it (its lock file, taken
  /// exclusively, goes last); true when no folder is left, else `error`
  /// (may be null) tells why.
  bool deleteBuildFolder(const std::string& buildId, std::string* error = nullptr) const;
  /// Drops the build's entry and deletes its folder unless held; the limit
  /// is left alone.
  void forget(const std::string& buildId);
  /// The sizes of the build folder's files as they are now (0 for a missing
  /// one); true when the six files other than the instance-id table exist.
  bool measure(const std::string& buildId, Entry& entry) const;
  tEntries::iterator find(const std::string& buildId);

  std::uint64_t mMaxSize;
  std::uint64_t mTotalSize = 0;
  std::uint32_t mGeometryFormat;
  std::string mRootFolderUtf8;
  tEntries mEntries;
  /// The held folders, each with its shared lock.
  std::map<std::string, CacheLockFile> mHeld;
};

} // namespace kv
