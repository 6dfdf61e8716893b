/*
 * Tests the search for referenced files below a root folder by name and by the end of their folder
 * path. Each test builds a small tree on disk, indexes it and resolves references written in
 * another letter case, with other separators or with foreign leading folders. An index comes
 * either from walking the disk or from an already indexed ancestor folder; the tests compare both
 * ways and check the return to the walk when deriving fails. Log capture shows which way was
 * taken.
 */
#include <qzSystem/qzXRefResolverSearchPath.h>

#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using qz::qzXRefResolverSearchPath;
using Result = qzXRefResolverSearchPath::tMatchResult;
namespace fs = std::filesystem;

namespace {

// Far above the number of files in any tree here, so the limit plays no part.
constexpr std::uint64_t kNoLimit = 1000000;

// <tmp>/Models with files whose letter case differs from the references.
class XRefResolver : public ::testing::Test {
protected:
  // The nine files each serve a case: two versions of one name, 'Subway' next to 'Sub', the same
  // name in two folders, a name with a further ending, a file in the root itself, and a folder
  // whose name ends like a referenced one. Their content is empty, as only names and places count.
  void SetUp() override {
    mRoot = mDir.file("Models");
    for (const char* file :
         {"Sub/Bolt.prt.3", "Sub/Bolt.prt.12", "Sub/Deep/Nut.wrl", "Subway/Train.prt",
          "a/x/part.wrl", "b/y/part.wrl", "model.wrl.gz", "Top.asm", "xb/c/q.txt"}) {
      const fs::path path = fs::path(mRoot) / file;
      fs::create_directories(path.parent_path());
      qztest::writeFile(path.string(), "");
    }
  }

  std::string onDisk(const std::string& relative) const { return mRoot + "/" + relative; }

  qztest::ScopedTempDir mDir;
  std::string mRoot;
};

// The reference is passed along just to name the failing case in the message.
void expectResult(const Result& result, qzXRefResolverSearchPath::MatchResultType type,
                  std::uint64_t length, const std::string& path, const std::string& reference) {
  EXPECT_EQ(result.mType, type) << reference;
  EXPECT_EQ(result.mMatchedLength, length) << reference;
  EXPECT_EQ(result.mPath, path) << reference;
}

TEST(XRefResolverTexts, CleanSplitAndIndexKeys) {
  // Backslashes become slashes and the letters A to Z become small, while the bytes of a non-ASCII
  // letter stay as they are.
  EXPECT_EQ(qzXRefResolverSearchPath::CleanFilePath("C:\\Data\\Ä.PRT"), "c:/data/Ä.prt");
  struct KeyCase {
    const char* name;
    const char* key;
  };
  // The first two parts between dots change places and the rest stays: "bolt.prt.12" gives
  // "prt.bolt.12". All versions of a file thus share the start "prt.bolt". A name without a dot is
  // its own key, and an empty part counts as a part.
  const KeyCase keys[] = {{"readme", "readme"},
                          {"Bolt.PRT", "prt.bolt"},
                          {"bolt.prt.12", "prt.bolt.12"},
                          {"a.b.c.d", "b.a.c.d"},
                          {".profile", "profile."},
                          {"name.", ".name"},
                          {"", ""}};
  for (const KeyCase& c : keys)
    EXPECT_EQ(qzXRefResolverSearchPath::ComputeFileIndex(c.name), c.key) << c.name;

  struct SplitCase {
    const char* path;
    const char* folder;
    const char* file;
  };
  // The cut is at the last slash. A backslash does not count, so a path has to be cleaned before
  // it is split. The slash itself goes to neither side, which makes "/x" look the same as "x".
  const SplitCase splits[] = {{"a/b/c.txt", "a/b", "c.txt"},
                              {"c.txt", "", "c.txt"},
                              {"a\\b", "", "a\\b"},
                              {"/x", "", "x"},
                              {"a/", "a", ""}};
  for (const SplitCase& c : splits) {
    // Filled beforehand to show that both results are overwritten even when they are empty.
    std::string folder = "stale";
    std::string file = "stale";
    qzXRefResolverSearchPath::SplitFullFilePath(c.path, folder, file);
    EXPECT_EQ(folder, c.folder) << c.path;
    EXPECT_EQ(file, c.file) << c.path;
  }
}

TEST_F(XRefResolver, ResolvesNamesThenFolderTails) {
  qzXRefResolverSearchPath search;
  ASSERT_TRUE(search.initializeSearchPath(mRoot, {}, kNoLimit));
  EXPECT_TRUE(search.isInitialized());
  EXPECT_EQ(search.getOriginalRootPath(), mRoot);
  EXPECT_EQ(search.getCleanedRootPath(), qzXRefResolverSearchPath::CleanFilePath(mRoot));

  using M = qzXRefResolverSearchPath;
  struct Case {
    const char* reference;
    M::MatchResultType type;
    std::uint64_t length;
    const char* file; // relative to the root, as on disk; null: none
  };
  // The length counts the characters of the folder tail that reference and file share: "sub/deep"
  // gives 8, "deep" gives 4. The match is full when the tail covers the file's whole folder below
  // the root; 'b/c' shares 3 characters with 'xb/c' but does not cover it. A missing version
  // number finds the highest one, whereas another ending such as ".gz" is no version and gives no
  // match.
  const Case cases[] = {
      // The highest version wins although 'prt.bolt.12' sorts first.
      {"X:/old/sub/bolt.prt", M::FULL_MATCH, 3, "Sub/Bolt.prt.12"},
      {"bolt.prt.3", M::PARTIAL_MATCH, 0, "Sub/Bolt.prt.3"},
      {"X:\\OLD\\SUB\\BOLT.PRT.3", M::FULL_MATCH, 3, "Sub/Bolt.prt.3"},
      {"model.wrl", M::NO_MATCH, 0, nullptr},
      {"nut.prt", M::NO_MATCH, 0, nullptr},
      {"D:/proj/y/part.wrl", M::PARTIAL_MATCH, 1, "b/y/part.wrl"},
      {"D:/proj/b/y/part.wrl", M::FULL_MATCH, 3, "b/y/part.wrl"},
      {"D:/proj/sub/deep/nut.wrl", M::FULL_MATCH, 8, "Sub/Deep/Nut.wrl"},
      {"D:/proj/deep/nut.wrl", M::PARTIAL_MATCH, 4, "Sub/Deep/Nut.wrl"},
      // A file directly in the root always matches fully.
      {"Z:/far/away/TOP.ASM", M::FULL_MATCH, 0, "Top.asm"},
      // The shared tail may end inside a folder name of the file.
      {"b/c/q.txt", M::PARTIAL_MATCH, 3, "xb/c/q.txt"},
      {"", M::NO_MATCH, 0, nullptr},
  };
  for (const Case& c : cases)
    expectResult(search.resolveXRef(c.reference), c.type, c.length,
                 c.file ? onDisk(c.file) : std::string(), c.reference);

  // With two files of one name and nothing to tell them apart, the first
  // indexed one is taken, with no shared tail.
  const Result anyPart = search.resolveXRef("part.wrl");
  EXPECT_EQ(anyPart.mType, M::PARTIAL_MATCH);
  EXPECT_EQ(anyPart.mMatchedLength, 0u);
  EXPECT_TRUE(anyPart.mPath == onDisk("a/x/part.wrl") || anyPart.mPath == onDisk("b/y/part.wrl"))
      << anyPart.mPath;
}

TEST_F(XRefResolver, UninitialisedAndClearedResolveNothing) {
  qzXRefResolverSearchPath search;
  expectResult(search.resolveXRef("bolt.prt.3"), qzXRefResolverSearchPath::NOT_INITIALIZED, 0, "",
               "fresh");
  // An empty root is refused and leaves the object uninitialised.
  EXPECT_FALSE(search.initializeSearchPath("", {}, kNoLimit));
  EXPECT_FALSE(search.isInitialized());

  ASSERT_TRUE(search.initializeSearchPath(mRoot, {}, kNoLimit));
  // Taken before the clearing, to show that the two objects share no state afterwards.
  const qzXRefResolverSearchPath copy = search;
  EXPECT_TRUE(copy.isInitialized());
  EXPECT_EQ(copy, search);
  search.clearSearchPath();
  EXPECT_FALSE(search.isInitialized());
  EXPECT_EQ(search.getOriginalRootPath(), "");
  EXPECT_EQ(search.getCleanedRootPath(), "");
  expectResult(search.resolveXRef("bolt.prt.3"), qzXRefResolverSearchPath::NOT_INITIALIZED, 0, "",
               "cleared");
  EXPECT_NE(copy, search);
  // The copy kept its own index.
  EXPECT_EQ(copy.resolveXRef("bolt.prt.3").mPath, onDisk("Sub/Bolt.prt.3"));
}

TEST_F(XRefResolver, FileLimitIsInclusive) {
  // The number of files the fixture creates; it has to change together with that list.
  const std::uint64_t files = 9;
  qzXRefResolverSearchPath search;
  qztest::LogCapture log;
  EXPECT_TRUE(search.initializeSearchPath(mRoot, {}, files));
  EXPECT_TRUE(log.lines().empty());
  // The object was initialised a moment ago. The failed second attempt must not leave the old
  // index usable.
  EXPECT_FALSE(search.initializeSearchPath(mRoot, {}, files - 1));
  EXPECT_FALSE(search.isInitialized());
  const std::string searchFolder = qzXRefResolverSearchPath::CleanFilePath(mRoot) + "/";
  // One line only: no ancestor was offered, so there is no second attempt to report.
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].type, qz::CRITICAL);
  EXPECT_EQ(log.lines()[0].qualifier, "");
  EXPECT_EQ(log.lines()[0].message,
            "qzXRefResolverSearchPath too many files (more than 8) in '" + searchFolder + "'");
  expectResult(search.resolveXRef("top.asm"), qzXRefResolverSearchPath::NOT_INITIALIZED, 0, "",
               "over the limit");
}

TEST_F(XRefResolver, RootWithTrailingSeparator) {
  qzXRefResolverSearchPath search;
  ASSERT_TRUE(search.initializeSearchPath(mRoot + "/", {}, kNoLimit));
  EXPECT_EQ(search.getCleanedRootPath(), qzXRefResolverSearchPath::CleanFilePath(mRoot + "/"));
  const Result top = search.resolveXRef("c:/x/top.asm");
  EXPECT_EQ(top.mType, qzXRefResolverSearchPath::FULL_MATCH);
  // Compared in normal form, as the root's own slash may leave a doubled separator in the result.
  EXPECT_EQ(fs::path(top.mPath).lexically_normal(), fs::path(onDisk("Top.asm")));
}

TEST_F(XRefResolver, SubFolderTakesItsIndexFromTheAncestor) {
  qzXRefResolverSearchPath models;
  ASSERT_TRUE(models.initializeSearchPath(mRoot, {}, kNoLimit));
  qzXRefResolverSearchPath walked;
  // Walked while the folder is still in its place, as the model for the derived index.
  ASSERT_TRUE(walked.initializeSearchPath(mRoot + "/Sub", {}, kNoLimit));

  // Moving the folder away proves that the derived index reads no disk.
  fs::rename(mRoot + "/Sub", mDir.file("SubMoved"));
  qzXRefResolverSearchPath uninitialised;
  qzXRefResolverSearchPath derived;
  // An ancestor without an index has to be passed over, not to stop the search for a usable one.
  ASSERT_TRUE(derived.initializeSearchPath(mRoot + "/Sub", {&uninitialised, &models}, kNoLimit));
  EXPECT_TRUE(derived == walked);
  // The root is now 'Sub', so lengths count from there. The bolt lies directly in the root and
  // matches fully with 0, and 'deep' is the nut's whole folder with 4.
  expectResult(derived.resolveXRef("y:/bolt.prt.3"), qzXRefResolverSearchPath::FULL_MATCH, 0,
               onDisk("Sub/Bolt.prt.3"), "derived");
  expectResult(derived.resolveXRef("y:/deep/nut.wrl"), qzXRefResolverSearchPath::FULL_MATCH, 4,
               onDisk("Sub/Deep/Nut.wrl"), "derived");
  // 'Subway' is not below 'Sub'.
  EXPECT_EQ(derived.resolveXRef("train.prt").mType, qzXRefResolverSearchPath::NO_MATCH);

  // The same folder copies the whole index.
  qzXRefResolverSearchPath same;
  // Here the ancestor's root is the requested root itself.
  ASSERT_TRUE(same.initializeSearchPath(mRoot, {&models}, kNoLimit));
  EXPECT_TRUE(same == models);
}

TEST_F(XRefResolver, RootsSpelledWithExtraSeparatorsDeriveWhatTheWalkFinds) {
  qzXRefResolverSearchPath models;
  ASSERT_TRUE(models.initializeSearchPath(mRoot, {}, kNoLimit));
  // Each root names a folder inside the indexed one; the derived index must
  // be the one a walk of that folder gives.
  for (const std::string& root :
       {mRoot + "/", mRoot + "/Sub/", mRoot + "/Sub//Deep", mRoot + "/./Sub", mRoot + "/Sub/./"}) {
    qzXRefResolverSearchPath walked;
    ASSERT_TRUE(walked.initializeSearchPath(root, {}, kNoLimit)) << root;
    qzXRefResolverSearchPath derived;
    // A failed derivation logs a warning and then walks the disk, which would give an equal index
    // too. The empty log is therefore what tells the two ways apart.
    qztest::LogCapture log;
    ASSERT_TRUE(derived.initializeSearchPath(root, {&models}, kNoLimit)) << root;
    EXPECT_TRUE(log.lines().empty()) << root;
    EXPECT_TRUE(derived == walked) << root;
  }
  // A ".." cannot be followed in the index: the disk is walked.
  const std::string other = mRoot + "/Sub/../a";
  qzXRefResolverSearchPath walked;
  ASSERT_TRUE(walked.initializeSearchPath(other, {}, kNoLimit));
  qzXRefResolverSearchPath derived;
  ASSERT_TRUE(derived.initializeSearchPath(other, {&models}, kNoLimit));
  EXPECT_TRUE(derived == walked);
  // Counted from the folder 'a', the file's whole folder is 'x', so the match is full.
  EXPECT_EQ(derived.resolveXRef("x/part.wrl").mType, qzXRefResolverSearchPath::FULL_MATCH);
}

TEST_F(XRefResolver, LongestAncestorWinsAndFailuresFallBackToTheWalk) {
  qzXRefResolverSearchPath models;
  ASSERT_TRUE(models.initializeSearchPath(mRoot, {}, kNoLimit));
  // Only the index of the sub-folder, walked later, knows the new file.
  qztest::writeFile(mRoot + "/Sub/Deep/Extra.wrl", "");
  qzXRefResolverSearchPath sub;
  ASSERT_TRUE(sub.initializeSearchPath(mRoot + "/Sub", {}, kNoLimit));
  qzXRefResolverSearchPath unrelated;
  // A sibling folder, which can supply nothing for 'Sub/Deep'.
  ASSERT_TRUE(unrelated.initializeSearchPath(mDir.path() + "/Models/a", {}, kNoLimit));

  // Both orders of the list must give the same choice, as the nearest ancestor counts and not its
  // position. An index derived from the models root would lack the new file.
  for (const auto& order :
       {std::vector<const qzXRefResolverSearchPath*>{&models, &sub, &unrelated},
        std::vector<const qzXRefResolverSearchPath*>{&unrelated, &sub, &models}}) {
    qzXRefResolverSearchPath deep;
    ASSERT_TRUE(deep.initializeSearchPath(mRoot + "/Sub/Deep", order, kNoLimit));
    EXPECT_EQ(deep.resolveXRef("extra.wrl").mType, qzXRefResolverSearchPath::FULL_MATCH);
  }

  // Too many files in the ancestor's share: the disk is walked instead, and
  // nothing of the failed attempt stays in the index.
  fs::remove(mRoot + "/Sub/Bolt.prt.12");
  // The older index still lists three files below 'Sub', one more than the limit of 2. The disk
  // now has two, the bolt version 3 and the nut, so the walk succeeds under the same limit.
  fs::remove(mRoot + "/Sub/Deep/Extra.wrl");
  qzXRefResolverSearchPath fallback;
  qztest::LogCapture log;
  ASSERT_TRUE(fallback.initializeSearchPath(mRoot + "/Sub", {&models}, 2));
  const std::string subFolder = qzXRefResolverSearchPath::CleanFilePath(mRoot + "/Sub") + "/";
  // The limit is reported first, by the failed derivation, and the change to the walk second.
  const std::vector<qztest::CapturedLine> lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].type, qz::CRITICAL);
  EXPECT_EQ(lines[0].message,
            "qzXRefResolverSearchPath too many files (more than 2) in '" + subFolder + "'");
  EXPECT_EQ(lines[1].type, qz::WARNING);
  EXPECT_EQ(lines[1].message, "Fail to initialize search path '" + mRoot + "/Sub' from '" + mRoot +
                                  "', try the default method ");
  // Version 12 is still in the ancestor's index. Finding it here would mean that entries of the
  // failed attempt had stayed.
  EXPECT_EQ(fallback.resolveXRef("bolt.prt.12").mType, qzXRefResolverSearchPath::NO_MATCH);
  EXPECT_EQ(fallback.resolveXRef("x/sub/bolt.prt").mPath, onDisk("Sub/Bolt.prt.3"));
}

TEST_F(XRefResolver, LinkLoopInTheTreeEnds) {
  // The link leads from inside the tree back to its root, so a walk that followed it without a
  // stop would go round for ever. The file in the root must still be reported by its direct path.
  fs::create_directory_symlink(mRoot, mRoot + "/a/x/loop");
  qzXRefResolverSearchPath search;
  ASSERT_TRUE(search.initializeSearchPath(mRoot, {}, kNoLimit));
  EXPECT_EQ(search.resolveXRef("top.asm").mPath, onDisk("Top.asm"));
}

} // namespace
