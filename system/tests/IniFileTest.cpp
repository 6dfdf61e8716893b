/*
 * Loads and saves INI files in temporary folders and checks the variant map read, the bytes
 * written, the warnings logged and what is left on disk after a refused save. Loading puts a
 * section's keys into a nested map, while [General] and lines ahead of any section go to the top
 * level; saving turns this round. The last argument of SaveIniFile asks for a merge with the file
 * already there. The later tests cover how the old file is replaced or rewritten in place, and as
 * root they run some saves in a child process under another user, because root passes permission
 * checks.
 */
#include <qzSystem/qzIniFile.h>
#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include "IniTestTable.h"
#include "QzFullDisk.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;
using qz::qzVariant;

// Goes through a real file because LoadIniFile takes a path; the temporary folder lasts only for
// this call. The result of the load is dropped when ok is null.
Map loadText(const std::string& text, bool* ok = nullptr) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("in.ini"), text);
  Map map;
  const bool loaded = qz::LoadIniFile(dir.file("in.ini"), map);
  if (ok) *ok = loaded;
  return map;
}

// The WARNING lines logged, one a line.
std::string warnings(const qztest::LogCapture& log) {
  std::string text;
  for (const qztest::CapturedLine& line : log.lines()) {
    if (line.type == qz::WARNING) text += line.message + "\n";
  }
  return text;
}

// A missing path gives an empty variant, so a wrong path shows up as a failed comparison.
qzVariant valueAt(const Map& map, const char* path) {
  return map.getValuePath(path, qzVariant(), '/');
}

// Only the exact spelling [General] means the top level; [general] is a section like others. A
// semicolon starts a comment but '#' does not, and a '/' in a section or key name acts as a path
// separator when read back.
TEST(IniFile, ReadsSectionsKeysAndTypedValues) {
  const Map map = loadText("top=1\n"
                           "; a comment\n"
                           "# not a comment=yes\n"
                           "   \n"
                           "[General]\n"
                           "a = 1 \r\n"
                           "[general]\n"
                           "a=2\n"
                           "[A/B]\n"
                           "c=3\n"
                           "[S]\n"
                           "p/q=4\n"
                           "[]\n"
                           "e=5\n");
  EXPECT_EQ(valueAt(map, "top"), qzVariant(1));
  // The spaces around the key and value and the carriage return are trimmed away.
  EXPECT_EQ(valueAt(map, "a"), qzVariant(1));
  EXPECT_EQ(valueAt(map, "general/a"), qzVariant(2));
  EXPECT_EQ(valueAt(map, "# not a comment"), qzVariant(std::string("yes")));
  EXPECT_EQ(valueAt(map, "A/B/c"), qzVariant(3));
  EXPECT_EQ(valueAt(map, "S/p/q"), qzVariant(4));
  // "[]" opens a section with an empty name, so the path begins with the separator.
  EXPECT_EQ(valueAt(map, "/e"), qzVariant(5));
}

TEST(IniFile, ValueTyping) {
  struct Case {
    const char* line;
    qzVariant expected;
  };
  // Integers follow C notation: 010 is octal 8 and 0x1F is 31, while 08 is no octal number and is
  // read as the real 8.0. In the escape cases the C++ literal halves the backslashes first:
  // "C:\\temp" puts one backslash before the t in the file, which reads as a tab, and "\\\\t" puts
  // two, which read as a backslash and a plain t.
  const Case cases[] = {
      {"v=010", qzVariant(8)},
      {"v=0x1F", qzVariant(31)},
      {"v=08", qzVariant(8.0)},
      {"v=1e3", qzVariant(1000.0)},
      {"v=-5", qzVariant(-5)},
      {"v=2.5", qzVariant(2.5)},
      {"v=TRUE", qzVariant(true)},
      {"v=False", qzVariant(false)},
      {"v=-", qzVariant(std::string("-"))},
      {"v=", qzVariant(std::string())},
      {"v=\" hello \"", qzVariant(std::string(" hello "))},
      {"v= hello ", qzVariant(std::string("hello"))},
      // Quotes mark text, whatever it looks like.
      {"v=\"42\"", qzVariant(std::string("42"))},
      {"v=\"true\"", qzVariant(std::string("true"))},
      {"v=\"\"", qzVariant(std::string())},
      {"v=\"", qzVariant(std::string("\""))},
      {"v=a=b", qzVariant(std::string("a=b"))},
      // Escapes are read in one pass from the left.
      {"v=C:\\\\temp", qzVariant(std::string("C:\\temp"))},
      {"v=C:\\temp", qzVariant(std::string("C:\temp"))},
      {"v=\\\\t", qzVariant(std::string("\\t"))},
      {"v=\\\\\\t", qzVariant(std::string("\\\t"))},
      {"v=\\q\\", qzVariant(std::string("\\q\\"))},
      {"v=\"say \\\"hi\\\"\"", qzVariant(std::string("say \"hi\""))},
      {"v=a\\r\\nb", qzVariant(std::string("a\r\nb"))},
  };
  for (const Case& c : cases) {
    const Map map = loadText(std::string(c.line) + "\n");
    EXPECT_EQ(valueAt(map, "v"), c.expected) << c.line;
    // The type is compared too, so that 08 has to be a real number and not merely equal to 8.
    EXPECT_EQ(valueAt(map, "v").getType(), c.expected.getType()) << c.line;
  }
}

TEST(IniFile, BadLinesAreSkippedWithWarnings) {
  qztest::LogCapture log;
  bool ok = false;
  const Map map = loadText("[S]\n"
                           "k=first\n"
                           "no equals sign\n"
                           "=value\n"
                           "k=second\n",
                           &ok);
  const std::string lines = warnings(log);
  EXPECT_TRUE(ok);
  EXPECT_EQ(valueAt(map, "S/k"), qzVariant(std::string("first")));
  EXPECT_NE(lines.find("Invalid line (2) no equals sign in Ini file"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Invalid key at line (3) =value in Ini file"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Duplicated key at line (4) k=second in Ini file"), std::string::npos)
      << lines;
}

TEST(IniFile, FirstValueWinsOverWhatTheMapHeldAndOverLaterSections) {
  qztest::ScopedTempDir dir;
  qztest::writeFile(dir.file("a.ini"), "a=1\nkept=2\n[a]\nb=3\n");
  Map map;
  map["kept"] = qzVariant(std::string("mine"));
  qztest::LogCapture log;
  ASSERT_TRUE(qz::LoadIniFile(dir.file("a.ini"), map));
  const std::string lines = warnings(log);
  EXPECT_EQ(valueAt(map, "kept"), qzVariant(std::string("mine")));
  EXPECT_EQ(valueAt(map, "a"), qzVariant(1)) << "a later section does not replace the value";
  EXPECT_NE(lines.find("Duplicated key at line (1) kept=2 in Ini file"), std::string::npos);
  EXPECT_NE(lines.find("Duplicated key at line (3) b=3 in Ini file"), std::string::npos);
}

TEST(IniFile, UnreadableFileIsFalse) {
  qztest::ScopedTempDir dir;
  Map map;
  EXPECT_FALSE(qz::LoadIniFile(dir.file("missing.ini"), map));
  // A folder opens as a stream here but is no settings file.
  EXPECT_FALSE(qz::LoadIniFile(dir.path(), map));
  // Neither failed load may leave anything in the map.
  EXPECT_TRUE(map.empty());
}

// [General] comes first and the other sections follow by name. Text is quoted where it would
// otherwise be read differently, such as "123", or where it holds a quote or a semicolon; the path
// needs only its backslash and tab escaped.
TEST(IniFile, WritesTheExpectedBytes) {
  Map map;
  map["name"] = "x \"y\"";
  map["count"] = qzVariant(3);
  // Reals are written with six significant digits, here 3.14159, and 2.0 below becomes a plain 2.
  map["ratio"] = qzVariant(3.14159265);
  map["whole"] = qzVariant(2.0);
  map["on"] = qzVariant(true);
  map["digits"] = "123";
  map["path"] = "C:\\temp\tx";
  // A nested map called General shares the file's [General] section with the top-level keys and is
  // written ahead of them.
  map.editValuePath("General/inner", qzVariant(7), '/');
  // An INI file has one level of sections, so deeper levels are joined into the key, here
  // "deep/key" in [Zed].
  map.editValuePath("Zed/deep/key", qzVariant(std::string("v")), '/');
  map.editValuePath("Alpha/k", qzVariant(std::string("a;b")), '/');
  qztest::ScopedTempDir dir;
  ASSERT_TRUE(qz::SaveIniFile(dir.file("out.ini"), map, false));
  EXPECT_EQ(qztest::readFile(dir.file("out.ini")), "[General]\n"
                                                   "inner=7\n"
                                                   "count=3\n"
                                                   "digits=\"123\"\n"
                                                   "name=\"x \\\"y\\\"\"\n"
                                                   "on=true\n"
                                                   "path=C:\\\\temp\\tx\n"
                                                   "ratio=3.14159\n"
                                                   "whole=2\n"
                                                   "\n"
                                                   "[Alpha]\n"
                                                   "k=\"a;b\"\n"
                                                   "\n"
                                                   "[Zed]\n"
                                                   "deep/key=v\n");
}

TEST(IniFile, AwkwardValuesRoundTrip) {
  const Map table = qztest::awkwardIniTable();
  qztest::ScopedTempDir dir;
  ASSERT_TRUE(qz::SaveIniFile(dir.file("round.ini"), table, false));
  Map back;
  ASSERT_TRUE(qz::LoadIniFile(dir.file("round.ini"), back));
  // Compares the whole maps, so a lost key, an extra one or a changed value fails; the message
  // shows the file text beside the map that was read.
  EXPECT_TRUE(back == table) << "wrote:\n"
                             << qztest::readFile(dir.file("round.ini"))
                             << "\nread: " << back.toString();
}

// One entry that cannot be written fails the whole save. The first case also holds a valid key a,
// which must not reach the file either.
TEST(IniFile, UnwritableValuesAndKeysLeaveTheFileAsItWas) {
  struct Case {
    const char* name;
    Map map;
    const char* warning;
  };
  std::vector<Case> cases(5);
  cases[0].name = "list";
  cases[0].map["a"] = qzVariant(1);
  cases[0].map["b"] = qzVariant(qz::qzVariant::qzVariantListImpl());
  // The number in brackets is the variant's type value, and the key is given without its section,
  // as with v in the next case.
  cases[0].warning = "saveVariantToIni unsupported variant type (11) for key b";
  cases[1].name = "vector in a section";
  const double xy[2] = {1, 2};
  cases[1].map.editValuePath("S/v", qzVariant(xy, 2), '/');
  cases[1].warning = "saveVariantToIni unsupported variant type (5) for key v";
  cases[2].name = "key with '='";
  // Loading splits a line at the first '=', so "a=b=1" would come back as key a with the text
  // "b=1".
  cases[2].map["a=b"] = qzVariant(1);
  cases[2].warning = "saveVariantToIni invalid key (a=b)";
  cases[3].name = "key with a line break";
  cases[3].map.editValuePath("S/x\ny", qzVariant(1), '/');
  cases[3].warning = "saveVariantToIni invalid key (x\ny)";
  cases[4].name = "empty key";
  cases[4].map[""] = qzVariant(1);
  cases[4].warning = "saveVariantToIni invalid key ()";

  qztest::ScopedTempDir dir;
  const std::string path = dir.file("keep.ini");
  for (const Case& c : cases) {
    // The cases share one path, so the old text is put back before each save.
    qztest::writeFile(path, "[General]\nold=1\n");
    qztest::LogCapture log;
    EXPECT_FALSE(qz::SaveIniFile(path, c.map, false)) << c.name;
    EXPECT_NE(warnings(log).find(c.warning), std::string::npos) << c.name;
    EXPECT_EQ(qztest::readFile(path), "[General]\nold=1\n") << c.name;
  }
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u) << "no temporary file left behind";
}

// Where both have a key the map wins, as with z and S/x; keep and S/y come from the file, and
// section T is added.
TEST(IniFile, MergeKeepsKeysOnlyInTheFile) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("merge.ini");
  qztest::writeFile(path, "[General]\nz=old\nkeep=1\n[S]\nx=old\ny=2\n");
  Map update;
  update["z"] = "new";
  update.editValuePath("S/x", qzVariant(std::string("new")), '/');
  update.editValuePath("T/t", qzVariant(true), '/');
  ASSERT_TRUE(qz::SaveIniFile(path, update, true));
  // Keys are written in sorted order, so keep moves ahead of z although the file had them the
  // other way round.
  EXPECT_EQ(qztest::readFile(path), "[General]\nkeep=1\nz=new\n\n[S]\nx=new\ny=2\n\n[T]\nt=true\n");
  // Without merge the file holds the map alone; merging into no file writes it.
  ASSERT_TRUE(qz::SaveIniFile(path, update, false));
  EXPECT_EQ(qztest::readFile(path), "[General]\nz=new\n\n[S]\nx=new\n\n[T]\nt=true\n");
  // A missing file counts as nothing to merge with, unlike one that exists but cannot be read.
  ASSERT_TRUE(qz::SaveIniFile(dir.file("fresh.ini"), update, true));
  EXPECT_EQ(qztest::readFile(dir.file("fresh.ini")), qztest::readFile(path));
}

// Returns whether the merge failed as it should; run as a user that file
// modes apply to.
bool mergeWithUnreadableFileFails(const std::string& path) {
  Map update;
  update["b"] = qzVariant(2);
  qztest::LogCapture log;
  // Asks for the false answer and for exactly one load message, so that a save failing for some
  // other reason does not pass.
  const bool saved = qz::SaveIniFile(path, update, true);
  return !saved && log.count("Fail to load " + path) == 1;
}

// If the failed read were taken for an empty file, the save would write the map alone and the key
// a would be lost.
TEST(IniFile, MergeWithAnUnreadableFileFails) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("locked.ini");
  qztest::writeFile(path, "a=1\n");
  ::chmod(path.c_str(), 0);
  if (::geteuid() != 0) {
    EXPECT_TRUE(mergeWithUnreadableFileFails(path));
  } else {
    // Root reads files whatever their mode: check as an ordinary user, in a
    // child process. The folder is writable for that user, so only the
    // failed read can stop the save.
    ::chmod(dir.path().c_str(), 0777);
    // The child gives up root for good while the test process keeps it. The group is changed
    // first, because after setuid the process may no longer change it. The result travels in the
    // exit code, where 1 stands for a failed switch of user as well as for a failed check.
    EXPECT_EXIT(
        {
          const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
          std::_Exit(dropped && mergeWithUnreadableFileFails(path) ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  ::chmod(path.c_str(), 0600);
  // Readable again only because the mode was restored just before.
  EXPECT_EQ(qztest::readFile(path), "a=1\n");
}

// The closed folder takes no new file, so the save cannot rename one over the old file and has to
// write into it, which mode 0666 allows.
TEST(IniFile, AWritableFileInAClosedFolderIsRewrittenInPlace) {
  qztest::ScopedTempDir dir;
  const std::string folder = dir.file("closed");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/shared.ini";
  qztest::writeFile(path, "a=1\n");
  ::chmod(path.c_str(), 0666);
  qztest::ExpectInClosedFolder(dir, folder, [&path] {
    Map map;
    map["a"] = qzVariant(2);
    return qz::SaveIniFile(path, map, true) && qztest::readFile(path) == "[General]\na=2\n";
  });
  EXPECT_EQ(qztest::readFile(path), "[General]\na=2\n");
}

// In place, nothing may be overwritten before the room for the whole new
// text is taken: a disk without room for it fails the save with the old
// text whole.
TEST(IniFile, AnInPlaceRewriteThatRunsOutOfRoomKeepsTheOldText) {
  qztest::ScopedTempDir dir;
  const std::string folder = dir.file("closed");
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "/shared.ini";
  // 4015 bytes in all, which fit the limit of 8192 set below; the new text takes 20016 and does
  // not.
  const std::string old = "[General]\nold=" + std::string(4000, 'o') + "\n";
  qztest::writeFile(path, old);
  ::chmod(path.c_str(), 0666);
  qztest::ExpectInClosedFolder(dir, folder, [&path] {
    Map map;
    map["long"] = qzVariant(std::string(20000, 'n'));
    // Set inside the callback, so the limit covers the save and not the reading of the file
    // afterwards.
    qztest::ScopedFileSizeLimit room(8192);
    return !qz::SaveIniFile(path, map, false);
  });
  // EXPECT_TRUE keeps the long texts out of the failure message.
  EXPECT_TRUE(qztest::readFile(path) == old) << "the old text was overwritten";
}

// The new text is written beside the file under a name made from the
// file's: a name as long as a file name may be still saves.
TEST(IniFile, ANameAsLongAsAFileNameMaySaveAndReplace) {
  qztest::ScopedTempDir dir;
  // 251 + 4 = 255 characters, the usual limit on Linux for one name, so the temporary name cannot
  // be the full name with something added.
  const std::string path = dir.file(std::string(251, 'n') + ".ini");
  Map map;
  map["a"] = qzVariant(1);
  ASSERT_TRUE(qz::SaveIniFile(path, map, false));
  map["a"] = qzVariant(2);
  // The first save creates the file and this one replaces it, so both ways meet the long name.
  ASSERT_TRUE(qz::SaveIniFile(path, map, false));
  EXPECT_EQ(qztest::readFile(path), "[General]\na=2\n");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u);
}

TEST(IniFile, ReplacingKeepsTheOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("owned.ini");
  qztest::writeFile(path, "a=1\n");
  // The file now belongs to a user other than root, who runs the save.
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  Map map;
  map["a"] = qzVariant(2);
  ASSERT_TRUE(qz::SaveIniFile(path, map, true));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // A file newly created by root would belong to root, so a replacement has to be given the old
  // owner and group.
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
}

// A save through a link must reach the file behind it: renaming over the link itself would turn it
// into a plain file and leave real.ini with the old text.
TEST(IniFile, ReplacingKeepsTheModeAndTheLink) {
  qztest::ScopedTempDir dir;
  const std::string real = dir.file("real.ini");
  const std::string link = dir.file("link.ini");
  qztest::writeFile(real, "a=1\n");
  ::chmod(real.c_str(), 0640);
  ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
  Map map;
  map["a"] = qzVariant(2);
  ASSERT_TRUE(qz::SaveIniFile(link, map, true));
  struct stat info {};
  // lstat looks at the link itself; stat, used for real.ini below, would follow it.
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_EQ(::stat(real.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(qztest::readFile(real), "[General]\na=2\n");
}

// The folder would take a new file, so only the file's own permission can
// keep the save from renaming a new file over it.
TEST(IniFile, AFileTheWriterMayNotWriteIsNotReplaced) {
  const bool root = ::geteuid() == 0;
  // In the first case the writer owns the file but its mode lacks the write bit; in the second the
  // write bit is there for the owner alone, who is root.
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner; // root only: the owner given to the file; the writer is 65534
  } cases[] = {
      {"read-only", 0444, 65534},
      {"another user's", 0644, 0},
  };
  for (const auto& c : cases) {
    // An ordinary user runs just the read-only case, on a file it created itself, so the owner
    // 65534 is never applied there.
    if (!root && c.owner != 65534) continue; // only root can give a file away
    qztest::ScopedTempDir dir;
    ::chmod(dir.path().c_str(), 0777);
    const std::string path = dir.file("settings.ini");
    qztest::writeFile(path, "a=1\n");
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    // True when the save fails. Both branches use it, an ordinary user directly and root from
    // within the child.
    const auto refused = [&path] {
      Map map;
      map["a"] = qzVariant(2);
      return !qz::SaveIniFile(path, map, false);
    };
    if (!root) {
      EXPECT_TRUE(refused()) << c.name;
    } else {
      // Root may write any file: save as the other user, in a child.
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
      EXPECT_EXIT(
          {
            const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
            std::_Exit(dropped && refused() ? 0 : 1);
          },
          testing::ExitedWithCode(0), "")
          << c.name;
    }
    EXPECT_EQ(qztest::readFile(path), "a=1\n") << c.name;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask 07777 takes in the set-user, set-group and sticky bits as well as the permissions,
    // so a change to one of them is noticed too.
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
      ++entries;
    EXPECT_EQ(entries, 1u) << c.name << ": no new file is left beside it";
  }
}

// In a sticky folder (such as /tmp) only a file's owner may rename over it;
// another user's file that the writer may write is still saved, in place.
TEST(IniFile, AWritableFileOfAnotherUserInAStickyFolderIsSaved) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another user";
  qztest::ScopedTempDir dir;
  // Everyone may create files here, but the sticky bit lets only the owner of a file, the owner of
  // the folder or root rename over it. The child is none of these for shared.ini.
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const std::string path = dir.file("shared.ini");
  qztest::writeFile(path, "a=1\n");
  // Write permission for all is what entitles the child to save into root's file.
  ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
  EXPECT_EXIT(
      {
        Map map;
        map["a"] = qzVariant(2);
        const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
        std::_Exit(dropped && qz::SaveIniFile(path, map, false) ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  EXPECT_EQ(qztest::readFile(path), "[General]\na=2\n");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // Still owned by root, which shows that the old file was rewritten; a new file made by the child
  // would belong to 65534.
  EXPECT_EQ(info.st_uid, 0u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++entries;
  EXPECT_EQ(entries, 1u) << "no new file is left beside it";
}

TEST(IniFile, UnwritablePlaceIsFalseWithoutTouchingAnything) {
  qztest::ScopedTempDir dir;
  Map map;
  map["a"] = qzVariant(1);
  // The folders no/such do not exist, and a save below them answers false.
  EXPECT_FALSE(qz::SaveIniFile(dir.file("no/such/folder.ini"), map, false));
}

} // namespace
