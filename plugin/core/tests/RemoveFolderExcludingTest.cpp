/*
 * Exercises folder clean-up and label text cutting of kv::KevranePlugin on real files and a real
 * QLabel. Each clean-up test builds a tree under its own QTemporaryDir, calls
 * RemoveFolderExcluding with a folder and a kept path, and then looks at the disk for what stayed
 * and what went. The tests that change the working folder or HOME, which belong to the whole
 * process, put them back before they end.
 */
#include <LumerisPlugin/KevranePlugin.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Opens the static clean-up for the test.
struct Cleaner : kv::KevranePlugin {
  using kv::KevranePlugin::RemoveFolderExcluding;
};

// Creates the missing parent folders first, since opening a file for writing does not make them. A
// relative path is taken from the current working folder. ASSERT_TRUE needs a void function, and
// its failure ends this helper, not the calling test.
void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

// Both lists hold paths relative to the fixture root that are looked up after the call. They are
// samples of the tree, not a full listing.
struct CleanCase {
  const char* name;
  const char* folder; // relative to the fixture root
  const char* keep;
  std::vector<const char*> present;
  std::vector<const char*> gone;
};

// In the first row "old/a/b1" stays as an emptied folder while "old/a/b2" goes: the text
// "old/a/b1" is a leading part of the kept "old/a/b12", that of b2 is not. With the kept path
// equal to the folder, the folder stays and is emptied; with the kept path outside, the folder
// goes too.
TEST(LumerisPluginRemoveFolderExcluding, CleansAroundTheKeptFolder) {
  const CleanCase cases[] = {
      {"kept inside", "old", "old/a/b12",
       {"old/a/b12/keep.bin", "old/a/b12/sub/x", "old/a", "old/a/b1"},
       {"old/top.txt", "old/a/file", "old/a/b1/inner", "old/a/b1/deep/y", "old/c", "old/a/b2"}},
      {"trailing backslash", "old\\", "old/a/b12\\", {"old/a/b12/keep.bin"}, {"old/top.txt", "old/c"}},
      {"kept equal", "old", "old", {"old"}, {"old/top.txt", "old/a", "old/c"}},
      {"kept outside", "old", "elsewhere", {}, {"old"}},
  };
  for (const CleanCase& c : cases) {
    // A new tree for each row, because the call deletes from it.
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    for (const char* file : {"old/top.txt", "old/a/file", "old/a/b12/keep.bin", "old/a/b12/sub/x", "old/a/b1/inner",
                             "old/a/b1/deep/y", "old/a/b2/w", "old/c/z", "outside/o"})
      touch(root + QLatin1String(file));
    // A link inside the cleaned folder is removed, never followed.
    std::filesystem::create_directory_symlink((root + "outside").toStdString(), (root + "old/c/link").toStdString());
    // The folder and the kept path are passed as the row writes them, so a trailing backslash
    // reaches the function.
    Cleaner::RemoveFolderExcluding((root + QLatin1String(c.folder)).toStdString(),
                                   (root + QLatin1String(c.keep)).toStdString());
    for (const char* path : c.present) EXPECT_TRUE(QFileInfo::exists(root + path)) << c.name << ": " << path;
    for (const char* path : c.gone) EXPECT_FALSE(QFileInfo::exists(root + path)) << c.name << ": " << path;
    EXPECT_TRUE(QFileInfo::exists(root + "outside/o")) << c.name << ": the link's target stays";
  }
}

// HOME is pointed at users/ann inside the temporary folder, and the file "precious" stands for
// what the user would lose.
TEST(LumerisPluginRemoveFolderExcluding, RefusesTheTopOfTheDiskAndTheHome) {
  QTemporaryDir dir;
  const QByteArray oldHome = qgetenv("HOME");
  const QString home = dir.filePath(QStringLiteral("users/ann"));
  touch(home + QStringLiteral("/precious"));
  qputenv("HOME", home.toLocal8Bit());
  // Links to the home and to its parent (folders on the way are resolved),
  // and a working folder inside the home for the relative forms.
  std::filesystem::create_directory_symlink(home.toStdString(), dir.filePath("alias").toStdString());
  // "alias" names the home itself, "up" its parent, so "up/ann" reaches the home through a link in
  // the middle of the path.
  std::filesystem::create_directory_symlink(dir.filePath("users").toStdString(), dir.filePath("up").toStdString());
  // Also creates the folder "work", which must exist before it can become the working folder.
  touch(home + QStringLiteral("/work/x"));
  const QString oldCurrent = QDir::currentPath();
  // From here ".." and "../" name the home and "../.." names "users".
  QDir::setCurrent(home + QStringLiteral("/work"));
  // Different spellings of the disk's top, the home and the folders above the home. For the home
  // the kept path "elsewhere" lies outside, so without the refusal the whole folder would go, as
  // in the "kept outside" row of the test before.
  for (const QString& folder :
       {QString(), QStringLiteral("/"), QStringLiteral("//"), QStringLiteral("/./"), QStringLiteral("\\"), home,
        home + QLatin1Char('/'), home + QStringLiteral("/."), home + QStringLiteral("/work/.."),
        home + QStringLiteral("/../ann"), home + QStringLiteral("/.."), QString(home).replace(QLatin1String("/ann"), QLatin1String("//ann")),
        dir.filePath("users"), dir.path(), QString(home).replace(QLatin1Char('/'), QLatin1Char('\\')),
        dir.filePath("up/ann"), dir.filePath("up/ann/work/.."), QStringLiteral(".."), QStringLiteral("../.."), QStringLiteral("../")}) {
    Cleaner::RemoveFolderExcluding(folder.toStdString(), dir.filePath(QStringLiteral("elsewhere")).toStdString());
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/precious"))) << folder.toStdString();
  }
  QDir::setCurrent(oldCurrent);
  // A link in place of the folder goes itself; the home it named stays.
  for (const char* link : {"alias/", "up"}) {
    Cleaner::RemoveFolderExcluding(dir.filePath(link).toStdString(), dir.filePath("elsewhere").toStdString());
    EXPECT_FALSE(QFileInfo(dir.filePath(link)).isSymLink()) << link;
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/precious"))) << link;
  }
  qputenv("HOME", oldHome);
}

// A relative setting is the working folder's sub-folder; a link or a file in
// place of the folder goes itself, and nothing it points at is touched.
TEST(LumerisPluginRemoveFolderExcluding, TakesRelativeFormsAndNeverEntersALink) {
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  touch(root + "outside/o");
  touch(root + "work/old/f");
  touch(root + "plain");
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(root + "work");
  // "sub" does not exist, so the dots have to be worked out on the text: from root/work the path
  // comes to root/work/old.
  Cleaner::RemoveFolderExcluding("./sub/../old/", (root + "elsewhere").toStdString());
  QDir::setCurrent(oldCurrent);
  EXPECT_FALSE(QFileInfo::exists(root + "work/old"));
  EXPECT_TRUE(QFileInfo::exists(root + "work"));

  std::filesystem::create_directory_symlink((root + "outside").toStdString(), (root + "link").toStdString());
  // By its text the kept path lies below the link, so removing the link would cut off the way to
  // it.
  Cleaner::RemoveFolderExcluding((root + "link").toStdString(), (root + "link/kept").toStdString());
  EXPECT_TRUE(QFileInfo::exists(root + "outside/o")) << "a link with the kept folder inside is left alone";
  EXPECT_TRUE(QFileInfo(root + "link").isSymLink());
  // Same link, but the kept path is now elsewhere, so the link goes, even when written with a
  // trailing slash.
  Cleaner::RemoveFolderExcluding((root + "link/").toStdString(), (root + "elsewhere").toStdString());
  EXPECT_FALSE(QFileInfo(root + "link").isSymLink());
  EXPECT_TRUE(QFileInfo::exists(root + "outside/o")) << "the link's target stays";
  Cleaner::RemoveFolderExcluding((root + "plain").toStdString(), (root + "elsewhere").toStdString());
  EXPECT_FALSE(QFileInfo::exists(root + "plain"));
}

// Deep nesting is walked without recursion.
TEST(LumerisPluginRemoveFolderExcluding, RemovesADeepTree) {
  QTemporaryDir dir;
  std::string path = dir.filePath("old").toStdString();
  const std::string top = path;
  std::filesystem::create_directory(path);
  // Relative steps keep each path short of the system's limit.
  const std::string oldCurrent = std::filesystem::current_path().string();
  std::filesystem::current_path(path);
  // 600 levels of "d" add 1200 characters to the path of the innermost folder.
  for (int i = 0; i < 600; ++i) {
    std::filesystem::create_directory("d");
    std::filesystem::current_path("d");
  }
  touch(QStringLiteral("leaf"));
  // Step out before the clean-up, so that the process does not stand inside the tree being
  // removed.
  std::filesystem::current_path(oldCurrent);
  Cleaner::RemoveFolderExcluding(top, dir.filePath("elsewhere").toStdString());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(top)));
}

TEST(LumerisPluginElidedText, CutsTheTextToTheWidthAndShowsItWholeInTheToolTip) {
  QLabel label;
  label.setToolTip(QStringLiteral("old"));
  const QString text = QStringLiteral("A rather long name of a part in the build");
  // 20 pixels more than the text needs in the label's own font, so it must be shown uncut; the 60
  // used further down is too narrow for it.
  const int wide = QFontMetrics(label.font()).horizontalAdvance(text) + 20;
  kv::KevranePlugin::SetElidedText(&label, text, wide);
  EXPECT_EQ(label.text(), text);
  // The label started with the tool tip "old", so a text that fits has to clear what an earlier
  // one left.
  EXPECT_TRUE(label.toolTip().isEmpty()) << "a text that fits has no tool tip";
  kv::KevranePlugin::SetElidedText(&label, text, 60);
  EXPECT_NE(label.text(), text);
  // U+2026 is the one-character ellipsis, not three dots.
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label.toolTip(), text);
  // A null label must be accepted; the check is that the call returns.
  kv::KevranePlugin::SetElidedText(nullptr, text, 60);
}

} // namespace
