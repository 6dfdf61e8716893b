/*
 * Exercises PluginManager inside the test process: which files of a folder it binds, how settings
 * are merged, migrated or refused, and how its libraries end. Tests that need a running manager
 * build a Started, which brings it up to its libraries, and then call initSettings themselves,
 * since its result is often what they check. Settings are prepared as INI files before that call
 * and read back through separate QSettings objects, so the checks see what reached the disk. A
 * manager whose libraries were started gets applicationFinished once, from the test or from the
 * destructor of Started. The merge and OpenGL rules are static functions and need no manager.
 */
#include "TestFolders.h"

#include <KalViewer/PluginManager.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/qzDMPlugin.h>

#include <qzSceneGraph/qzRttiInterface.h>
#include <qzSystem/qzSystemInit.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using kal::PluginManager;
using kalviewertest::TestFolders;

namespace {

const QString kApplication = QStringLiteral("3DAvaviLumerisX64");

// QFile::copy does not overwrite: the result is false when the target already exists.
bool copyFile(const QString& from, const QString& to) { return QFile::copy(from, to); }

// A manager that has bound the stand-in plug-in from a folder of its own
// and runs up to its settings; `finish` ends it as `launch` does.
struct Started {
  explicit Started(const QString& pluginFolder) {
    // The libraries' end takes the system library's second start down, as
    // inside `launch`.
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    manager->loadLanguage(kApplication);
    // Plug-ins are bound after the language is loaded and before the libraries start. The settings
    // are left to the test.
    manager->loadPlugins(pluginFolder);
    manager->initLibraries();
  }
  ~Started() {
    // A test that calls applicationFinished itself must set finished, or the manager would be
    // ended a second time here.
    if (!finished) manager->applicationFinished();
  }
  std::unique_ptr<PluginManager> manager = std::make_unique<PluginManager>();
  bool finished = false;
};

QString standInFolder(const QTemporaryDir& dir) {
  const QString folder = dir.filePath(QStringLiteral("plugins"));
  QDir().mkpath(folder);
  copyFile(QStringLiteral(KALVIEWER_STANDIN_PLUGIN), folder + QStringLiteral("/standin.gui"));
  return folder;
}

// The folder holds four files: standin.gui is bound, noentry.qzp lacks the factory, text.gui is no
// library, and readme.txt is not considered because of its suffix. That makes one plug-in and two
// bad libraries.
TEST(KalViewerPluginManager, BindsOnlyLibrariesThatExportTheFactory) {
  QTemporaryDir dir;
  const QString folder = standInFolder(dir);
  ASSERT_TRUE(copyFile(QStringLiteral(KALVIEWER_NOENTRY_PLUGIN), folder + QStringLiteral("/noentry.qzp")));
  QFile text(folder + QStringLiteral("/text.gui"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a library");
  text.close();
  QFile other(folder + QStringLiteral("/readme.txt"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.close();

  PluginManager manager;
  manager.loadPlugins(folder);
  ASSERT_EQ(manager.getPluginsList().size(), 1u);
  kal::kalGUIPlugin* gui = manager.getGuiPlugin();
  ASSERT_NE(gui, nullptr);
  EXPECT_EQ(gui->getPluginId(), QStringLiteral("standin.gui"));
  EXPECT_EQ(gui->getPath(), QDir(folder).absolutePath() + QStringLiteral("/standin.gui"));
  EXPECT_EQ(&gui->getApplication(), &manager);

  // The rejected files in the order the folder lists them.
  const QStringList listed = QDir(folder).entryList({QStringLiteral("*.qzp"), QStringLiteral("*.gui")}, QDir::Files,
                                                    QDir::Unsorted);
  QString expected = QStringLiteral("Impossible to load plugins : \n");
  for (const QString& entry : listed)
    if (entry != QLatin1String("standin.gui")) expected += QStringLiteral("\t-%1\n").arg(entry);
  // The text set beforehand shows that hasBadLibrary replaces the string rather than appending to
  // it.
  QString error = QStringLiteral("untouched");
  EXPECT_TRUE(manager.hasBadLibrary(error));
  EXPECT_EQ(error, expected);
  EXPECT_EQ(manager.getBadLibraries().size(), 2);
  // Without a Started the test makes the system library's start itself, which the libraries' end
  // takes down again.
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  manager.initLibraries();
  manager.applicationFinished();
  EXPECT_TRUE(manager.getPluginsList().empty());
}

TEST(KalViewerPluginManager, AFactoryThatMakesNoPluginIsABadLibrary) {
  QTemporaryDir dir;
  const QString folder = standInFolder(dir);
  ASSERT_TRUE(copyFile(QStringLiteral(KALVIEWER_NULLFACTORY_PLUGIN), folder + QStringLiteral("/null.qzp")));
  PluginManager manager;
  manager.loadPlugins(folder);
  ASSERT_EQ(manager.getPluginsList().size(), 1u);
  EXPECT_NE(manager.getGuiPlugin(), nullptr);
  EXPECT_EQ(manager.getBadLibraries(), QStringList{QStringLiteral("null.qzp")});
  // Loading the file directly reports the same failure as a null pointer.
  EXPECT_EQ(manager.loadPlugin(folder + QStringLiteral("/null.qzp")), nullptr);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  manager.initLibraries();
  manager.applicationFinished();
}

// An absent folder counts as an empty one and not as an error: no bad library is noted and the
// caller's error text stays as it was. The libraries are never started here, so there is nothing
// to finish.
TEST(KalViewerPluginManager, NoFolderBindsNothing) {
  QTemporaryDir dir;
  PluginManager manager;
  manager.loadPlugins(dir.filePath(QStringLiteral("absent")));
  QString error = QStringLiteral("untouched");
  EXPECT_FALSE(manager.hasBadLibrary(error));
  EXPECT_EQ(error, QStringLiteral("untouched"));
  EXPECT_EQ(manager.getGuiPlugin(), nullptr);
  EXPECT_EQ(manager.getNavigationManager(), nullptr);
  EXPECT_FALSE(manager.reloadPlugin(QStringLiteral("standin.gui")));
}

TEST(KalViewerPluginManager, LibrariesEndOnceAndTheStartRecordsTheApplicationId) {
  // Declared before started and so destroyed after it, as is dir: both outlive the manager that
  // uses them.
  TestFolders folders;
  QTemporaryDir dir;
  Started started(standInFolder(dir));
  PluginManager& manager = *started.manager;
  QString error;
  ASSERT_TRUE(manager.initSettings(kApplication, error)) << error.toStdString();
  manager.applicationStarted();
  EXPECT_EQ(QSettings(folders.settingsFile(), QSettings::IniFormat).value(QStringLiteral("Plugins/InstalledPlugins")),
            QStringLiteral("{F4931BDB-4679-41C4-BD65-786670916A45}"));
  // The counterpart of the check after terminateLibraries: defaults can be looked up only while
  // the libraries are up.
  EXPECT_FALSE(manager.getDefaultSettingsValue(QStringLiteral("engine")).isEmpty());
  EXPECT_NE(qz::qzRttiInterface::GetFactory("qzCore.qzSimplificationGeometry"), nullptr)
      << "the mesh library registers its progressive geometry";

  manager.terminateLibraries();
  EXPECT_TRUE(manager.areLibrariesTerminated());
  EXPECT_TRUE(manager.getDefaultSettingsValue(QStringLiteral("engine")).isEmpty()) << "registrations forgotten";
  manager.terminateLibraries(); // no second termination: the system library stays up
  // Finishing must also work when the libraries have already been terminated by hand.
  manager.applicationFinished();
  started.finished = true;
  EXPECT_FALSE(manager.hasSettings());
}

// Creates the parent folders and has the file written when it returns, so that setModified can set
// its time afterwards without a later write changing it again.
void writeIni(const QString& path, const std::vector<std::pair<QString, QString>>& values) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSettings settings(path, QSettings::IniFormat);
  // Set before the values, because the codec decides how letters such as the é in "défaut" are
  // stored; the reading side has to use the same one.
  settings.setIniCodec("UTF-8");
  for (const auto& [key, value] : values) settings.setValue(key, value);
  settings.sync();
}

void setModified(const QString& path, const QDateTime& when) {
  // The time can be set only on an open file, and ReadWrite opens it without emptying it as
  // WriteOnly would.
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// For a key that both files hold, the newer file wins; a key that only one of them holds survives
// either way.
TEST(KalViewerSettings, DefaultsMergeByAge) {
  struct Case {
    const char* name;
    bool userExists;
    int userAgeSeconds; // against the defaults file
    QString expectedShared;
  };
  const Case cases[] = {
      {"no user file", false, 0, QStringLiteral("default")},
      {"user file older", true, -60, QStringLiteral("default")},
      {"user file newer", true, 60, QStringLiteral("user")},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so that no case merges into the result of the one before.
    QTemporaryDir dir;
    const QString defaults = dir.filePath(QStringLiteral("common/defaultSettings.ini"));
    const QString user = dir.filePath(QStringLiteral("user/Settings.ini"));
    writeIni(defaults, {{QStringLiteral("shared"), QStringLiteral("default")},
                        {QStringLiteral("Group/onlyDefault"), QStringLiteral("d\u00e9faut")}});
    // An hour back, so that the user file's time, 60 seconds before or after it, also lies in the
    // past. With -60 the defaults are newer and "default" wins, with +60 "user" stays.
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-3600);
    setModified(defaults, stamp);
    if (c.userExists) {
      writeIni(user, {{QStringLiteral("shared"), QStringLiteral("user")}, {QStringLiteral("onlyUser"), QStringLiteral("u")}});
      setModified(user, stamp.addSecs(c.userAgeSeconds));
    }
    PluginManager::MergeDefaults(defaults, user);
    QSettings merged(user, QSettings::IniFormat);
    merged.setIniCodec("UTF-8");
    EXPECT_EQ(merged.value(QStringLiteral("shared")).toString(), c.expectedShared) << c.name;
    // Covers a key inside a group and a value beyond ASCII in one check.
    EXPECT_EQ(merged.value(QStringLiteral("Group/onlyDefault")).toString(), QStringLiteral("d\u00e9faut")) << c.name;
    if (c.userExists) {
      EXPECT_EQ(merged.value(QStringLiteral("onlyUser")).toString(), QStringLiteral("u")) << c.name;
    }
  }
  // Without a defaults file nothing is written.
  QTemporaryDir dir;
  PluginManager::MergeDefaults(dir.filePath(QStringLiteral("absent.ini")), dir.filePath(QStringLiteral("Settings.ini")));
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Settings.ini"))));
}

TEST(KalViewerSettings, VersionOneMigratesToTheDeferredEngine) {
  struct Case {
    QString version;
    QString expectedEngine;
  };
  // Only version 1 is migrated; the control center then writes its own
  // current version whatever the file held.
  const Case cases[] = {
      {QStringLiteral("1"), QStringLiteral("deferred")},
      {QStringLiteral("0"), QStringLiteral("software")},
      {QStringLiteral("3"), QStringLiteral("software")},
  };
  for (const Case& c : cases) {
    // Fresh for each case, because initSettings rewrites the file and a later case would otherwise
    // start from an already migrated one.
    TestFolders folders;
    writeIni(folders.settingsFile(), {{QStringLiteral("settingsVersion"), c.version},
                                      {QStringLiteral("engine"), QStringLiteral("software")}});
    QTemporaryDir dir;
    Started started(standInFolder(dir));
    QString error;
    ASSERT_TRUE(started.manager->initSettings(kApplication, error)) << error.toStdString();
    // Read from the file and not from the manager, so a migration held only in memory would fail.
    QSettings stored(folders.settingsFile(), QSettings::IniFormat);
    EXPECT_EQ(stored.value(QStringLiteral("engine")).toString(), c.expectedEngine) << c.version.toStdString();
  }
}

TEST(KalViewerSettings, ARefusedKeyMovesTheFileAsideAndTheNextStartRebuildsIt) {
  TestFolders folders;
  writeIni(folders.settingsFile(), {{QStringLiteral("StandIn/refused"), QStringLiteral("yes")},
                                    {QStringLiteral("engine"), QStringLiteral("software")}});
  QTemporaryDir dir;
  const QString plugins = standInFolder(dir);
  {
    // The inner scope ends the first manager before the file is checked and before the second one
    // starts, so the check also shows that ending it does not write the refused file back.
    Started started(plugins);
    QString error;
    EXPECT_FALSE(started.manager->initSettings(kApplication, error));
    EXPECT_EQ(error, QStringLiteral("StandIn/refused is refused"));
    EXPECT_TRUE(started.manager->hasSettings()) << "an empty settings object stands in";
  }
  EXPECT_FALSE(QFile::exists(folders.settingsFile()));
  // The refused file keeps its content under the name Settings.ini.refused, and the next start no
  // longer finds the offending key.
  QSettings aside(folders.settingsFile() + QStringLiteral(".refused"), QSettings::IniFormat);
  EXPECT_EQ(aside.value(QStringLiteral("engine")).toString(), QStringLiteral("software")) << "nothing is lost";

  Started again(plugins);
  QString error;
  EXPECT_TRUE(again.manager->initSettings(kApplication, error)) << error.toStdString();
  EXPECT_TRUE(QFile::exists(folders.settingsFile()));
}

TEST(KalViewerSettings, AMissingCacheFolderTakesItsDefault) {
  TestFolders folders;
  const QString missing = folders.path(QStringLiteral("gone/cache"));
  writeIni(folders.settingsFile(), {{QStringLiteral("engine"), QStringLiteral("software")}});
  QTemporaryDir dir;
  Started started(standInFolder(dir));
  QString error;
  ASSERT_TRUE(started.manager->initSettings(kApplication, error)) << error.toStdString();
  // Set after initSettings and before createModel, so it is createModel that meets the missing
  // folder and has to replace it.
  started.manager->getSettings().setValue(QStringLiteral("DBCache/cacheDirectory"), missing);
  ASSERT_TRUE(started.manager->createModel(QCoreApplication::applicationFilePath().toStdString()));
  // Asked for while the libraries are up, since the registered defaults are forgotten once they
  // end.
  const QString fallback = kal::KalControlCenter::GetDefaultSettingsValue(QStringLiteral("DBCache/cacheDirectory"));
  EXPECT_NE(fallback, missing);
  // The default is stored in place of the missing path and its DMCache folder is created, while
  // the missing path itself is not.
  EXPECT_EQ(started.manager->getSettings().value(QStringLiteral("DBCache/cacheDirectory")).toString(), fallback);
  EXPECT_TRUE(QDir(fallback + QStringLiteral("/DMCache")).exists());
  EXPECT_FALSE(QDir(missing).exists());
}

// Major version 3 or higher is accepted with or without the extension, 2.1 only with it, and
// anything lower never; 0.0 is refused as well. KalViewerGlCheck in LaunchTest.cpp runs the same
// rule against real contexts.
TEST(KalViewerStartUp, OpenGLCapabilityRule) {
  struct Case {
    int major, minor;
    bool shader4, accepted;
  };
  const Case cases[] = {
      {3, 0, false, true}, {4, 5, false, true}, {2, 1, true, true},  {2, 1, false, false},
      {2, 0, true, false}, {1, 5, true, false}, {0, 0, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PluginManager::AcceptsOpenGL(c.major, c.minor, c.shader4), c.accepted) << c.major << "." << c.minor;
}

// The viewer carries no sheet of its own, so the look the plug-in installed
// while it started must outlive the style-sheet stage.
TEST(KalViewerStartUp, WithoutAViewerSheetTheLookAPluginInstalledStays) {
  const QString pluginLook = QStringLiteral("QWidget { background-color: #202225; }");
  // The empty look comes second, which also leaves the shared application without a sheet for the
  // tests that follow.
  for (const QString& before : {pluginLook, QString()}) {
    qApp->setStyleSheet(before);
    PluginManager manager;
    manager.setStylesheet();
    EXPECT_EQ(qApp->styleSheet().toStdString(), before.toStdString());
  }
}

} // namespace
