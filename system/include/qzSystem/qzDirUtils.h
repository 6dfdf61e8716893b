#pragma once

#include <qzSystem/qzFileInfoUtf8.h>
#include <qzSystem/qzSystemExport.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz {

/// File and folder operations on UTF-8 paths. Static members only, no state.
///
/// Every member may run on any thread at the same time as any other; none
/// takes a lock. The working folder is the process's one, so
/// SetCurrentWorkingDirUtf8 changes what relative paths mean on every thread.
///
/// Nothing throws and nothing is logged: failures show as false, an empty
/// text, "." for a special folder or 0 for a size. RenameFileUtf8 and
/// ClearFolderUtf8 also describe the failure in the caller's error text.
///
/// The text operations (no file-system access) take "/" and "\" as
/// separators, since paths written on other systems reach them, and produce
/// "/". The operations that touch the file system use "/" only.
class QZSYSTEM_EXPORT qzDirUtils {
public:
  qzDirUtils() = delete;

  /// Walks a folder tree and reports what it finds to four callbacks; any
  /// callback stops the walk by returning false. A visitor may be reused for
  /// any number of walks, but must not run two at once.
  class QZSYSTEM_EXPORT FileSystemVisitor {
  public:
    FileSystemVisitor() = default;
    FileSystemVisitor(const FileSystemVisitor&) = default;
    FileSystemVisitor& operator=(const FileSystemVisitor&) = default;
    virtual ~FileSystemVisitor();

    /// Lists root, and with recursive every sub-folder depth first, each
    /// sub-folder reported before its contents, in the order the file system
    /// lists the entries. A file is reported only when extensions is null or
    /// empty or when its name ends with one of them ("tif" and ".tif" both
    /// mean the suffix ".tif"; case counts; empty texts match nothing).
    /// Links to folders are reported and walked like folders, except that a
    /// folder already entered during this walk is reported but not entered
    /// again: a link loop cannot make the walk endless, and a folder reached
    /// by several links is listed once, under the first path that reached
    /// it. A folder that cannot be
    /// listed counts as empty. True when the walk ran to its end, false when
    /// a callback stopped it.
    bool visit(const std::string& root, bool recursive, const std::vector<std::string>* extensions);

  protected:
    /// Once when a folder's listing has opened.
    virtual bool onEnterFolder(const std::string& folder) = 0;
    /// For each file of folder that passes the extension filter.
    virtual bool onFile(const std::string& folder, const std::string& name) = 0;
    /// For each sub-folder of folder (never for the root).
    virtual bool onFolder(const std::string& folder, const std::string& name) = 0;
    /// Once when a folder's listing is exhausted; not called when the walk
    /// of that folder was stopped.
    virtual bool onLeaveFolder(const std::string& folder) = 0;

  private:
    struct WalkState;
    QZSYSTEM_NO_EXPORT bool walkFolder(const std::string& folder, WalkState& state);
  };

  /// Lists folder into the caller's lists (either may be null). flags bits:
  /// 1 append (without it each given list is emptied first), 2 recurse into
  /// sub-folders, 4 bare names (without it every entry is
  /// JoinPath(folder, name)). extensions filters files as visit does.
  static void GlobFileAndFolderUtf8(const std::string& folder, std::vector<std::string>* folders,
                                    std::vector<std::string>* files,
                                    const std::vector<std::string>* extensions, int flags);

  // ---------------------------------------------------------------------
  // Path texts.

  /// first and second with exactly one separator between them when both
  /// are given; an empty side gives the other.
  static std::string JoinPath(const std::string& first, const std::string& second);
  /// The text before the last separator, "" when there is none.
  static std::string ExtractFolder(const std::string& path);
  /// The file name without its last extension ('a/b.tar.gz' -> 'b.tar').
  static std::string ExtractFileBaseName(const std::string& path);
  /// The last extension of the file name in lower case, without the dot.
  static std::string ExtractFileExtension(const std::string& path);
  /// Cuts at the last separator; both pieces keep their own separators.
  static void SplitFolderFilename(const std::string& path, std::string& folder, std::string& file);
  /// All but the last element ('a/b/' -> 'a', '/a' -> '').
  static std::string GetParentPathUtf8(const std::string& path);
  /// Replaces in place every character that a file name cannot hold on
  /// some system: " * / : < > ? \ |
  static void GenerateValidFileName(std::string& name, char replacement);
  /// False only for a path that starts with "/".
  static bool IsPathRelativeUtf8(const std::string& path);
  /// The path made absolute against the working folder and normalised as
  /// text ("." and ".." folded); the file system is not asked whether it
  /// exists. "" on failure.
  static std::string GetAbsolutePathUtf8(const std::string& path);
  /// The path with every existing element spelled as the file system stores
  /// it: an element that does not exist as written is looked up without
  /// regard to ASCII case. Elements that cannot be found keep their
  /// spelling.
  static std::string GetActualPathNameUtf8(const std::string& path);

  // ---------------------------------------------------------------------
  // Queries. Links are followed.

  /// True for any existing entry, folders included.
  static bool FileExistsUtf8(const std::string& path);
  static bool DirExistsUtf8(const std::string& path);
  static void GetFileInfoUtf8(const std::string& path, qzFileInfoUtf8& info);
  /// Bytes available to the calling user on the file system that holds the
  /// absolute path (or its nearest existing ancestor), with that file
  /// system's mount folder, ending in "/", in root. 0 and an empty root for
  /// a relative path or a failure.
  static std::uint64_t GetAvailableDiskSizeUtf8(const std::string& path, std::string& root);

  // ---------------------------------------------------------------------
  // Changes.

  /// Creates every missing folder of the chain; true when the whole chain
  /// exists as folders at the end.
  static bool MkpathUtf8(const std::string& path);
  /// Copies one regular file with its permission bits and times; fails when
  /// the target exists unless overwrite is true, and always when source and
  /// target are the same file. An existing target is replaced whole: the
  /// copy is written beside it and renamed over it, so a failed copy leaves
  /// the old file as it was; the new file keeps the old one's owner where
  /// the caller's rights allow. A read-only target is not replaced; a
  /// writable one in a folder that takes no new file is rewritten in place
  /// (not all or nothing then, but a disk without room for the copy fails it
  /// before the old contents are touched). A device or a pipe as target is
  /// written into, never replaced. A link as target stays a link; the file
  /// it names is replaced. A new target that could not be filled is removed.
  static bool CopyFileUtf8(const std::string& source, const std::string& target, bool overwrite);
  /// Moves a file or folder, replacing an existing target file. A file that
  /// must cross file systems is copied beside the target and then moved in
  /// place, so a failed copy never leaves a half-written target. On failure
  /// error (when given) reads "MoveFileExW error " and errno.
  static bool RenameFileUtf8(const std::string& source, const std::string& target,
                             std::string* error = nullptr);
  /// Removes a file or a link; never a folder.
  static bool RemoveFileUtf8(const std::string& path);
  /// Deletes everything inside folder, depth first, and with removeFolder
  /// the folder too. Links inside are removed as links: nothing outside the
  /// tree is touched. True when the folder does not exist. The first failure
  /// stops the clear and is described in error (when given); *cancel is read
  /// after each entry (another thread may set it) and stops the clear with
  /// the text "Canceled". What was deleted stays deleted.
  static bool ClearFolderUtf8(const std::string& folder, bool removeFolder,
                              std::string* error = nullptr, const bool* cancel = nullptr);
  /// Lets the owner and the owner's group read and write the file (and
  /// enter the folder), so that the other accounts of that group can share
  /// it. Takes write access away from everybody else.
  static bool GrantAllFilePermissionsUtf8(const std::string& path);
  static bool SetCurrentWorkingDirUtf8(const std::string& path);

  // ---------------------------------------------------------------------
  // Places.

  /// "" when the process has no working folder.
  static std::string GetCurrentWorkingDirUtf8();
  /// The folder of the running program file, without a trailing "/".
  static bool GetFolderOfCurrentProcessUtf8(std::string& folder);

  // The special folders, without a trailing separator; "." when the
  // platform cannot name them.
  /// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config).
  static std::string GetAppDataFolderUtf8();
  /// "/var/lib" when this account may write there, else the user's data
  /// folder ($XDG_DATA_HOME, else ~/.local/share).
  static std::string GetCommonAppDataFolderUtf8();
  /// The XDG documents folder (~/Documents unless user-dirs.dirs says other).
  static std::string GetDocumentsFolderUtf8();
  /// The XDG pictures folder (~/Pictures unless user-dirs.dirs says other).
  static std::string GetPicturesFolderUtf8();
  static std::string GetFontFolderUtf8();

  /// $TMPDIR as it is set, else "/tmp/".
  static std::string GetTempFolderUtf8();
  /// Creates a new empty file, readable and writable by this account only,
  /// named folder + "/" + the first three characters of prefix + random
  /// characters + ".tmp", and returns its name; the caller owns the file.
  /// "" when it cannot be created.
  static std::string GetTempFileUtf8(const std::string& folder, const std::string& prefix);
  /// The same with extension (its own full stop included, if wanted) in
  /// place of ".tmp".
  static std::string GetTempFileUtf8(const std::string& folder, const std::string& prefix,
                                     const std::string& extension);
};

} // namespace qz
