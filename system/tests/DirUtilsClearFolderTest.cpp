/*
 * Checks that emptying a folder removes what is in it and leaves alone what its links point to.
 * Each test gets a fresh tree with links leading out of it, and after clearing looks at what is
 * left in the folder and, where links were involved, at the files outside. The failure checks take
 * away permissions step by step and compare the error texts, in a child process when the run has
 * root rights.
 */
#include <qzSystem/qzDirUtils.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using qz::qzDirUtils;
namespace fs = std::filesystem;

namespace {

// root/tree: two files, a sub-folder with a file, and links that lead out of
// the tree to a folder and to a file.
class ClearFolder : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(mDir.file("tree/sub/deeper"));
    fs::create_directories(mDir.file("outside/keep"));
    qztest::writeFile(mDir.file("outside/keep/precious.txt"), "keep me");
    qztest::writeFile(mDir.file("outside/file.txt"), "keep me too");
    qztest::writeFile(mDir.file("tree/a.txt"), "a");
    qztest::writeFile(mDir.file("tree/b.txt"), "b");
    qztest::writeFile(mDir.file("tree/sub/deeper/c.txt"), "c");
    fs::create_directory_symlink(mDir.file("outside"), mDir.file("tree/sub/to-outside"));
    fs::create_symlink(mDir.file("outside/file.txt"), mDir.file("tree/link-to-file"));
  }

  // A clear that followed a link would have deleted these files.
  void expectOutsideIntact() {
    EXPECT_EQ(qztest::readFile(mDir.file("outside/keep/precious.txt")), "keep me");
    EXPECT_EQ(qztest::readFile(mDir.file("outside/file.txt")), "keep me too");
  }

  qztest::ScopedTempDir mDir;
};

TEST_F(ClearFolder, EmptiesTheTreeButNeverFollowsLinks) {
  // Filled with old text to show that success empties it.
  std::string error = "stale";
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("tree"), false, &error));
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fs::is_directory(mDir.file("tree")));
  EXPECT_TRUE(fs::is_empty(mDir.file("tree")));
  expectOutsideIntact();
}

TEST_F(ClearFolder, RemovesTheFolderItselfWhenAsked) {
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("tree"), true));
  EXPECT_FALSE(fs::exists(mDir.file("tree")));
  expectOutsideIntact();
}

TEST_F(ClearFolder, FolderNamedThroughALinkIsClearedAndTheLinkRemoved) {
  fs::create_directory_symlink(mDir.file("tree"), mDir.file("alias"));
  std::string error;
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("alias"), true, &error)) << error;
  EXPECT_EQ(error, "");
  // symlink_status looks at the link and not at its target, which is still there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(mDir.file("alias"))));
  ASSERT_TRUE(fs::is_directory(mDir.file("tree")));
  EXPECT_TRUE(fs::is_empty(mDir.file("tree")));
  expectOutsideIntact();
}

TEST_F(ClearFolder, MissingFolderIsNothingToDo) {
  std::string error = "stale";
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("missing"), true, &error));
  EXPECT_EQ(error, "");
  // A file is not a folder to clear either.
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("tree/a.txt"), true, &error));
  EXPECT_TRUE(fs::exists(mDir.file("tree/a.txt")));
}

TEST_F(ClearFolder, CancelStopsAfterTheFirstEntry) {
  fs::remove_all(mDir.file("tree"));
  fs::create_directory(mDir.file("flat"));
  for (const char* name : {"1", "2", "3", "4"}) qztest::writeFile(mDir.file("flat/") + name, name);
  // Already true before the call, yet one entry goes before the flag takes effect: 4 files become
  // 3. The folder stays although its removal was asked for.
  const bool cancel = true;
  std::string error;
  EXPECT_FALSE(qzDirUtils::ClearFolderUtf8(mDir.file("flat"), true, &error, &cancel));
  EXPECT_EQ(error, "Canceled");
  ASSERT_TRUE(fs::is_directory(mDir.file("flat")));
  int left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(mDir.file("flat"))) ++left;
  EXPECT_EQ(left, 3);

  const bool goOn = false;
  EXPECT_TRUE(qzDirUtils::ClearFolderUtf8(mDir.file("flat"), true, &error, &goOn));
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fs::exists(mDir.file("flat")));
}

// Returns 0 when every check holds, else the number of the first that
// failed (it runs in a child process when the tests run as root).
int checkFailureTexts(const std::string& root) {
  const std::string locked = root + "/tree/sub/deeper";
  std::string error;
  ::chmod(locked.c_str(), 0500);
  if (qzDirUtils::ClearFolderUtf8(root + "/tree/sub", false, &error)) return 1;
  if (error != "DeleteFileW error 13 for " + locked + "/c.txt") return 2;
  ::chmod(locked.c_str(), 0000);
  if (qzDirUtils::ClearFolderUtf8(root + "/tree/sub", false, &error)) return 3;
  if (error != "FindFirstFileW error 13 for " + locked + "/*") return 4;
  if (qzDirUtils::ClearFolderUtf8(root + "/tree/sub", false)) return 5;
  ::chmod(locked.c_str(), 0700);
  // The removal of the folder itself fails where its parent is locked.
  ::chmod((root + "/tree").c_str(), 0500);
  // sub can be emptied, but its entry in the locked tree cannot be removed.
  if (qzDirUtils::ClearFolderUtf8(root + "/tree/sub", true, &error)) return 6;
  if (error != "RemoveDirectoryW error 13 for " + root + "/tree/sub") return 7;
  ::chmod((root + "/tree").c_str(), 0700);
  return 0;
}

TEST_F(ClearFolder, FailuresNameTheCallAndThePath) {
  if (::geteuid() != 0) {
    EXPECT_EQ(checkFailureTexts(mDir.path()), 0);
  } else {
    // Permissions do not stop root: the checks run as an ordinary account.
    const std::string root = mDir.path();
    // The child gives the tree to an ordinary account and drops its rights, the group first, as
    // changing the user id takes away the right to do so. Exit code 100 stands apart from the
    // check numbers 1 to 7, and the parent keeps its root rights.
    EXPECT_EXIT(
        {
          for (const auto& entry : fs::recursive_directory_iterator(root))
            ::lchown(entry.path().c_str(), 65534, 65534);
          ::chown(root.c_str(), 65534, 65534);
          if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::_Exit(100);
          std::_Exit(checkFailureTexts(root));
        },
        ::testing::ExitedWithCode(0), "");
  }
  expectOutsideIntact();
}

} // namespace
