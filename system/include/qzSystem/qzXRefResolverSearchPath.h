#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qz {

/// Finds, for an external reference (a path written on another machine, not
/// necessarily existing here), the best file of the same name inside a local
/// folder tree. The tree is indexed once by file name; each reference is
/// then answered from memory: the name first (for names whose first
/// extension begins with "prt", "asm" or "neu", the highest numbered
/// version such as 'bolt.prt.12' when the reference names none), then the
/// longest match of the reference's folder tail against the file's place in
/// the tree. Names are matched without regard to ASCII case and with "\"
/// taken as "/"; the file handed back is spelled as it is on disk.
///
/// A search path for a folder inside an already indexed one takes its index
/// from that one instead of walking the disk again.
///
/// Search paths are values. resolveXRef only reads: any number of threads
/// may resolve against one search path while none initialises, clears or
/// assigns it.
class QZSYSTEM_EXPORT qzXRefResolverSearchPath {
public:
  enum MatchResultType : std::int32_t {
    /// The search path has no usable index.
    NOT_INITIALIZED = 0,
    /// No indexed file has the reference's name.
    NO_MATCH = 1,
    /// A file of that name whose folder does not wholly match the tail of
    /// the reference's folder.
    PARTIAL_MATCH = 2,
    /// A file of that name whose whole folder (relative to the root)
    /// matches the tail of the reference's folder.
    FULL_MATCH = 3,
  };

  struct QZSYSTEM_EXPORT tMatchResult {
    tMatchResult() = default;
    explicit tMatchResult(MatchResultType type) : mType(type) {}
    void clearResult() { *this = tMatchResult(); }

    MatchResultType mType = NOT_INITIALIZED;
    /// How many characters of the reference's folder tail the file's folder
    /// shares; 0 when no file was found.
    std::uint64_t mMatchedLength = 0;
    /// The file found, as walked on disk (original letter case); empty
    /// unless a file was found.
    std::string mPath;
  };

  qzXRefResolverSearchPath();
  qzXRefResolverSearchPath(const qzXRefResolverSearchPath&);
  qzXRefResolverSearchPath& operator=(const qzXRefResolverSearchPath&);
  ~qzXRefResolverSearchPath();

  /// Same search folder and the same index (the root texts and the
  /// initialised flag aside).
  bool operator==(const qzXRefResolverSearchPath& other) const;
  bool operator!=(const qzXRefResolverSearchPath& other) const { return !(*this == other); }

  /// Indexes the tree under root, taking the index from the initialised
  /// ancestor with the longest search folder that contains root when there
  /// is one, else walking the disk. More than maxFiles files fail with a
  /// CRITICAL log line. True when the search path is initialised.
  bool initializeSearchPath(const std::string& root,
                            const std::vector<const qzXRefResolverSearchPath*>& ancestors,
                            std::uint64_t maxFiles);
  void clearSearchPath();
  bool isInitialized() const { return mInitialized; }
  const std::string& getCleanedRootPath() const { return mCleanedRootPath; }
  const std::string& getOriginalRootPath() const { return mOriginalRootPath; }

  tMatchResult resolveXRef(const std::string& reference) const;

  /// ASCII letters lowered, "\" made "/".
  static std::string CleanFilePath(const std::string& path);
  /// The index key of a file name: the first extension first
  /// ('bolt.prt.12' -> 'prt.bolt.12', 'Bolt.PRT' -> 'prt.bolt').
  static std::string ComputeFileIndex(const std::string& fileName);
  /// Splits at the last "/" only.
  static void SplitFullFilePath(const std::string& path, std::string& folder, std::string& file);

  /// One indexed file. The first two fields are what matching looks at.
  struct tIndexEntry {
    /// Cleaned file name.
    std::string mFileName;
    /// Cleaned folder relative to the root, characters in reverse order;
    /// empty for a file directly in the root.
    std::string mReversedFolder;
    /// The file's path as the walk met it on disk.
    std::string mDiskPath;

    bool operator==(const tIndexEntry& other) const {
      return mFileName == other.mFileName && mReversedFolder == other.mReversedFolder;
    }
  };
  using tEntryList = std::vector<tIndexEntry>;
  using tFileIndex = std::map<std::string, tEntryList>;

private:
  QZSYSTEM_NO_EXPORT void setPath(const std::string& root);
  QZSYSTEM_NO_EXPORT bool initializeSearchPath(std::uint64_t maxFiles);
  QZSYSTEM_NO_EXPORT bool initializeSearchPathFromAnAncestor(const qzXRefResolverSearchPath& ancestor,
                                          std::uint64_t maxFiles);

  tFileIndex mFileIndex;
  /// mCleanedRootPath + "/" (always added); empty without a root.
  std::string mSearchFolder;
  std::string mCleanedRootPath;
  std::string mOriginalRootPath;
  bool mInitialized = false;
};

} // namespace qz
