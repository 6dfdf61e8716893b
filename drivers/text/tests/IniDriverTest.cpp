// INI files through the I/O manager's INI manager.

#include <QzTestSupport.h>

#include <qzSceneGraph/qzIoManager.h>

#include <gtest/gtest.h>

#include <QSettings>
#include <QString>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using tSections = qz::qzCoreIniDriver::tSections;

bool readIni(tSections& sections, const std::string& path) {
  return qz::qzIoManager::get().getIniFileManager().readIniFile(sections, path);
}

bool saveIni(const tSections& sections, const std::string& path) {
  return qz::qzIoManager::get().getIniFileManager().saveIniFile(sections, path);
}

TEST(IniDriver, ExtensionsReachTheDriverLowerCased) {
  qztest::ScopedTempDir dir;
  const tSections content{{"g", {{"k", "v"}}}};
  for (const char* name : {"a.ini", "b.fx", "C.INI", "d.Fx"}) {
    ASSERT_TRUE(saveIni(content, dir.file(name))) << name;
    tSections back;
    ASSERT_TRUE(readIni(back, dir.file(name))) << name;
    EXPECT_EQ(back, content) << name;
  }
  tSections none;
  EXPECT_FALSE(saveIni(content, dir.file("e.txt")));
  EXPECT_FALSE(readIni(none, dir.file("e.txt")));
}

TEST(IniDriver, WhatQtReadsBecomesTheMap) {
  struct Case {
    const char* name;
    std::string file;
    tSections expected;
  };
  const Case cases[] = {
      {"keys before the first group", "a=1\nb=2\n", {}},
      {"groups and keys",
       "[g]\nk=v\nn=2\n[h]\nx=\n",
       {{"g", {{"k", "v"}, {"n", "2"}}}, {"h", {{"x", ""}}}}},
      {"nested groups are not read", "[g]\nk=v\nsub/deep=1\n", {{"g", {{"k", "v"}}}}},
      // Qt reads a value with an unquoted comma as a list of trimmed items:
      // the value is the text as written.
      {"list values keep their text",
       "[g]\nl=a, b,c\nm = a , b,,c  \nn=a,b\n",
       {{"g", {{"l", "a, b,c"}, {"m", "a , b,,c"}, {"n", "a,b"}}}}},
      {"list values under escaped names", "[gr%FC]\nk%U20AC=x,y\n", {{"gr\xC3\xBC", {{"k\xE2\x82\xAC", "x,y"}}}}},
      // Where the text holds quotes or escapes, its items joined.
      {"a list value with quotes", "[g]\nl=\"a\" , b\n", {{"g", {{"l", "a, b"}}}}},
      {"quoted and escaped values",
       "[g]\nq=\"a, b\"\ne=tab\\there\n",
       {{"g", {{"q", "a, b"}, {"e", "tab\there"}}}}},
      // Values are UTF-8 text; Qt writes names outside ASCII in its own escapes.
      {"UTF-8 text",
       "[gr%FC%DF]\nk%U20AC=\xE2\x82\xAC\n",
       {{"gr\xC3\xBC\xC3\x9F", {{"k\xE2\x82\xAC", "\xE2\x82\xAC"}}}}},
      {"empty file", "", {}},
  };
  qztest::ScopedTempDir dir;
  int index = 0;
  for (const Case& c : cases) {
    // A file of its own each: Qt trusts its cache of a file whose size and
    // time (to the tick) did not change.
    const std::string path = dir.file("in" + std::to_string(index++) + ".ini");
    qztest::writeFile(path, c.file);
    tSections read;
    EXPECT_TRUE(readIni(read, path)) << c.name;
    EXPECT_EQ(read, c.expected) << c.name;
  }
}

TEST(IniDriver, MissingFileReadsAsEmptyAndKeepsWhatWasThere) {
  qztest::ScopedTempDir dir;
  tSections sections{{"old", {{"k", "v"}}}};
  EXPECT_TRUE(readIni(sections, dir.file("missing.ini")));
  EXPECT_EQ(sections, (tSections{{"old", {{"k", "v"}}}}));
}

TEST(IniDriver, SecondReadReportsEveryGroupAsDuplicateAndKeepsTheFirstValues) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("twice.ini");
  qztest::writeFile(path, "[a]\nk=1\n[b]\nk=2\n");
  tSections sections;
  ASSERT_TRUE(readIni(sections, path));
  qztest::writeFile(path, "[a]\nk=changed\n[b]\nk=changed\n[c]\nk=3\n");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(readIni(sections, path));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Error when reading ini file (duplicate found) " + path + "[a]\n" +
                "Error when reading ini file (duplicate found) " + path + "[b]\n");
  EXPECT_EQ(sections, (tSections{{"a", {{"k", "1"}}}, {"b", {{"k", "2"}}}, {"c", {{"k", "3"}}}}));
}

TEST(IniDriver, SaveReplacesTheWholeFileAndQtReadsIt) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("s.ini");
  qztest::writeFile(path, "[old]\nstale=1\n");
  const tSections content{
      {"g\xC3\xA9", {{"path", "C:\\dir\\f\xC3\xA9.txt"}, {"list", "a, b"}, {"empty", ""}}},
      {"h", {{"k", "v"}}}};
  ASSERT_TRUE(saveIni(content, path));
  // Values are UTF-8 text in the file, not Qt's escapes.
  EXPECT_NE(qztest::readFile(path).find("f\xC3\xA9.txt"), std::string::npos);
  tSections back;
  ASSERT_TRUE(readIni(back, path));
  EXPECT_EQ(back, content);
  // Qt's own reader sees the same values.
  QSettings qt(QString::fromStdString(path), QSettings::IniFormat);
  qt.setIniCodec("UTF-8");
  EXPECT_EQ(qt.value(QString::fromUtf8("g\xC3\xA9/path")).toString().toStdString(),
            "C:\\dir\\f\xC3\xA9.txt");
  EXPECT_FALSE(qt.contains("old/stale"));
}

TEST(IniDriver, EmptyMapLeavesAnEmptyFile) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("e.ini");
  qztest::writeFile(path, "[old]\nstale=1\n");
  ASSERT_TRUE(saveIni({}, path));
  EXPECT_EQ(qztest::readFile(path), "");
  EXPECT_TRUE(saveIni({}, dir.file("never.ini")));
}

// A write that cannot finish must keep the old file and say so. As root
// folder permissions do not stop anything, so the file-size limit makes the
// write fail; a read-only folder is tried too where permissions count.
TEST(IniDriver, FailedSaveKeepsTheOldFileAndAnswersFalse) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("keep.ini");
  const std::string old = "[old]\nk=v\n";
  qztest::writeFile(path, old);
  const tSections big{{"g", {{"k", std::string(1 << 16, 'x')}}}};

  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool saved = saveIni(big, path);
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_FALSE(saved);
  EXPECT_EQ(qztest::readFile(path), old);

  if (geteuid() != 0) {
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                 std::filesystem::perms::owner_exec);
    EXPECT_FALSE(saveIni(big, path));
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all);
    EXPECT_EQ(qztest::readFile(path), old);
  }
}

// A device cannot be replaced by a new file: it is written in place, and a
// device that refuses the bytes fails the save (a copy of /dev/full here).
TEST(IniDriver, SaveToAFullDeviceAnswersFalseAndKeepsTheDevice) {
  if (geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("full.ini");
  ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  EXPECT_FALSE(saveIni({{"g", {{"k", "v"}}}}, path));
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_TRUE(S_ISCHR(status.st_mode));
}

// Qt keeps the files it has read in a cache that it trusts while their size
// and time stay the same; saves of one size in quick succession must still
// read back as saved. On a memory file system (syncs cost nothing), the
// drafts included, several saves fall within one tick of the file clock.
TEST(IniDriver, QuickSavesOfOneSizeReadBackAsSaved) {
  std::string pattern =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm/qztest.XXXXXX" : "/tmp/qztest.XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string path = pattern + "/quick.ini";
  const char* tmpdir = std::getenv("TMPDIR");
  struct Restore {
    std::string folder;
    std::string tmpdir;
    bool hadTmpdir;
    ~Restore() {
      if (hadTmpdir)
        setenv("TMPDIR", tmpdir.c_str(), 1);
      else
        unsetenv("TMPDIR");
      std::filesystem::remove_all(folder);
    }
  } restore{pattern, tmpdir ? tmpdir : "", tmpdir != nullptr};
  setenv("TMPDIR", pattern.c_str(), 1);
  for (int round = 0; round < 20; ++round) {
    const tSections content{{"g", {{"k", std::to_string(round % 10)}}}};
    ASSERT_TRUE(saveIni(content, path));
    tSections back;
    ASSERT_TRUE(readIni(back, path));
    ASSERT_EQ(back, content) << "round " << round;
  }
  // Qt's copy is of the file as last read, not of the one just replaced:
  // a save of another size in between must not let the next save of the
  // read size pass for it.
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(saveIni({{"g", {{"k", "1"}}}}, path));
    tSections first;
    ASSERT_TRUE(readIni(first, path));
    ASSERT_TRUE(saveIni({{"g", {{"k", "22"}}}}, path));
    ASSERT_TRUE(saveIni({{"g", {{"k", "3"}}}}, path));
    tSections back;
    ASSERT_TRUE(readIni(back, path));
    ASSERT_EQ(back, (tSections{{"g", {{"k", "3"}}}})) << "round " << round;
  }
}

// A save replaces the file's content, not who it belongs to: a settings file
// of another account (saved by root, say), its mode and a link to it stay.
TEST(IniDriver, SaveKeepsOwnerModeAndLinks) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("owned.ini");
  qztest::writeFile(path, "[g]\nk=old\n");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(path.c_str(), 4242, 4343), 0);
  }
  const std::string link = dir.file("link.ini");
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  ASSERT_TRUE(saveIni({{"g", {{"k", "new"}}}}, link));
  struct stat status {};
  ASSERT_EQ(lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(status.st_uid, 4242u);
    EXPECT_EQ(status.st_gid, 4343u);
  }
  tSections back;
  ASSERT_TRUE(readIni(back, path));
  EXPECT_EQ(back, (tSections{{"g", {{"k", "new"}}}}));
}

TEST(IniDriver, ManyGroupsRoundTrip) {
  qztest::ScopedTempDir dir;
  tSections wide;
  for (int g = 0; g < 20000; ++g) wide["group" + std::to_string(g)]["k"] = std::to_string(g);
  ASSERT_TRUE(saveIni(wide, dir.file("wide.ini")));
  tSections back;
  ASSERT_TRUE(readIni(back, dir.file("wide.ini")));
  EXPECT_EQ(back, wide);
}

} // namespace
