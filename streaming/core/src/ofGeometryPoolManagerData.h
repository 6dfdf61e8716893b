/*
 * Declares the data block that a geometry pool manager reaches through its mData pointer, which
 * keeps the file set, the lock and the retrieval steps out of the public class. Folder handling,
 * the two retrievals and the cleanup come first; the smaller steps follow. Static steps receive no
 * manager state except through their arguments, while the members share the folder, the set of
 * files, the lock and the two flags.
 */
#pragma once

// The state of a geometry pool and its steps, private to the library: the
// manager forwards to them, and the tests and the fuzz harness drive the
// private steps one at a time.

#include <LiveGenCore/ofGeometryPoolManager.h>

#include <qzSystem/qzLockFile.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace of {

// A declaration is enough here, because builders are passed by pointer or reference; code that
// calls into one needs the full class.
class WebFileBuilder;

// The reference member mOwner rules out assignment and means that the manager has to outlive this
// object.
struct LIVEGENCORE_NO_EXPORT ofGeometryPoolManager::tData {
  /// The state of a manager (a nested type reaches its owner's members).
  static tData& Of(ofGeometryPoolManager& pool) { return *pool.mData; }

  using tIdMap = std::map<std::uint32_t, std::uint32_t>;
  using tDescriptorSet = std::set<tSourceModelFileDescriptor>;
  using tDescriptorList = std::vector<tSourceModelFileDescriptor>;
  struct PrefetchContext;

  // Records the owner and the folder text and does nothing else: the file set starts empty and
  // both flags start false, so construction alone does not open the folder.
  tData(ofGeometryPoolManager& owner, const std::string& folderUtf8) : mOwner(owner), mFolder(folderUtf8) {}

  void setFolder(const std::string& folderUtf8);
  std::string ComputeAbsoluteFilePath(tSourceModelFileDescriptor descriptor) const;
  bool openFolder();
  void closeFolder();
  // The cancel flag comes by reference, not by value, so a change made to it during the call can
  // be seen; it must therefore stay alive until the call returns.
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
  bool runPoolCleanup(qz::pg::qzPostgreConnectionPool& connectionPool,
                      const qz::pg::qzPostgreConnectionParameters& parameters, const tBuildList& builds,
                      tBuildList& incomplete, const bool& cancel);

  CacheStatus checkCacheValidity(bool createSubFolders) const;
  static bool EnsureDataSubFolderExists(const std::string& dataFolderUtf8, std::uint64_t& newestTime, bool create);
  static bool LoadFileListCache(const std::string& pathUtf8, tDescriptorSet& files);
  static bool SaveFileListCache(const std::string& pathUtf8, const tDescriptorSet& files);
  /// Fails on a query error and on a source model id of 0 or beyond 31 bits.
  static bool GetBuildSourceModelList(qz::pg::qzPostgreConnectionPool& connectionPool,
                                      const qz::pg::qzPostgreConnectionParameters& parameters,
                                      const std::string& buildDbName, tDescriptorSet& files, tIdMap* idMap,
                                      std::uint32_t& maxSourceModelBuildId, int kinds);
  // Const, so the outcome travels through the arguments and mFiles stays as it was. The result is
  // a list, whereas GetBuildSourceModelList fills a set.
  bool getMissingBuildSourceModelList(qz::pg::qzPostgreConnectionPool& connectionPool,
                                      const qz::pg::qzPostgreConnectionParameters& parameters,
                                      const std::string& buildDbName, tDescriptorList& missing, tIdMap* idMap,
                                      std::uint32_t& maxSourceModelBuildId, int kinds) const;
  bool addFileToPool(tSourceModelFileDescriptor descriptor, const std::string& temporaryPathUtf8, std::string& error);
  bool addFileToPool(tSourceModelFileDescriptor descriptor, const char* data, std::uint64_t length,
                     std::string& error);
  // Takes a position in mFiles, not a descriptor, so the caller looks the file up first. Erasing
  // from a std::set invalidates the erased iterator, so a loop must fetch its successor before
  // calling.
  bool removeFileFromPool(tDescriptorSet::iterator position);
  RetrieveResult retrieveFilesOneByOne(ofLoader::GeometricDataRetrieverInterface& retriever,
                                       const tDescriptorList& missing, const tIdMap& idMap, WebFileBuilder* builder,
                                       const bool& cancel, std::uint64_t& bytes, std::uint64_t& files);
  RetrieveResult retrieveFilesWithPrefetch(ofLoader::GeometricDataRetrieverInterface& retriever,
                                           PrefetchContext& context, const std::vector<std::uint32_t>& ids);
  // Static and with an untyped context, so that it can be handed over as a plain function pointer;
  // whatever state it needs has to arrive through context.
  static bool OnPrefetchedFileCallback(const char* data, std::uint64_t size, std::uint32_t sourceModelBuildId,
                                       void* context);
  bool waitForResultAndRegisterFiles(WebFileBuilder& builder);
  bool ensureAllWebDataAreGenerated(qz::pg::qzPostgreConnectionPool& connectionPool,
                                    const qz::pg::qzPostgreConnectionParameters& parameters,
                                    const std::string& buildDbName, WebFileBuilder* builder);

  // What the web-file builders are made for.
  ofGeometryPoolManager& mOwner;
  std::string mFolder;
  // Ordered by the descriptor's operator<, and holding equal descriptors once, so inserting the
  // same file again adds no second entry.
  tDescriptorSet mFiles;
  qz::qzLockFile mLock;
  bool mOpen = false;
  bool mChanged = false;
};

} // namespace of
