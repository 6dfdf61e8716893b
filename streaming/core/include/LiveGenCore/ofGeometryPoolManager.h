#pragma once

#include <LiveGenCore/LiveGenCoreExport.h>

#include <cstdint>
#include <memory>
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
  const std::string& getFolder() const;
  bool isOpen() const;
  /// The files present (valid while open).
  const std::set<tSourceModelFileDescriptor>& getFileList() const;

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

  /// The pool's state and steps, defined inside the library (the tests and
  /// the fuzz harness reach the steps one at a time).
  struct tData;

private:
  std::unique_ptr<tData> mData;
};

} // namespace of
