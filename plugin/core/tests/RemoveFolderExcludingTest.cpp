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

void touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

struct CleanCase {
  const char* name;
  const char* folder; // relative to the fixture root
  const char* keep;
  std::vector<const char*> present;
  std::vector<const char*> gone;
};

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
    QTemporaryDir dir;
    const QString root = dir.path() + QLatin1Char('/');
    for (const char* file : {"old/top.txt", "old/a/file", "old/a/b12/keep.bin", "old/a/b12/sub/x", "old/a/b1/inner",
                             "old/a/b1/deep/y", "old/a/b2/w", "old/c/z", "outside/o"})
      touch(root + QLatin1String(file));
    // A link inside the cleaned folder is removed, never followed.
    std::filesystem::create_directory_symlink((root + "outside").toStdString(), (root + "old/c/link").toStdString());
    Cleaner::RemoveFolderExcluding((root + QLatin1String(c.folder)).toStdString(),
                                   (root + QLatin1String(c.keep)).toStdString());
    for (const char* path : c.present) EXPECT_TRUE(QFileInfo::exists(root + path)) << c.name << ": " << path;
    for (const char* path : c.gone) EXPECT_FALSE(QFileInfo::exists(root + path)) << c.name << ": " << path;
    EXPECT_TRUE(QFileInfo::exists(root + "outside/o")) << c.name << ": the link's target stays";
  }
}

TEST(LumerisPluginRemoveFolderExcluding, RefusesTheTopOfTheDiskAndTheHome) {
  QTemporaryDir dir;
  const QByteArray oldHome = qgetenv("HOME");
  const QString home = dir.filePath(QStringLiteral("users/ann"));
  touch(home + QStringLiteral("/precious"));
  qputenv("HOME", home.toLocal8Bit());
  for (const QString& folder : {QString(), QStringLiteral("/"), home, home + QLatin1Char('/'), dir.filePath("users"),
                                dir.path(), QString(home).replace(QLatin1Char('/'), QLatin1Char('\\'))}) {
    Cleaner::RemoveFolderExcluding(folder.toStdString(), dir.filePath(QStringLiteral("elsewhere")).toStdString());
    EXPECT_TRUE(QFileInfo::exists(home + QStringLiteral("/precious"))) << folder.toStdString();
  }
  qputenv("HOME", oldHome);
}

TEST(LumerisPluginElidedText, CutsTheTextToTheWidthAndShowsItWholeInTheToolTip) {
  QLabel label;
  label.setToolTip(QStringLiteral("old"));
  const QString text = QStringLiteral("A rather long name of a part in the build");
  const int wide = QFontMetrics(label.font()).horizontalAdvance(text) + 20;
  kv::KevranePlugin::SetElidedText(&label, text, wide);
  EXPECT_EQ(label.text(), text);
  EXPECT_TRUE(label.toolTip().isEmpty()) << "a text that fits has no tool tip";
  kv::KevranePlugin::SetElidedText(&label, text, 60);
  EXPECT_NE(label.text(), text);
  EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label.toolTip(), text);
  kv::KevranePlugin::SetElidedText(nullptr, text, 60);
}

} // namespace
