// Whole text files through the I/O manager's text manager, which tries this
// library's driver before the scene graph's fall-back.

#include "qzQtTextFileDriver.h"

#include <QzLogCapture.h>
#include <QzTestSupport.h>

#include <qzSceneGraph/qzIoManager.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Checks which text the library's driver hands back for given file bytes, and how it refuses
// folders, missing files and writes. Most tests go through the shared text manager, so driver
// order and the manager's own warning take part. Each test writes into its own temporary folder,
// and several reads start from a non-empty string to show that the old content is replaced or
// cleared.
bool readText(std::string& text, const std::string& path) {
  return qz::qzIoManager::get().getTextFileManager().readTextFile(text, path);
}

TEST(TextFileDriver, LinesAsTheShaderManagerExpectsThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string expected;
  };
  // Lines end in a bare line feed and empty ones vanish: "a\r\n\r\nb\r\n" splits into "a", "" and
  // "b" and comes back as "a\nb\n". The case with a NUL passes its length of 4, since a string
  // made from the bare literal would stop after "a".
  const Case cases[] = {
      {"empty line dropped", "a\n\nb\n", "a\nb\n"},
      {"empty file", "", ""},
      {"final line end added", "x", "x\n"},
      {"CR LF line ends", "a\r\n\r\nb\r\n", "a\nb\n"},
      {"blank lines are not empty", "  \n\t", "  \n\t\n"},
      {"UTF-8 kept", "\xC3\xA9t\xC3\xA9\n", "\xC3\xA9t\xC3\xA9\n"},
      {"NUL bytes kept", std::string("a\0b\n", 4), std::string("a\0b\n", 4)},
      // The fall-back driver fails on rows of 2047 bytes and more.
      {"long row", std::string(100000, 'r'), std::string(100000, 'r') + "\n"},
  };
  qztest::ScopedTempDir dir;
  for (const Case& c : cases) {
    const std::string path = dir.file("t.glsl");
    qztest::writeFile(path, c.bytes);
    std::string text = "stale";
    EXPECT_TRUE(readText(text, path)) << c.name;
    EXPECT_EQ(text, c.expected) << c.name;
  }
}

TEST(TextFileDriver, PathsWithBackslashesAndUtf8Names) {
  qztest::ScopedTempDir dir;
  std::filesystem::create_directories(dir.file("sub"));
  qztest::writeFile(dir.file("sub/\xC3\xA9.txt"), "line");
  std::string backslashed = dir.file("sub/\xC3\xA9.txt");
  // Every separator is turned round, those of the temporary folder too. On POSIX a backslash is an
  // ordinary name character, so the read succeeds only if the path is converted on the way.
  for (char& c : backslashed)
    if (c == '/') c = '\\';
  std::string text;
  ASSERT_TRUE(readText(text, backslashed));
  EXPECT_EQ(text, "line\n");
}

TEST(TextFileDriver, UnreadableFilesGiveTheManagersWarning) {
  qztest::ScopedTempDir dir;
  const std::string path = dir.file("missing.txt");
  qztest::LogCapture log;
  std::string text = "stale";
  EXPECT_FALSE(readText(text, path));
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(log.has(qz::WARNING, "", "File cannot be opened : " + path));
}

TEST(TextFileDriver, AFolderIsNoText) {
  qztest::ScopedTempDir dir;
  std::string text = "stale";
  // Calling the driver directly keeps the fall-back driver out of the result.
  EXPECT_FALSE(qz::qzQtTextFileDriver().readTextFile(text, dir.path()));
  EXPECT_TRUE(text.empty());
}

TEST(TextFileDriver, NeverWrites) {
  qztest::ScopedTempDir dir;
  // False from the manager means that no registered driver took the save; the next check shows
  // that not even an empty file was left behind.
  EXPECT_FALSE(qz::qzIoManager::get().getTextFileManager().saveTextFile("x", dir.file("out.txt")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.txt")));
}

} // namespace
