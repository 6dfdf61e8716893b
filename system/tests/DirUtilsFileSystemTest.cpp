// File and folder operations against real files in a private temporary
// folder.

#include <qzSystem/qzDirUtils.h>

#include "QzFullDisk.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using qz::qzDirUtils;
namespace fs = std::filesystem;

namespace {

/// Sets (or unsets, with null) an environment variable for the life of the
/// object.
class ScopedEnv {
public:
  // The old value is copied before setenv, which may overwrite the text getenv pointed to.
  ScopedEnv(const char* name, const char* value) : mName(name) {
    if (const char* old = std::getenv(name)) mOld = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (mOld)
      ::setenv(mName.c_str(), mOld->c_str(), 1);
    else
      ::unsetenv(mName.c_str());
  }

private:
  std::string mName;
  // Empty when the variable did not exist, so the destructor unsets it; a variable set to an empty
  // text is restored as such.
  std::optional<std::string> mOld;
};

/// Runs the test body in another working folder and comes back.
class ScopedWorkingDir {
public:
  // The old folder is stored before the change. Declare the object after the temporary folder it
  // enters: it is then destroyed first, and the process has left that folder by the time the other
  // object goes.
  explicit ScopedWorkingDir(const std::string& path) : mOld(fs::current_path()) {
    fs::current_path(path);
  }
  ~ScopedWorkingDir() { fs::current_path(mOld); }

private:
  fs::path mOld;
};

// Keeps the permission, set-id and sticky bits and drops the file type: a regular file with
// 0100640 gives 0640. Links are followed, so the mode is that of the target.
mode_t modeOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// ---------------------------------------------------------------------------

TEST(DirUtilsFiles, AbsolutePathIsFoldedAsText) {
  qztest::ScopedTempDir dir;
  // Resolved first, because the working folder is reported without links and the expected paths
  // must match it.
  const std::string cwd = fs::canonical(dir.path()).string();
  ScopedWorkingDir inside(cwd);
  struct Case {
    std::string input;
    std::string expected;
  };
  // None of a, b and x exists in the working folder, so the result comes from the text alone: a .
  // is dropped and b is cancelled by the .. behind it. A closing slash stays, .. stops at the
  // root, and an empty path stays empty.
  const Case cases[] = {
      {"a/./b/../c", cwd + "/a/c"},
      {"x", cwd + "/x"},
      {"x/", cwd + "/x/"},
      {".", cwd},
      {"..", fs::path(cwd).parent_path().string()},
      {"/x/../y", "/y"},
      {"/..", "/"},
      {"//a//b", "/a/b"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzDirUtils::GetAbsolutePathUtf8(c.input), c.expected) << "'" << c.input << "'";
}

TEST(DirUtilsFiles, ActualPathNameFindsTheStoredSpelling) {
  qztest::ScopedTempDir dir;
  fs::create_directories(dir.file("Models/Sub"));
  qztest::writeFile(dir.file("Models/Sub/Bolt.PRT"), "x");
  // The elements are matched without regard to case and come back as they are stored on disk.
  EXPECT_EQ(qzDirUtils::GetActualPathNameUtf8(dir.path() + "/models/SUB/bolt.prt"),
            dir.file("Models/Sub/Bolt.PRT"));
  // A missing element keeps its spelling, the found ones are corrected.
  EXPECT_EQ(qzDirUtils::GetActualPathNameUtf8(dir.path() + "/models/Missing/x"),
            dir.file("Models/Missing/x"));
  EXPECT_EQ(qzDirUtils::GetActualPathNameUtf8(dir.path() + "/models/"), dir.file("Models/"));

  ScopedWorkingDir inside(dir.path());
  // A relative path stays relative and keeps its . element, unlike the absolute form tested above.
  EXPECT_EQ(qzDirUtils::GetActualPathNameUtf8("MODELS/./sub"), "Models/./Sub");
  EXPECT_EQ(qzDirUtils::GetActualPathNameUtf8(""), "");
}

TEST(DirUtilsFiles, ExistenceAndFileInfo) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("f.bin"), "12345");
  EXPECT_TRUE(qzDirUtils::FileExistsUtf8(dir.file("f.bin")));
  // A folder counts as existing here; DirExistsUtf8 is the call that tells the two apart.
  EXPECT_TRUE(qzDirUtils::FileExistsUtf8(dir.path()));
  EXPECT_FALSE(qzDirUtils::FileExistsUtf8(dir.file("missing")));
  EXPECT_TRUE(qzDirUtils::DirExistsUtf8(dir.path()));
  EXPECT_FALSE(qzDirUtils::DirExistsUtf8(dir.file("f.bin")));
  EXPECT_FALSE(qzDirUtils::DirExistsUtf8(""));

  qz::qzFileInfoUtf8 info;
  qzDirUtils::GetFileInfoUtf8(dir.file("missing"), info);
  // For a missing file the path is the only field expected to differ from a new object.
  qz::qzFileInfoUtf8 expected;
  expected.mPath = dir.file("missing");
  EXPECT_EQ(info, expected);
  EXPECT_FALSE(info.mExists);

  qzDirUtils::GetFileInfoUtf8(dir.file("f.bin"), info);
  EXPECT_EQ(info.mPath, dir.file("f.bin"));
  EXPECT_EQ(info.mSize, 5);
  EXPECT_TRUE(info.mExists && info.mHasFileType && !info.mIsFolder);
  struct stat status {};
  ASSERT_EQ(::stat(dir.file("f.bin").c_str(), &status), 0);
  EXPECT_EQ(info.mModificationTime, status.st_mtime);
  EXPECT_EQ(info.mAccessTime, status.st_atime);
  // The creation time is compared with st_ctime, which on Linux is the last change of the file's
  // status.
  EXPECT_EQ(info.mCreationTime, status.st_ctime);

  qzDirUtils::GetFileInfoUtf8(dir.path(), info);
  EXPECT_TRUE(info.mExists && info.mHasFileType && info.mIsFolder);

  qz::qzFileInfoUtf8 copy = info;
  EXPECT_EQ(copy, info);
  copy.mIsFolder = 0;
  EXPECT_NE(copy, info);
  copy.clearInfos();
  EXPECT_EQ(copy, qz::qzFileInfoUtf8());
}

TEST(DirUtilsFiles, AvailableDiskSpaceAndMountRoot) {
  qztest::ScopedTempDir dir;
  std::string root = "stale";
  // A relative or empty path gives 0 and also clears root, so old text cannot pass for a result.
  EXPECT_EQ(qzDirUtils::GetAvailableDiskSizeUtf8("relative/path", root), 0u);
  EXPECT_EQ(root, "");
  root = "stale";
  EXPECT_EQ(qzDirUtils::GetAvailableDiskSizeUtf8("", root), 0u);
  EXPECT_EQ(root, "");

  EXPECT_GT(qzDirUtils::GetAvailableDiskSizeUtf8(dir.path(), root), 0u);
  ASSERT_FALSE(root.empty());
  EXPECT_EQ(root.back(), '/');
  // The slash at the end lets a mount root equal to the folder itself count as a prefix, as root
  // ends in a slash too.
  const std::string real = fs::canonical(dir.path()).string() + "/";
  EXPECT_EQ(real.compare(0, root.size(), root), 0) << root << " is not above " << real;

  // A path that does not exist yet is measured on its nearest ancestor.
  std::string missingRoot;
  EXPECT_GT(qzDirUtils::GetAvailableDiskSizeUtf8(dir.file("not/yet/there"), missingRoot), 0u);
  EXPECT_EQ(missingRoot, root);

  std::string top;
  EXPECT_GT(qzDirUtils::GetAvailableDiskSizeUtf8("/", top), 0u);
  EXPECT_EQ(top, "/");
}

TEST(DirUtilsFiles, MakeFolderChains) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("file"), "x");
  struct Case {
    std::string path;
    bool result;
    const char* mustExist;
    const char* mustNotExist;
  };
  // Repeated and closing slashes are accepted, and existing folders count as success. A file in
  // the way fails, both as a parent and as the last element, and an empty path fails as well.
  const Case cases[] = {
      {"", false, nullptr, nullptr},
      {dir.path(), true, nullptr, nullptr},
      {dir.file("a/b/c"), true, "a/b/c", nullptr},
      {dir.file("a/b/c"), true, "a/b/c", nullptr}, // again: nothing to do
      {dir.file("t//u/"), true, "t/u", nullptr},
      {dir.file("file/sub"), false, nullptr, "file/sub"},
      {dir.file("file"), false, nullptr, nullptr},
      {"/", true, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzDirUtils::MkpathUtf8(c.path), c.result) << "'" << c.path << "'";
    if (c.mustExist) {
      EXPECT_TRUE(fs::is_directory(dir.file(c.mustExist))) << c.mustExist;
    }
    if (c.mustNotExist) {
      EXPECT_FALSE(fs::exists(dir.file(c.mustNotExist))) << c.mustNotExist;
    }
  }
  ScopedWorkingDir inside(dir.path());
  EXPECT_TRUE(qzDirUtils::MkpathUtf8("rel/x"));
  EXPECT_TRUE(fs::is_directory(dir.file("rel/x")));
}

TEST(DirUtilsFiles, CopyFile) {
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("source.txt");
  const std::string target = dir.file("target.txt");
  qztest::writeFile(source, "content");
  ::chmod(source.c_str(), 0640);
  // Two days back, so that a copy stamped with the current time cannot match by chance.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(source, old);

  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, target, false));
  EXPECT_EQ(qztest::readFile(target), "content");
  EXPECT_EQ(modeOf(target), 0640u);
  EXPECT_EQ(fs::last_write_time(target), old);

  qztest::writeFile(source, "new and longer content");
  // With false as the last argument, an existing target fails the copy and keeps its contents.
  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(source, target, false));
  EXPECT_EQ(qztest::readFile(target), "content");
  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, target, true));
  EXPECT_EQ(qztest::readFile(target), "new and longer content");

  // Copying a file onto itself must not empty it.
  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(source, source, true));
  EXPECT_EQ(qztest::readFile(source), "new and longer content");
  // The link names the source itself under another path, so comparing the two path texts would not
  // be enough.
  fs::create_symlink(source, dir.file("alias"));
  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(source, dir.file("alias"), true));
  EXPECT_EQ(qztest::readFile(source), "new and longer content");

  // A copy is a new file of this account: set-id bits do not come along.
  ::chmod(source.c_str(), 04750);
  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, dir.file("setid"), false));
  EXPECT_EQ(modeOf(dir.file("setid")), 0750u);

  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(dir.file("missing"), dir.file("t2"), true));
  // A failed copy must not leave an empty target behind, whether the source is missing or a
  // folder.
  EXPECT_FALSE(fs::exists(dir.file("t2")));
  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(dir.path(), dir.file("t3"), true));
  EXPECT_FALSE(fs::exists(dir.file("t3")));
  EXPECT_FALSE(qzDirUtils::CopyFileUtf8(source, dir.file("no/such/folder"), true));
}

// An overwriting copy goes beside the target and is renamed over it: a copy
// that fails half-way (here at a file-size limit) leaves the old target
// whole and no stray file behind. A link as target keeps being a link.
TEST(DirUtilsFiles, OverwritingCopyIsAllOrNothing) {
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("big.bin");
  const std::string target = dir.file("target.bin");
  qztest::writeFile(source, std::string(256 * 1024, 'n'));
  qztest::writeFile(target, "old content");
  {
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    // Only the soft limit is lowered, so the process may raise it again without special rights.
    // The source has 256 KiB and the limit allows 64.
    small.rlim_cur = 64 * 1024;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error the copy
    // can handle.
    void (*savedSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool copied = qzDirUtils::CopyFileUtf8(source, target, true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, savedSignal);
    EXPECT_FALSE(copied);
  }
  EXPECT_EQ(qztest::readFile(target), "old content");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // The order of a directory_iterator is unspecified, so the names are sorted before the
  // comparison.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"big.bin", "target.bin"}));

  const std::string link = dir.file("link.bin");
  fs::create_symlink(target, link);
  qztest::writeFile(source, "new");
  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, link, true));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(qztest::readFile(target), "new");
}

// The copy made beside the target is named after it: a target whose name
// is as long as a file name may be still has room for the copy's name.
TEST(DirUtilsFiles, ReplacingCopyOfALongNamedTarget) {
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("source");
  // 255 bytes is the longest name common Linux file systems take, so a suffix added to the full
  // name would not fit.
  const std::string target = dir.file(std::string(255, 'n'));
  qztest::writeFile(source, "new");
  qztest::writeFile(target, "old");
  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, target, true));
  EXPECT_EQ(qztest::readFile(target), "new");
}

// Replacing a file's contents by copying over it leaves the file with its
// owner, as writing into it did: a copy run with more rights (an
// administrator's) does not take the file from its user.
TEST(DirUtilsFiles, ReplacingCopyKeepsTheTargetsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only a privileged user can give files away";
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("source");
  const std::string target = dir.file("target");
  qztest::writeFile(source, "new");
  qztest::writeFile(target, "old");
  // The ids need not belong to accounts; they only have to differ from those of the running user.
  ASSERT_EQ(::chown(target.c_str(), 4321, 4322), 0);
  EXPECT_TRUE(qzDirUtils::CopyFileUtf8(source, target, true));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, 4321u);
  EXPECT_EQ(info.st_gid, 4322u);
  EXPECT_EQ(qztest::readFile(target), "new");
}

// What an overwriting copy may replace follows the target's own mode, as
// writing into it does: a read-only file stays as it is, and a writable
// file in a folder that takes no new file is still replaced (in place).
// Checked as a user that file modes apply to.
bool copyFollowsTheTargetsMode(const std::string& source, const std::string& readOnly,
                               const std::string& inClosedFolder) {
  // Gives a single bool, which a child process can pass on as its exit code. The first pair of
  // checks wants a refused copy and the old bytes, the second a successful copy and the new bytes.
  return !qzDirUtils::CopyFileUtf8(source, readOnly, true) && qztest::readFile(readOnly) == "old" &&
         qzDirUtils::CopyFileUtf8(source, inClosedFolder, true) &&
         qztest::readFile(inClosedFolder) == "new";
}

TEST(DirUtilsFiles, OverwritingCopyFollowsTheTargetsMode) {
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("source");
  const std::string readOnly = dir.file("read-only");
  const std::string closed = dir.file("closed");
  // Writable itself, while its folder is closed by mode 0555 or, for the child below, by belonging
  // to root.
  const std::string inClosedFolder = closed + "/shared";
  qztest::writeFile(source, "new");
  qztest::writeFile(readOnly, "old");
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  qztest::writeFile(inClosedFolder, "old");
  ::chmod(source.c_str(), 0644);
  ::chmod(readOnly.c_str(), 0444);
  ::chmod(inClosedFolder.c_str(), 0666);
  if (::geteuid() != 0) {
    ::chmod(closed.c_str(), 0555);
    EXPECT_TRUE(copyFollowsTheTargetsMode(source, readOnly, inClosedFolder));
    ::chmod(closed.c_str(), 0755);
  } else {
    // Root writes whatever the modes: check as an ordinary user, in a child,
    // for whom the temporary folder is open and the root-owned files and
    // the closed folder are not.
    ::chmod(dir.path().c_str(), 0777);
    // The group is dropped before the user, since without root rights setgid would be refused. If
    // either step fails the exit code is 1, as for a failed check.
    EXPECT_EXIT(
        {
          const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
          std::_Exit(dropped && copyFollowsTheTargetsMode(source, readOnly, inClosedFolder) ? 0
                                                                                            : 1);
        },
        testing::ExitedWithCode(0), "");
  }
}

// A copy over a writable file in a closed folder goes in place, and a disk
// without room for it fails the copy with the old contents whole.
TEST(DirUtilsFiles, AnInPlaceCopyThatRunsOutOfRoomKeepsTheOldContents) {
  qztest::ScopedTempDir dir;
  const std::string source = dir.file("source");
  const std::string closed = dir.file("closed");
  const std::string target = closed + "/shared";
  qztest::writeFile(source, std::string(256 * 1024, 'n'));
  ::chmod(source.c_str(), 0644);
  ASSERT_EQ(::mkdir(closed.c_str(), 0755), 0);
  qztest::writeFile(target, std::string(4000, 'o'));
  ::chmod(target.c_str(), 0666);
  // The lambda answers true when the copy fails, as it must with 256 KiB to write and room for 64.
  // The contents are read afterwards, once the limit has gone out of scope.
  qztest::ExpectInClosedFolder(dir, closed, [&] {
    qztest::ScopedFileSizeLimit room(64 * 1024);
    return !qzDirUtils::CopyFileUtf8(source, target, true);
  });
  // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of characters.
  EXPECT_TRUE(qztest::readFile(target) == std::string(4000, 'o')) << "the old contents were lost";
}

TEST(DirUtilsFiles, RenameReplacesAndReportsFailures) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("a"), "A");
  qztest::writeFile(dir.file("b"), "B");
  std::string error = "stale";
  // The target exists and is replaced; no overwrite argument is needed as with the copy.
  EXPECT_TRUE(qzDirUtils::RenameFileUtf8(dir.file("a"), dir.file("b"), &error));
  EXPECT_EQ(qztest::readFile(dir.file("b")), "A");
  EXPECT_FALSE(fs::exists(dir.file("a")));

  EXPECT_FALSE(qzDirUtils::RenameFileUtf8(dir.file("a"), dir.file("c")));
  EXPECT_FALSE(qzDirUtils::RenameFileUtf8(dir.file("a"), dir.file("c"), &error));
  // The system's error number is part of the text; 2 is ENOENT on Linux, as a was moved away
  // above.
  EXPECT_EQ(error, "MoveFileExW error 2");

  fs::create_directories(dir.file("folder/inner"));
  EXPECT_TRUE(qzDirUtils::RenameFileUtf8(dir.file("folder"), dir.file("moved"), nullptr));
  EXPECT_TRUE(fs::is_directory(dir.file("moved/inner")));
}

TEST(DirUtilsFiles, RenameAcrossFileSystemsCopiesTheFile) {
  qztest::ScopedTempDir dir;
  struct stat here {};
  struct stat shm {};
  // A plain rename works only within one file system, so the test needs two with different device
  // numbers and the right to write on the second.
  if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 ||
      here.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "needs /dev/shm on another file system";
  // /dev/shm is shared by the whole machine, so the process id keeps parallel runs apart.
  const std::string target = "/dev/shm/qzDirUtilsRename." + std::to_string(::getpid());
  qztest::writeFile(target, "old target");
  qztest::writeFile(dir.file("source"), "moved bytes");
  ::chmod(dir.file("source").c_str(), 0604);

  std::string error;
  EXPECT_TRUE(qzDirUtils::RenameFileUtf8(dir.file("source"), target, &error)) << error;
  EXPECT_EQ(qztest::readFile(target), "moved bytes");
  EXPECT_EQ(modeOf(target), 0604u);
  EXPECT_FALSE(fs::exists(dir.file("source")));
  // No helper file is left beside the target.
  for (const auto& entry : fs::directory_iterator("/dev/shm"))
    EXPECT_EQ(entry.path().string().find("qzDirUtilsRename." + std::to_string(::getpid()) + "."),
              std::string::npos)
        << entry.path();

  // Folders are not copied across file systems.
  fs::create_directory(dir.file("folder"));
  EXPECT_FALSE(qzDirUtils::RenameFileUtf8(dir.file("folder"), target + ".d", &error));
  // 18 is EXDEV on Linux, the answer to a rename across file systems; the folder stays where it
  // was.
  EXPECT_EQ(error, "MoveFileExW error 18");
  EXPECT_TRUE(fs::is_directory(dir.file("folder")));
  // Lies outside the temporary folder, so it is removed by hand.
  fs::remove(target);
}

TEST(DirUtilsFiles, RemoveFileLeavesFolders) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("f"), "x");
  fs::create_directory(dir.file("d"));
  EXPECT_TRUE(qzDirUtils::RemoveFileUtf8(dir.file("f")));
  EXPECT_FALSE(fs::exists(dir.file("f")));
  // A second removal finds nothing and fails; a folder is refused and stays.
  EXPECT_FALSE(qzDirUtils::RemoveFileUtf8(dir.file("f")));
  EXPECT_FALSE(qzDirUtils::RemoveFileUtf8(dir.file("d")));
  EXPECT_TRUE(fs::is_directory(dir.file("d")));
  EXPECT_FALSE(qzDirUtils::RemoveFileUtf8(""));
}

TEST(DirUtilsFiles, GrantPermissionsToOwnerAndGroupOnly) {
  qztest::ScopedTempDir dir;
  struct Case {
    const char* name;
    bool folder;
    mode_t before;
    mode_t after;
  };
  // The modes follow one pattern: the group ends with write access and others without it. 0666
  // becomes 0664, 0755 becomes 0775, and 0600 becomes 0660 with no execute right added.
  const Case cases[] = {
      {"private", false, 0600, 0660}, {"open", false, 0666, 0664},  {"script", false, 0755, 0775},
      {"folder", true, 0700, 0770},   {"shared", true, 0777, 0775},
  };
  for (const Case& c : cases) {
    const std::string path = dir.file(c.name);
    if (c.folder)
      fs::create_directory(path);
    else
      qztest::writeFile(path, "x");
    ::chmod(path.c_str(), c.before);
    EXPECT_TRUE(qzDirUtils::GrantAllFilePermissionsUtf8(path)) << c.name;
    EXPECT_EQ(modeOf(path), c.after) << c.name;
  }
  EXPECT_FALSE(qzDirUtils::GrantAllFilePermissionsUtf8(dir.file("missing")));
}

TEST(DirUtilsFiles, WorkingFolderAndProgramFolder) {
  qztest::ScopedTempDir dir;
  const std::string before = qzDirUtils::GetCurrentWorkingDirUtf8();
  EXPECT_EQ(before, fs::current_path().string());
  EXPECT_TRUE(qzDirUtils::SetCurrentWorkingDirUtf8(dir.path()));
  EXPECT_EQ(qzDirUtils::GetCurrentWorkingDirUtf8(), fs::canonical(dir.path()).string());
  EXPECT_FALSE(qzDirUtils::SetCurrentWorkingDirUtf8(dir.file("missing")));
  EXPECT_FALSE(qzDirUtils::SetCurrentWorkingDirUtf8(""));
  // Put back by hand, because the working folder belongs to the process and later tests run in it.
  EXPECT_TRUE(qzDirUtils::SetCurrentWorkingDirUtf8(before));

  std::string folder = "stale";
  EXPECT_TRUE(qzDirUtils::GetFolderOfCurrentProcessUtf8(folder));
  // On Linux /proc/self/exe is a link to the running program.
  EXPECT_EQ(folder, fs::read_symlink("/proc/self/exe").parent_path().string());
}

TEST(DirUtilsFiles, SpecialFoldersFollowTheXdgSettings) {
  qztest::ScopedTempDir dir;
  const std::string home = dir.file("home");
  fs::create_directories(home + "/.config");
  ScopedEnv homeVar("HOME", home.c_str());
  {
    // Unset, so that the fallbacks under HOME are used whatever the account running the tests has
    // set.
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    ScopedEnv data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(qzDirUtils::GetAppDataFolderUtf8(), home + "/.config");
    EXPECT_EQ(qzDirUtils::GetDocumentsFolderUtf8(), home + "/Documents");
    EXPECT_EQ(qzDirUtils::GetPicturesFolderUtf8(), home + "/Pictures");
    const std::string common = qzDirUtils::GetCommonAppDataFolderUtf8();
    // Depends on rights: an account that may write to /var/lib, such as root, gets that folder,
    // others the one under home.
    EXPECT_EQ(common, ::access("/var/lib", W_OK) == 0 ? "/var/lib" : home + "/.local/share");

    qztest::writeFile(home + "/.config/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                        "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n"
                                                        "XDG_PICTURES_DIR=\"/srv/images/\"\n");
    // The $HOME in the settings file is replaced by its value, and the slash after images is
    // dropped. The folders need not exist: Papers was never created.
    EXPECT_EQ(qzDirUtils::GetDocumentsFolderUtf8(), home + "/Papers");
    EXPECT_EQ(qzDirUtils::GetPicturesFolderUtf8(), "/srv/images");
  }
  {
    // Relative XDG values are ignored, as the XDG rules say.
    ScopedEnv config("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(qzDirUtils::GetAppDataFolderUtf8(), home + "/.config");
  }
  {
    // The value is a temporary that lives until the constructor returns; setenv copies it, so
    // nothing points to it afterwards.
    ScopedEnv config("XDG_CONFIG_HOME", (dir.path() + "/cfg/").c_str());
    EXPECT_EQ(qzDirUtils::GetAppDataFolderUtf8(), dir.path() + "/cfg");
  }
  const std::string fonts = qzDirUtils::GetFontFolderUtf8();
  EXPECT_EQ(fonts, fs::is_directory("/usr/share/fonts") ? "/usr/share/fonts" : ".");
}

TEST(DirUtilsFiles, TempFolderComesFromTmpdir) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/mine");
    // The value is returned as it is set; without it the fallback is /tmp/ with a closing slash.
    EXPECT_EQ(qzDirUtils::GetTempFolderUtf8(), "/var/tmp/mine");
  }
  ScopedEnv none("TMPDIR", nullptr);
  EXPECT_EQ(qzDirUtils::GetTempFolderUtf8(), "/tmp/");
}

TEST(DirUtilsFiles, TempFilesAreCreatedPrivateAndUnique) {
  qztest::ScopedTempDir dir;
  struct Case {
    const char* extension; // null: the two-argument form
    const char* suffix;
  };
  // The extension is added as given, without a dot of its own: bin gives a name ending in bin.
  const Case cases[] = {{nullptr, ".tmp"}, {".csv", ".csv"}, {"", ""}, {"bin", "bin"}};
  for (const Case& c : cases) {
    const std::string first = c.extension
                                  ? qzDirUtils::GetTempFileUtf8(dir.path(), "report", c.extension)
                                  : qzDirUtils::GetTempFileUtf8(dir.path(), "report");
    const std::string second = c.extension
                                   ? qzDirUtils::GetTempFileUtf8(dir.path(), "report", c.extension)
                                   : qzDirUtils::GetTempFileUtf8(dir.path(), "report");
    ASSERT_FALSE(first.empty()) << c.suffix;
    EXPECT_NE(first, second);
    // Only the first three characters of report are used.
    EXPECT_EQ(first.rfind(dir.path() + "/rep", 0), 0u) << first;
    const std::string name = fs::path(first).filename().string();
    // Three characters of prefix, six more and the suffix: .csv makes 13, an empty extension 9.
    EXPECT_EQ(name.size(), 3 + 6 + std::string(c.suffix).size()) << first;
    EXPECT_EQ(name.substr(name.size() - std::string(c.suffix).size()), c.suffix) << first;
    // The file is there, empty and private: nobody can take its name.
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(fs::file_size(first), 0u);
    EXPECT_EQ(modeOf(first), 0600u);
  }
  // The prefix is cut after three characters, not three bytes.
  const std::string accented = qzDirUtils::GetTempFileUtf8(dir.path(), "éèàü");
  EXPECT_EQ(fs::path(accented).filename().string().rfind("éèà", 0), 0u) << accented;
  // Where the folder does not exist no file can be made, and the result is an empty string.
  EXPECT_EQ(qzDirUtils::GetTempFileUtf8(dir.file("missing"), "x"), "");
  EXPECT_EQ(qzDirUtils::GetTempFileUtf8(dir.file("missing"), "x", ".csv"), "");
}

} // namespace
