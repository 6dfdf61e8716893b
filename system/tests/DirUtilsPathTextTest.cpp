// Path-text operations: no file-system access, both separators accepted.

#include <qzSystem/qzDirUtils.h>

#include <gtest/gtest.h>

#include <string>

using qz::qzDirUtils;

namespace {

// Row for the functions that turn one text into one text. Tests with two inputs, two outputs or a
// bool result declare their own Case.
struct TextCase {
  const char* input;
  const char* expected;
};

TEST(DirUtilsPathText, JoinPath) {
  struct Case {
    const char* first;
    const char* second;
    const char* expected;
  };
  // At most one separator is dropped from each side of the seam and one is put between, so "a//"
  // and "//b" give "a/" + "/" + "/b" = "a///b". A backslash at the seam stays a backslash, and an
  // empty side adds no separator.
  const Case cases[] = {
      {"a", "b", "a/b"},      {"a/", "/b", "a/b"},
      {"a\\", "b", "a\\b"},   {"a", "\\b", "a\\b"},
      {"a\\", "\\b", "a\\b"}, {"", "b", "b"},
      {"a", "", "a"},         {"", "", ""},
      {"/", "/", "/"},        {"a/b", "c/d", "a/b/c/d"},
      {".", "..", "./.."},    {"a//", "//b", "a///b"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(qzDirUtils::JoinPath(c.first, c.second), c.expected)
        << "'" << c.first << "' + '" << c.second << "'";
}

TEST(DirUtilsPathText, ExtractFolder) {
  // Backslashes come back as slashes. The last separator is cut off too, so "/a" gives an empty
  // folder and not the root.
  const TextCase cases[] = {
      {"C:\\x\\y.txt", "C:/x"}, {"y.txt", ""},     {"a/b/", "a/b"}, {"/a", ""}, {"", ""}, {".", ""},
      {"../x", ".."},           {"a\\b/c", "a/b"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(qzDirUtils::ExtractFolder(c.input), c.expected) << "'" << c.input << "'";
}

TEST(DirUtilsPathText, ExtractFileBaseName) {
  // Only the last dot of the last path part counts: "archive.tar.gz" keeps "archive.tar", and ".."
  // is cut at its second dot, which leaves ".".
  const TextCase cases[] = {
      {"dir/archive.tar.gz", "archive.tar"},
      {"a.b/c", "c"},
      {"noext", "noext"},
      {".profile", ""},
      {"dir/.profile", ""},
      {"C:\\dir\\Model.WRL", "Model"},
      {"dir/", ""},
      {"", ""},
      {".", ""},
      {"..", "."},
      {"a/..", "."},
      {"name.", "name"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(qzDirUtils::ExtractFileBaseName(c.input), c.expected) << "'" << c.input << "'";
}

TEST(DirUtilsPathText, ExtractFileExtension) {
  // Lower-casing touches ASCII letters only, hence "Äb". A dot that opens the whole input starts
  // no extension, but one right after a separator does: ".profile" gives "" and "/.profile" gives
  // "profile".
  const TextCase cases[] = {
      {"Dir/Model.WRL", "wrl"},
      {"a.b/c", ""},
      {"x.tar.gz", "gz"},
      {"name.", ""},
      {".profile", ""},
      {"/.profile", "profile"},
      {"a\\b.C", "c"},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"dir.d/", ""},
      {"x.ÄB", "Äb"},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(qzDirUtils::ExtractFileExtension(c.input), c.expected) << "'" << c.input << "'";
}

TEST(DirUtilsPathText, SplitFolderFilename) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  };
  // Unlike ExtractFolder, the folder keeps its backslashes as given.
  const Case cases[] = {
      {"C:\\x\\y.txt", "C:\\x", "y.txt"},
      {"x/", "x", ""},
      {"y.txt", "", "y.txt"},
      {"/y", "", "y"},
      {"", "", ""},
      {"a/b\\c", "a/b", "c"},
      {"..", "", ".."},
      {"a/..", "a", ".."},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that an output left untouched shows up, as in rows that expect "".
    std::string folder = "stale";
    std::string file = "stale";
    qzDirUtils::SplitFolderFilename(c.path, folder, file);
    EXPECT_EQ(folder, c.folder) << "'" << c.path << "'";
    EXPECT_EQ(file, c.file) << "'" << c.path << "'";
  }
  // The input may be one of the outputs.
  std::string both = "a/b";
  std::string file;
  qzDirUtils::SplitFolderFilename(both, both, file);
  EXPECT_EQ(both, "a");
  EXPECT_EQ(file, "b");
}

TEST(DirUtilsPathText, GetParentPath) {
  // One trailing separator is ignored before the cut, so "a/b/" gives "a" where ExtractFolder
  // gives "a/b". Only one separator goes at the cut: "a//b" leaves "a/".
  const TextCase cases[] = {
      {"C:/a/b/c.txt", "C:/a/b"},
      {"C:\\a\\b", "C:/a"},
      {"a/b/", "a"},
      {"/a/b", "/a"},
      {"/a", ""},
      {"file", ""},
      {"", ""},
      {"/", ""},
      {"a//b", "a/"},
      {"./x", "."},
      {"../..", ".."},
  };
  for (const TextCase& c : cases)
    EXPECT_EQ(qzDirUtils::GetParentPathUtf8(c.input), c.expected) << "'" << c.input << "'";
}

TEST(DirUtilsPathText, GenerateValidFileName) {
  // Both separators are replaced as well, so the argument has to be a bare name, not a path. Each
  // bad character becomes one replacement: nine in, nine underscores out.
  const TextCase cases[] = {
      {"a:b?c", "a_b_c"},
      {"\"*/:<>?\\|", "_________"},
      {"plain name.txt", "plain name.txt"},
      {"", ""},
  };
  for (const TextCase& c : cases) {
    std::string name = c.input;
    qzDirUtils::GenerateValidFileName(name, '_');
    EXPECT_EQ(name, c.expected) << "'" << c.input << "'";
  }
}

TEST(DirUtilsPathText, IsPathRelative) {
  struct Case {
    const char* path;
    bool relative;
  };
  // Only a leading slash makes a path absolute here; a drive prefix such as "C:/x" still counts as
  // relative.
  const Case cases[] = {{"/x", false}, {"/", false}, {"x", true},   {"", true},
                        {".", true},   {"..", true}, {"./x", true}, {"C:/x", true}};
  for (const Case& c : cases)
    EXPECT_EQ(qzDirUtils::IsPathRelativeUtf8(c.path), c.relative) << "'" << c.path << "'";
}

} // namespace
