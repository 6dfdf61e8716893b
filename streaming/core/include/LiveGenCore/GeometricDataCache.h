#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>
#include <LiveGenCore/ofDMUInfo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ofLoader {

/// The memory and disk cache of the source-model data that the HTTP
/// retriever downloads, kept as opaque bytes. One folder may hold the files
/// of several builds: each build key (project id "-" mirror version) has a
/// sub-folder of "<source model id>_<version>.qub" files, and "cache.dat" at
/// the top lists every file with its size and last use, so that the files
/// are found again after a restart. Two budgets (bytes in memory, bytes on
/// disk; 0 is no limit) evict the least recently used data first, the files
/// of other builds and versions ("stale") before any of the open build.
///
/// Ids are source-model build ids of the open build, valid from 1 to the
/// list's last index; any other id is absent and changes nothing.
///
/// Not thread-safe: the owner serialises every call (the retriever holds one
/// mutex around them). Reading a data file and writing a temporary file may
/// happen outside that lock: a counted read (hasDataUtf8Impl ... removeRead or
/// addMemoryAndDiskData) keeps eviction from deleting the file under the
/// reader, and temporary names are unique for the object's life. Failures are
/// false results (and DEBUG lines where a file could not be removed or
/// renamed); nothing is thrown.
class LIVEGENCORE_EXPORT GeometricDataCache {
public:
  /// Reads "cache.dat" of the folder (its result is not reported); no build
  /// is open until setDMUInfosUtf8.
  GeometricDataCache(const std::string& repositoryUtf8, std::uint64_t maxDiskSize, std::uint64_t maxMemorySize);
  /// Writes "cache.dat"; the files stay on disk.
  virtual ~GeometricDataCache();
  GeometricDataCache(const GeometricDataCache&) = delete;
  GeometricDataCache& operator=(const GeometricDataCache&) = delete;

  /// Opens a build (ending the previous one and writing the index first).
  /// False, with no build open, when the key could not name a folder (empty,
  /// ".", "..", or holding "/", "\" or NUL) or the folder cannot be created.
  bool setDMUInfosUtf8(const std::string& buildKey, const std::vector<of::SourceModelBuildIdInfo>& sourceModels);

  /// Looks an id up for a read. In memory: bytes holds a copy. On disk: path
  /// names the data file and a read is counted (end it with removeRead or
  /// addMemoryAndDiskData). Neither: with use, path is a new temporary name.
  /// use also marks the data as recently used. False for an invalid id.
  bool hasDataUtf8Impl(std::uint32_t id, std::vector<char>& bytes, bool& inMemory, bool& onDisk, std::string& path,
                       std::uint64_t& size, bool use) const;
  void removeRead(std::uint32_t id);
  /// Ends a counted read and, with keep, keeps the bytes in memory; true when kept.
  bool addMemoryAndDiskData(std::uint32_t id, bool keep, const std::vector<char>& bytes);
  /// Stores (keep) or drops the downloaded temporary file; true when the id's
  /// data is on disk afterwards. The temporary file is gone in every case.
  bool addToDiskCacheUtf8(std::uint32_t id, bool keep, std::uint32_t size, const std::string& tmpPathUtf8);
  /// addToDiskCacheUtf8 with the bytes' size, then keeps the bytes in memory.
  void addToCacheUtf8(std::uint32_t id, bool keep, const std::vector<char>& bytes, const std::string& tmpPathUtf8);
  /// Whether a prefetch must download id: on disk (files listed by the index
  /// are measured once and forgotten when missing or of another length), in
  /// memory only (bytes and a temporary name to write them to), or neither
  /// (a temporary name). False for an invalid id.
  bool isInDiskCacheUtf8(std::uint32_t id, bool& onDisk, bool& inMemory, std::vector<char>& bytes,
                         std::string& path);
  void removeFromCache(std::uint32_t id);
  /// Deletes the data files (of every build when none is open); memory data stays.
  bool emptyDiskCache();

  /// A new temporary file name in the id's build folder: "1.tmp", "2.tmp"...
  bool getCacheTmpFileUtf8(std::uint32_t id, std::string& path) const;
  bool getSourceModelInfo(std::uint32_t id, std::uint32_t& sourceModelId, std::uint32_t& version) const;

  /// Applies the budgets waiting since the setters.
  void processData();
  /// Store a waiting budget of at least 1 byte, applied by processData.
  void setMaxDiskSize(std::uint64_t size);
  void setMaxMemorySize(std::uint64_t size);
  std::uint64_t getMaxDiskSize() const;
  std::uint64_t getMaxMemorySize() const;
  std::uint64_t getCurrentDiskSize() const;
  std::uint64_t getCurrentMemorySize() const;
  const std::string& getOutRepositoryUtf8() const;

  /// Make room for n more bytes, evicting as needed (the budgets are soft:
  /// data larger than the budget is still stored once all else is gone).
  void checkDiskSize(std::uint64_t bytesToAdd);
  void checkInMemorySize(std::uint64_t bytesToAdd);

  /// "cache.dat": records whose key index, size or count the file cannot
  /// back, and duplicates, are dropped.
  bool loadCache();
  bool saveCache() const;

  /// True when every invariant of the index, the entries and both LRU lists holds.
  bool debugEnsureValidity() const;
  void debugEnsureNotInCache(std::uint32_t id) const;

  /// Whether a build key can name a folder of the cache.
  static bool IsValidBuildKey(const std::string& key);

private:
  struct Private;
  std::unique_ptr<Private> mPrivate;
};

} // namespace ofLoader
