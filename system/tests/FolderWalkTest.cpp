/*
 * Runs folder listings and visitor walks of qzDirUtils on small trees built in temporary folders
 * and compares the outcome with what each tree holds. The Glob tests pass output vectors, an
 * optional extension list and a flags number, in which 1 keeps what the vectors held, 2 descends
 * into sub-folders and 4 gives bare names. The FolderWalk tests mostly use a visitor that logs its
 * callbacks as text, so that the order of a walk can be compared as a list of strings. Directory
 * order is not fixed, so results are sorted, or the tree is shaped so that order cannot matter.
 */
#include <qzSystem/qzDirUtils.h>

#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using qz::qzDirUtils;
namespace fs = std::filesystem;

namespace {

// Works on a copy, so the caller's vector keeps the order in which the listing filled it.
std::vector<std::string> sorted(std::vector<std::string> list) {
  std::sort(list.begin(), list.end());
  return list;
}

/// Writes down every callback as "enter F", "file F name", "folder F name"
/// and "leave F"; stops where told to.
class RecordingVisitor : public qzDirUtils::FileSystemVisitor {
public:
  // Grows over successive walks; a test that walks again with the same visitor clears it first.
  std::vector<std::string> mEvents;
  // Either stop flag makes its callback answer false after the event is recorded, so the event
  // that stopped the walk is the last one in mEvents.
  bool mStopAtEnter = false;
  bool mStopAtFile = false;

protected:
  bool onEnterFolder(const std::string& folder) override {
    mEvents.push_back("enter " + folder);
    return !mStopAtEnter;
  }
  bool onFile(const std::string& folder, const std::string& name) override {
    mEvents.push_back("file " + folder + " " + name);
    return !mStopAtFile;
  }
  bool onFolder(const std::string& folder, const std::string& name) override {
    mEvents.push_back("folder " + folder + " " + name);
    return true;
  }
  bool onLeaveFolder(const std::string& folder) override {
    mEvents.push_back("leave " + folder);
    return true;
  }
};

// With position 0 rfind can match only at the very start, so a prefix found later in the text does
// not count.
bool startsWith(const std::string& text, const std::string& prefix) {
  return text.rfind(prefix, 0) == 0;
}

// The filter respects case, ignores a leading dot and may span several dots: both "gz" and
// "tar.gz" select x.tar.gz. A null pointer and an empty vector both mean no filter, while a list
// holding just "" selects nothing, not even "plain", which has no extension.
TEST(Glob, ExtensionFilter) {
  qztest::ScopedTempDir dir;
  for (const char* name : {"a.tif", "b.TIF", "c.tiff", "x.tar.gz", "plain"})
    qztest::writeFile(dir.file(name), "");
  fs::create_directory(dir.file("sub.tif.d"));
  struct Case {
    std::vector<std::string> extensions;
    // Chooses a null pointer over the address of the empty vector, since the two are separate ways
    // to ask for every file.
    bool useNull;
    std::vector<std::string> expected;
  };
  // Written in the byte order that sorted() gives, because the expected lists are compared as they
  // stand.
  const std::vector<std::string> all = {"a.tif", "b.TIF", "c.tiff", "plain", "x.tar.gz"};
  const Case cases[] = {
      {{"tif"}, false, {"a.tif"}},
      {{".tif"}, false, {"a.tif"}},
      {{"TIF"}, false, {"b.TIF"}},
      {{"tiff", ""}, false, {"c.tiff"}},
      {{""}, false, {}},
      {{}, true, all},
      {{}, false, all},
      {{"gz"}, false, {"x.tar.gz"}},
      {{"tar.gz"}, false, {"x.tar.gz"}},
      {{"tif", "gz"}, false, {"a.tif", "x.tar.gz"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    qzDirUtils::GlobFileAndFolderUtf8(dir.path(), &folders, &files,
                                      c.useNull ? nullptr : &c.extensions, 4);
    EXPECT_EQ(sorted(files), c.expected) << ::testing::PrintToString(c.extensions);
    // Folders are reported whatever the filter says.
    EXPECT_EQ(folders, std::vector<std::string>{"sub.tif.d"});
  }
}

TEST(Glob, FlagsChooseAppendRecursionAndNames) {
  qztest::ScopedTempDir dir;
  const std::string root = dir.file("root");
  fs::create_directories(root + "/a");
  qztest::writeFile(root + "/a/b.txt", "");
  qztest::writeFile(root + "/top.txt", "");
  struct Case {
    // A sum of bits: 6 is 2 + 4, recursion with bare names, so a/b.txt is listed as "b.txt".
    int flags;
    std::vector<std::string> folders;
    std::vector<std::string> files;
  };
  const Case cases[] = {
      {0, {root + "/a"}, {root + "/top.txt"}},
      {2, {root + "/a"}, {root + "/a/b.txt", root + "/top.txt"}},
      {4, {"a"}, {"top.txt"}},
      {6, {"a"}, {"b.txt", "top.txt"}},
      {1, {"kept", root + "/a"}, {"kept", root + "/top.txt"}},
  };
  for (const Case& c : cases) {
    // Both vectors start with an entry: flags without bit 1 must clear it, and flag 1 must keep it
    // in front of the new results.
    std::vector<std::string> folders = {"kept"};
    std::vector<std::string> files = {"kept"};
    qzDirUtils::GlobFileAndFolderUtf8(root, &folders, &files, nullptr, c.flags);
    EXPECT_EQ(sorted(folders), sorted(c.folders)) << "flags " << c.flags;
    EXPECT_EQ(sorted(files), sorted(c.files)) << "flags " << c.flags;
  }
  // A root with a trailing separator is joined without doubling it.
  std::vector<std::string> files;
  qzDirUtils::GlobFileAndFolderUtf8(root + "/", nullptr, &files, nullptr, 0);
  EXPECT_EQ(files, std::vector<std::string>{root + "/top.txt"});
}

// A missing root counts as an empty one. The flags still apply: with 1 the vectors stay as they
// were, with 0 they are emptied although nothing was listed.
TEST(Glob, MissingFolder) {
  qztest::ScopedTempDir dir;
  std::vector<std::string> folders = {"x"};
  std::vector<std::string> files = {"y"};
  qzDirUtils::GlobFileAndFolderUtf8(dir.file("missing"), &folders, &files, nullptr, 1);
  EXPECT_EQ(folders, std::vector<std::string>{"x"});
  EXPECT_EQ(files, std::vector<std::string>{"y"});
  qzDirUtils::GlobFileAndFolderUtf8(dir.file("missing"), &folders, &files, nullptr, 0);
  EXPECT_TRUE(folders.empty());
  EXPECT_TRUE(files.empty());
  // A file is no folder to list.
  qztest::writeFile(dir.file("f"), "");
  qzDirUtils::GlobFileAndFolderUtf8(dir.file("f"), nullptr, &files, nullptr, 2);
  EXPECT_TRUE(files.empty());
}

TEST(FolderWalk, PreOrderAndCallbackProtocol) {
  qztest::ScopedTempDir dir;
  const std::string root = dir.path();
  // Each folder holds a single entry, so the events have one possible order and can be compared
  // whole.
  fs::create_directories(root + "/s/t");
  qztest::writeFile(root + "/s/t/deep.txt", "");
  RecordingVisitor visitor;
  EXPECT_TRUE(visitor.visit(root, true, nullptr));
  const std::vector<std::string> expected = {
      "enter " + root,           "folder " + root + " s",  "enter " + root + "/s",
      "folder " + root + "/s t", "enter " + root + "/s/t", "file " + root + "/s/t deep.txt",
      "leave " + root + "/s/t",  "leave " + root + "/s",   "leave " + root,
  };
  EXPECT_EQ(visitor.mEvents, expected);

  // Not recursive: the sub-folder is reported, not entered.
  visitor.mEvents.clear();
  EXPECT_TRUE(visitor.visit(root, false, nullptr));
  EXPECT_EQ(visitor.mEvents,
            (std::vector<std::string>{"enter " + root, "folder " + root + " s", "leave " + root}));
  // The visitor can walk again and the root is never given to onFolder.
  visitor.mEvents.clear();
  EXPECT_TRUE(visitor.visit(root + "/s/t", true, nullptr));
  // The three events are the enter, the file deep.txt and the leave; a folder event for the root
  // itself would make four.
  EXPECT_EQ(visitor.mEvents.size(), 3u);
}

// A callback that answers false ends the whole walk: visit answers false and no further callback
// runs, not even the leave of folders already entered.
TEST(FolderWalk, CallbacksStopTheWalk) {
  qztest::ScopedTempDir dir;
  const std::string root = dir.path();
  fs::create_directories(root + "/s");
  // Either file may be met first, so the check below compares the event only up to the file name.
  qztest::writeFile(root + "/s/one.txt", "");
  qztest::writeFile(root + "/s/two.txt", "");

  RecordingVisitor stopAtFile;
  stopAtFile.mStopAtFile = true;
  EXPECT_FALSE(stopAtFile.visit(root, true, nullptr));
  // An assertion, because back() on an empty vector is undefined.
  ASSERT_FALSE(stopAtFile.mEvents.empty());
  EXPECT_TRUE(startsWith(stopAtFile.mEvents.back(), "file " + root + "/s "));
  for (const std::string& event : stopAtFile.mEvents) EXPECT_FALSE(startsWith(event, "leave"));

  RecordingVisitor stopAtEnter;
  stopAtEnter.mStopAtEnter = true;
  EXPECT_FALSE(stopAtEnter.visit(root, true, nullptr));
  EXPECT_EQ(stopAtEnter.mEvents, std::vector<std::string>{"enter " + root});

  RecordingVisitor missing;
  // A missing root is not a stop: visit answers true without a single callback.
  EXPECT_TRUE(missing.visit(root + "/missing", true, nullptr));
  EXPECT_TRUE(missing.mEvents.empty());
}

TEST(FolderWalk, LinkLoopsEndAndLinkedFoldersAreWalked) {
  qztest::ScopedTempDir dir;
  // The walked tree gets its own sub-folder so that "elsewhere" lies outside it and can be reached
  // only through the link "far".
  const std::string root = dir.file("root");
  fs::create_directories(root + "/a");
  fs::create_directories(dir.file("elsewhere"));
  qztest::writeFile(dir.file("elsewhere/far.txt"), "");
  qztest::writeFile(root + "/a/near.txt", "");
  fs::create_directory_symlink(root, root + "/a/back-to-root");
  fs::create_directory_symlink(root + "/a", root + "/a/self");
  fs::create_directory_symlink(dir.file("elsewhere"), root + "/far");
  // The target is never created; such a link is listed among the files.
  fs::create_symlink(dir.file("nothing"), root + "/dangling");

  std::vector<std::string> folders;
  std::vector<std::string> files;
  // Without flag 4 the paths are full, which shows that far.txt is listed under the link's path
  // and not under its real one.
  qzDirUtils::GlobFileAndFolderUtf8(root, &folders, &files, nullptr, 2);
  EXPECT_EQ(sorted(folders), (std::vector<std::string>{root + "/a", root + "/a/back-to-root",
                                                       root + "/a/self", root + "/far"}));
  EXPECT_EQ(sorted(files), (std::vector<std::string>{root + "/a/near.txt", root + "/dangling",
                                                     root + "/far/far.txt"}));
}

} // namespace

namespace {

// Folders reached by several links are walked once, under the first path
// that reached them; a chain in which every level links twice to the next
// would otherwise list 2^levels folders.
TEST(FolderWalk, FolderReachedByTwoLinksIsWalkedOnce) {
  qztest::ScopedTempDir dir;
  const std::string root = dir.file("root");
  fs::create_directories(root);
  fs::create_directories(dir.file("shared"));
  qztest::writeFile(dir.file("shared/only.txt"), "");
  fs::create_directory_symlink(dir.file("shared"), root + "/first");
  fs::create_directory_symlink(dir.file("shared"), root + "/second");

  RecordingVisitor visitor;
  ASSERT_TRUE(visitor.visit(root, true, nullptr));
  std::vector<std::string> folders;
  std::vector<std::string> entered;
  for (const std::string& event : visitor.mEvents) {
    if (startsWith(event, "folder ")) folders.push_back(event);
    // 6 is the length of "enter ", which leaves the bare path.
    if (startsWith(event, "enter ")) entered.push_back(event.substr(6));
  }
  // Both links are reported as entries of root; only one is entered.
  EXPECT_EQ(sorted(folders), (std::vector<std::string>{"folder " + root + " first",
                                                       "folder " + root + " second"}));
  // Root and one of the links; entered[1] is read below, so the test must end here if the count
  // differs.
  ASSERT_EQ(entered.size(), 2u);
  EXPECT_EQ(entered[0], root);
  const std::string linked = entered[1];
  EXPECT_TRUE(linked == root + "/first" || linked == root + "/second") << linked;
  // The file event carries the path of the link that was entered, whichever of the two came first.
  EXPECT_EQ(std::count(visitor.mEvents.begin(), visitor.mEvents.end(),
                       "file " + linked + " only.txt"),
            1);
}

// d0 links twice to d1, d1 twice to d2, and so on to d17, which has no links. By paths alone d17
// could be reached 2^17 = 131072 times; with each folder walked once there are 18 files and 34
// folder entries.
TEST(FolderWalk, ChainOfDoubleLinksListsEachFileOnce) {
  constexpr int kLevels = 17;
  qztest::ScopedTempDir dir;
  const auto level = [&dir](int i) { return dir.file("d" + std::to_string(i)); };
  // Runs to kLevels inclusive, since the last linking level needs a folder to point to.
  for (int i = 0; i <= kLevels; ++i) {
    fs::create_directories(level(i));
    qztest::writeFile(level(i) + "/f" + std::to_string(i) + ".txt", "");
  }
  for (int i = 0; i < kLevels; ++i) {
    fs::create_directory_symlink(level(i + 1), level(i) + "/a");
    fs::create_directory_symlink(level(i + 1), level(i) + "/b");
  }

  std::vector<std::string> folders;
  std::vector<std::string> files;
  qzDirUtils::GlobFileAndFolderUtf8(level(0), &folders, &files, nullptr, 2 | 4);
  // Sorted as text before the comparison, where "f10.txt" comes ahead of "f2.txt", so the numeric
  // order built here would not match.
  std::vector<std::string> expected;
  for (int i = 0; i <= kLevels; ++i) expected.push_back("f" + std::to_string(i) + ".txt");
  EXPECT_EQ(sorted(files), sorted(expected));
  // Two link entries per level, each reported once.
  EXPECT_EQ(folders.size(), 2u * kLevels);
}

} // namespace
