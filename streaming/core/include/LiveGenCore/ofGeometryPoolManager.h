#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <qzSystem/qzLockFile.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qz::pg {
class qzPostgreConnectionPool;
class qzPostgreConnectionParameters;
} // namespace qz::pg

namespace ofLoader {
class GeometricDataRetrieverInterface;
}

namespace of {

class WebFileBuilder;
namespace impl {
struct ofGeometryPoolManagerAccess;
} // namespace impl

/// One geometry pool folder: a file per (source model, geometry version) of
/// every build of a project, "data/<id % 2048>/<id>_<version>.qub" and, on
/// request, its web form ".ofgeom.web". The manager holds the pool's lock
/// file "data.lock" while open (a second opener, in this or another process,
/// fails; a lock left by an ended process is taken over), keeps the list of
/// files (cached in "data.cache", trusted only while no sub-folder changed
/// after it was written, to the nanosecond), fills the pool with what a
/// build needs from the build's "high" pack or a data retriever, and removes
/// what no build needs.
///
/// One thread at a time; no lock inside. Failures: false with a CRITICAL or
/// WARNING line and, for the retrievals and the cleanup, the first error's
/// text in the error out-parameter; a raised cancel flag gives false with an
/// empty text.
class LIVEGENCORE_EXPORT ofGeometryPoolManager {
public:
  /// Bits 0-31 the geometry version, 32-62 the source model id, 63 set for
  /// the web file. Ordered as unsigned numbers.
  using tSourceModelFileDescriptor = std::uint64_t;
  /// (build database name, the build has web files).
  using tBuildList = std::vector<std::pair<std::string, bool>>;

  enum CacheStatus : std::int32_t { CS_Valid = 0, CS_NoCache = 1, CS_NoDataFolder = 2, CS_Outdated = 3 };
  enum RetrieveResult : std::int32_t { RR_Done = 0, RR_Retry = 1, RR_Failed = 2 };

  static const std::uint32_t sDataSubFolderCount;               // 2048
  static const std::uint32_t sComputeRelativeFilePathBufferSize; // 64
  static constexpr tSourceModelFileDescriptor kWebBit = 1ull << 63;

  explicit ofGeometryPoolManager(const std::string& folderUtf8);
  ~ofGeometryPoolManager();
  ofGeometryPoolManager(const ofGeometryPoolManager&) = delete;
  ofGeometryPoolManager& operator=(const ofGeometryPoolManager&) = delete;

  void setFolder(const std::string& folderUtf8);
  const std::string& getFolder() const { return mFolder; }
  bool isOpen() const { return mOpen; }
  /// The files present (valid while open).
  const std::set<tSourceModelFileDescriptor>& getFileList() const { return mFiles; }

  /// Takes the lock, then loads the list from the cache or rescans the
  /// sub-folders (created when missing). False, closed, when the lock is
  /// held elsewhere or a sub-folder can be neither found nor created.
  bool openFolder();
  /// Saves the list when it changed, releases the lock, empties the list.
  void closeFolder();
  /// The cache file may be trusted (the pool need not be open).
  bool isCacheValid() const;

  /// "/data/<id % 2048>/<id>_<version>.qub" or ".ofgeom.web".
  static std::string ComputeRelativeFilePath(tSourceModelFileDescriptor descriptor);
  std::string ComputeAbsoluteFilePath(tSourceModelFileDescriptor descriptor) const;

  bool retrieveBuildFilesFromBuildFolder(qz::pg::qzPostgreConnectionPool& connectionPool,
                                         const qz::pg::qzPostgreConnectionParameters& parameters,
                                         const std::string& buildDbName, bool generateWebData,
                                         const std::string& buildFolderUtf8, bool erasePack, std::string& error,
                                         const bool& cancel);
  bool retrieveBuildFilesFromDataRetriever(qz::pg::qzPostgreConnectionPool& connectionPool,
                                           const qz::pg::qzPostgreConnectionParameters& parameters,
                                           const std::string& buildDbName, bool generateWebData,
                                           ofLoader::GeometricDataRetrieverInterface& retriever, std::string& error,
                                           const bool& cancel);
  /// Deletes the files no listed build needs; builds missing some of their
  /// files go to incomplete.
  bool runPoolCleanup(qz::pg::qzPostgreConnectionPool& connectionPool,
                      const qz::pg::qzPostgreConnectionParameters& parameters, const tBuildList& builds,
                      tBuildList& incomplete, const bool& cancel);

private:
  friend class WebFileBuilder;
  friend struct impl::ofGeometryPoolManagerAccess;
  using tIdMap = std::map<std::uint32_t, std::uint32_t>;
  using tDescriptorSet = std::set<tSourceModelFileDescriptor>;
  using tDescriptorList = std::vector<tSourceModelFileDescriptor>;
  struct PrefetchContext;

  CacheStatus checkCacheValidity(bool createSubFolders) const;
  static bool EnsureDataSubFolderExists(const std::string& dataFolderUtf8, std::uint64_t& newestTime, bool create);
  static bool LoadFileListCache(const std::string& pathUtf8, tDescriptorSet& files);
  static bool SaveFileListCache(const std::string& pathUtf8, const tDescriptorSet& files);
  /// Fails on a query error and on a source model id of 0 or beyond 31 bits.
  static bool GetBuildSourceModelList(qz::pg::qzPostgreConnectionPool& connectionPool,
                                      const qz::pg::qzPostgreConnectionParameters& parameters,
                                      const std::string& buildDbName, tDescriptorSet& files, tIdMap* idMap,
                                      std::uint32_t& maxSourceModelBuildId, int kinds);
  bool getMissingBuildSourceModelList(qz::pg::qzPostgreConnectionPool& connectionPool,
                                      const qz::pg::qzPostgreConnectionParameters& parameters,
                                      const std::string& buildDbName, tDescriptorList& missing, tIdMap* idMap,
                                      std::uint32_t& maxSourceModelBuildId, int kinds) const;
  bool addFileToPool(tSourceModelFileDescriptor descriptor, const std::string& temporaryPathUtf8, std::string& error);
  bool addFileToPool(tSourceModelFileDescriptor descriptor, const char* data, std::uint64_t length,
                     std::string& error);
  bool removeFileFromPool(tDescriptorSet::iterator position);
  RetrieveResult retrieveFilesOneByOne(ofLoader::GeometricDataRetrieverInterface& retriever,
                                       const tDescriptorList& missing, const tIdMap& idMap, WebFileBuilder* builder,
                                       const bool& cancel, std::uint64_t& bytes, std::uint64_t& files);
  RetrieveResult retrieveFilesWithPrefetch(ofLoader::GeometricDataRetrieverInterface& retriever,
                                           PrefetchContext& context, const std::vector<std::uint32_t>& ids);
  static bool OnPrefetchedFileCallback(const char* data, std::uint64_t size, std::uint32_t sourceModelBuildId,
                                       void* context);
  bool waitForResultAndRegisterFiles(WebFileBuilder& builder);
  bool ensureAllWebDataAreGenerated(qz::pg::qzPostgreConnectionPool& connectionPool,
                                    const qz::pg::qzPostgreConnectionParameters& parameters,
                                    const std::string& buildDbName, WebFileBuilder* builder);

  std::string mFolder;
  tDescriptorSet mFiles;
  qz::qzLockFile mLock;
  bool mOpen = false;
  bool mChanged = false;
};

} // namespace of
