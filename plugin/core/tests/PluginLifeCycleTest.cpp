#include "ProxyBuildFiles.h"
#include "ProxyStandIn.h"
#include "TestFolders.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/AssetChangeWatcher.h>
#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/DeclarativeManager.h>
#include <LumerisPlugin/ExportServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LumerisPluginVersion.h>
#include <LumerisPlugin/OverlayWidget.h>
#include <LumerisPlugin/Session.h>
#include <LumerisPlugin/SessionWidget.h>
#include <LumerisPlugin/TabSessionWidget.h>

#include <KevraneDBAdapter/MetadataEngine.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <TaskCore/AssetDriver.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>
#include <TaskCore/ServicesInterface.h>
#include <TaskCore/factory.h>

#include <KalViewer/LoginSplashScreen.h>
#include <KalViewer/PluginManager.h>
#include <SplashShared/SplashSharedMemory.h>

#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzDirUtils.h>
#include <qzSystem/qzLockFile.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <QzLogCapture.h>
#include <qzGlView/qzMessageBox.h>

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

// The watched parent of the splash screen is the test's parent (ctest),
// alive for the whole test.

namespace {

using lumerisplugintest::kApplication;
using lumerisplugintest::ViewerWithHub;

// Built anew on every call, so it names the lock file below whatever application data folder is
// current at that moment.
std::string lockPath() {
  return qz::qzDirUtils::GetAppDataFolderUtf8() + "/3DAvaviLumerisX64/3DAvaviLumeris.lock";
}

// No createGui here, so these are the values a bound plug-in has before any widget or hand-over
// exists. State 3 is the data session's value when none was attempted; the sign-in tests show 1
// after a successful open and 2 after a refusal.
TEST(LumerisPluginObject, TheViewerBindsThePluginFromItsFolder) {
  kalviewertest::TestFolders folders;
  ViewerWithHub viewer;
  // Stops here when the count is wrong, with the names of the libraries that failed to load in the
  // message, since the plug-in pointer below depends on that load.
  ASSERT_EQ(viewer.getPluginsList().size(), 1u) << viewer.getBadLibraries().join(QLatin1Char(' ')).toStdString();
  kv::KevranePlugin* plugin = viewer.plugin();
  ASSERT_NE(plugin, nullptr);
  EXPECT_EQ(plugin->getPluginVersion(), QStringLiteral("3.2.18.237 64bit"));
  EXPECT_EQ(plugin->getPluginStdName(), QStringLiteral("KevranePlugin"));
  EXPECT_EQ(plugin->getPluginId(), QStringLiteral("{429BE8A2-1AD1-47E2-96CF-F0426FC30E22}"));
  EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("3DAvavi Lumeris"));
  EXPECT_TRUE(plugin->isBeingClosed()) << "no widget yet";
  EXPECT_FALSE(plugin->isConnected());
  EXPECT_TRUE(plugin->isLocalAccount());
  EXPECT_EQ(plugin->getDataSessionState(), 3);
  EXPECT_STREQ(LumerisPlugin::Version::GetDescStringMajorMinorReleaseRevisionDate(), "3.2.18.237 2026-6");
  EXPECT_EQ(LumerisPlugin::Version::GetRevision(), 237u);
  viewer.finish();
}

// One long scenario whose sections build on each other: the decode cases overwrite the user data
// of the hand-over, the completer check counts tags from all earlier sections, and finalizePlugin
// has to come last because it clears the objects inspected before it.
TEST(LumerisPluginObject, AStandAloneStartAndItsShutDown) {
  kalviewertest::TestFolders folders;
  qztest::LogCapture log;
  lumerisplugintest::InstalledBuild installed;
  ViewerWithHub viewer;
  kv::KevranePlugin* plugin = viewer.plugin();
  ASSERT_NE(plugin, nullptr);
  // Has to be stored before the start, which turns it into the default proxy policy checked below
  // as PP_NoProxy.
  viewer.getSettings().setValue(QStringLiteral("Security/enableHttpProxy"), false);
  installed.storeSettings(viewer.getSettings());
  ASSERT_TRUE(viewer.createGui());
  EXPECT_FALSE(plugin->isBeingClosed());
  // The hardware report replaces what an earlier start wrote.
  const QString hwInfo = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8()) +
                         QStringLiteral("/3DAvaviLumerisX64/hwinfo.txt");
  // The start has not run yet, so the folder may be missing, and opening a file for writing does
  // not create its parent folders.
  QDir().mkpath(QFileInfo(hwInfo).absolutePath());
  QFile stale(hwInfo);
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  stale.write("stale report");
  stale.close();
  // Started before the hand-over so that the measured span contains the whole load; it is the
  // upper bound for the reported duration further down.
  QElapsedTimer sinceHandOver;
  sinceHandOver.start();
  // The tags hold an empty item and a repeat on purpose: both must survive into the user's tags
  // but not into the completer's. No account type is passed, and the start stays a local account,
  // unlike the starts that pass type 1.
  viewer.handOver(installed.handOver(
      QJsonDocument::fromJson(R"({"directory":{"host":"h","port":1,"oidcsubid":"s-1","username":"Ann"},
          "teams":{"Beta":"t2","Alpha":"t1"},"tags":["x","","x","y"]})")
          .object()));
  ASSERT_TRUE(viewer.initializeGuiAndPlugins());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(lockPath())));
  // The capture began before the viewer was made, so a count of 1 proves the version line is
  // written once over loading and start together.
  EXPECT_EQ(log.count("3DAvaviLumeris version 3.2.18.237 64bit"), 1);
  EXPECT_EQ(qz::GetDefaultProxyPolicy(), qz::http::PP_NoProxy);
  EXPECT_FALSE(plugin->isConnected());
  EXPECT_TRUE(plugin->isLocalAccount());
  EXPECT_EQ(plugin->getHttpPool(), nullptr) << "stand-alone: no HTTP pool";
  EXPECT_NE(plugin->getPgPool(), nullptr);
  EXPECT_NE(plugin->getKevraneTasksLibrary(), nullptr);
  EXPECT_EQ(plugin->getDatabaseParameters().mDbName, installed.parameters().mDbName);
  EXPECT_FALSE(plugin->getDatabaseParameters().mSslRequired);
  // Stand-alone there is nothing to disconnect: the idle limit is dropped.
  EXPECT_EQ(plugin->getKevraneWidget()->getInactivityController(), nullptr);
  EXPECT_EQ(plugin->getKevraneWidget()->getInactivityTimeout(), 0);
  // Compares with a newly constructed plug-in that never saw a hand-over: equal ids mean that the
  // directory entry, with its host and subject id, had no influence.
  EXPECT_EQ(plugin->getCurrentAccountId(), kv::KevranePlugin().getCurrentAccountId())
      << "a local account ignores the directory";
  // QMetaType::type finds a name only if it is registered, and gives 0 otherwise, so this shows
  // that the start registered the alias for unsigned int.
  EXPECT_EQ(QMetaType::type("qzUInt32"), QMetaType::UInt);
  EXPECT_TRUE(log.has(qz::INFO, "", "HwInformations {"));
  // Reopens the file written before the start, this time for reading. The old text must be gone
  // and the version present, which rules out both an untouched file and an appended one.
  ASSERT_TRUE(stale.open(QIODevice::ReadOnly));
  const QByteArray report = stale.readAll();
  EXPECT_FALSE(report.contains("stale report"));
  EXPECT_TRUE(report.contains("3.2.18.237 64bit"));
  // Qt gives an empty family list for an id it does not know, so a non-empty list for id 0 means
  // at least one application font was registered.
  EXPECT_FALSE(QFontDatabase::applicationFontFamilies(0).isEmpty()) << "the bundled fonts are loaded";

  // After the start's build opening.
  qz::qzVariant::qzVariantMapImpl stats;
  // A key planted beforehand shows whether getUsageStats replaces the map's content or merely adds
  // to it; it must be gone after the call.
  stats["stale"] = 1;
  plugin->getUsageStats(stats);
  EXPECT_FALSE(stats.contains("stale"));
  EXPECT_EQ(stats.getValue("reportversion", qz::qzVariant()).getString(), "1");
  const qz::qzVariant::qzVariantMapImpl cache = stats.getValue("cache", qz::qzVariant()).getMap();
  EXPECT_TRUE(cache.getValue("rebuild", qz::qzVariant()).toBool()) << "a first opening builds its folder";
  // The default of 7 tells a missing key from a real 0: without the entry the comparison would see
  // 7 and fail. The duration below uses -1 in the same way.
  EXPECT_EQ(cache.getValue("network", qz::qzVariant(7)).toInteger(), 0);
  // Whole seconds of the build's load, which a slow machine may take.
  const std::int64_t duration = stats.getValue("duration", qz::qzVariant(-1)).toInteger();
  EXPECT_GE(duration, 0);
  // Integer division drops the fraction: with 2900 ms elapsed the load may report at most 2
  // seconds.
  EXPECT_LE(duration, sinceHandOver.elapsed() / 1000);
  EXPECT_FALSE(stats.contains("geometry"));

  // Unknown instances give an empty box at the origin; a previous box widens
  // it only in the eight-item layout (more than six items).
  const QVariantList six{-5.0f, -5.0f, -5.0f, 5.0f, 5.0f, 5.0f};
  QVariantList seven = six;
  seven << true;
  // Expected corners for each kind of previous value. With no previous box, or with the six-item
  // one, the result stays 0 to 0; only the seven-item list lets its corners of -5 and 5 through.
  const struct {
    QVariant previous;
    float low, high;
  } boxes[] = {{QVariant(), 0.0f, 0.0f}, {six, 0.0f, 0.0f}, {seven, -5.0f, 5.0f}};
  for (const auto& box : boxes) {
    const QVariantList data = plugin->getBoundingBoxFilterData({900001, 900002}, box.previous).toList();
    ASSERT_EQ(data.size(), 8);
    // Items 0 to 2 are the low corner and 3 to 5 the high one, so each axis is checked at its
    // index and three places on. The flag and the number that complete the eight items follow at 6
    // and 7.
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_EQ(data[axis].toFloat(), box.low);
      EXPECT_EQ(data[axis + 3].toFloat(), box.high);
    }
    EXPECT_TRUE(data[6].toBool());
    EXPECT_EQ(data[7].toDouble(), 1.0);
  }

  // The owned objects, in the order of the start-up; the bundle is filled
  // and registered, the frame updaters installed.
  const std::vector<std::string> order(plugin->getCreationOrder().begin(), plugin->getCreationOrder().end());
  // The comparison is exact, so adding, removing or moving an owned object in the start-up
  // requires the same change here. CommonServices stands near the front, which fits the failed
  // hand-over test, where it already exists although the start was abandoned.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "ofGeometricDbCache", "CommonServices", "MetadataEngine", "KevraneDisplay",
                       "ServicesInterface", "DrawingController", "GuiServices", "ExportServices", "AccountDatabase", "GuiScriptCustomizer", "Session",
                       "Context", "Selection", "SelectionServices", "AttachedDocumentManager", "AssetDriver",
                       "AssetChangeWatcher", "AnnotationViewManager", "KevraneTaskLibrary", "KeyPressWatcher",
                       "Behavior", "CutPlaneManager", "qzGizmoController", "qzGizmoEventsListener",
                       "ResourceMonitorWidget"}));
  kv::client::CommonServices* services = plugin->editCommonServices();
  ASSERT_NE(services, nullptr);
  const kv::client::ServicesInterface* bundle = plugin->getServicesInterface();
  ASSERT_NE(bundle, nullptr);
  // The factory keeps one registration for the whole process. It must be the very object the
  // plug-in owns, and it is expected to be null again after the shut-down so that nobody reaches a
  // deleted bundle.
  EXPECT_EQ(kv::asset::factory::GetServicesInterface(), bundle);
  EXPECT_EQ(bundle->mCommonServices, services);
  EXPECT_NE(bundle->mGuiServices, nullptr);
  EXPECT_NE(bundle->mContext, nullptr);
  EXPECT_NE(bundle->mSelectionServices, nullptr);
  EXPECT_EQ(bundle->mExportServices, plugin->getExportServices());
  EXPECT_NE(bundle->mExportServices, nullptr);
  // The pointers are cast to kalFrameUpdater before comparing because the viewer's list holds that
  // base type, and a base pointer may differ in address from the derived one. A count of exactly 1
  // also catches an updater installed twice.
  for (const kal::kalFrameUpdater* updater :
       {static_cast<const kal::kalFrameUpdater*>(plugin->getAttachedDocumentManager()),
        static_cast<const kal::kalFrameUpdater*>(plugin->getAssetDriver()),
        static_cast<const kal::kalFrameUpdater*>(plugin->getAssetChangeWatcher())})
    EXPECT_EQ(std::count(viewer.getFrameUpdaters().begin(), viewer.getFrameUpdaters().end(), updater), 1);
  EXPECT_EQ(plugin->getAssetChangeWatcher()->getPeriodSeconds(), 30);
  EXPECT_NE(dynamic_cast<kv::client::MetadataEngine*>(viewer.getMetadataEngine(QStringLiteral("kevrane"))), nullptr);
  EXPECT_NE(plugin->getSession()->editAssetSession(), nullptr);
  EXPECT_NE(plugin->getSession()->editInternalSession(), nullptr);
  // clearPlugin empties the user's tasks and keeps everything else.
  kv::asset::Session* tasks = plugin->getSession()->editAssetSession();
  ASSERT_TRUE(tasks->addContainer(new kv::asset::Container(), -1));
  plugin->clearPlugin();
  EXPECT_TRUE(tasks->getContainers().empty());
  // The same pointer as before: the session is emptied in place, so whoever already holds it, such
  // as the widget pages, need not fetch it again.
  EXPECT_EQ(plugin->getSession()->editAssetSession(), tasks);
  EXPECT_NE(plugin->getCommonServices(), nullptr);

  // The main widget's pages follow the session and the context.
  const kv::client::KevraneWidget* widget = plugin->getKevraneWidget();
  EXPECT_EQ(widget->getTabSessionWidget()->getSession(), plugin->getSession());
  EXPECT_EQ(widget->getTabSessionWidget()->getContext(), plugin->getContext());
  EXPECT_EQ(widget->getDeclarativeManager()->getSessionWidget()->getSession(), plugin->getSession());
  EXPECT_NE(widget->getDeclarativeManager()->getOverlayWidget()->getEditor2D(), nullptr);
  EXPECT_EQ(plugin->getAnnotationViewManager()->getPlugin(), plugin);

  // The user from the hand-over. A local session derives no rights from
  // tags: its user may export the build installed on this machine, and is
  // no asset administrator.
  EXPECT_EQ(services->getUserId(), QByteArray("s-1"));
  EXPECT_EQ(services->getUserName(), QStringLiteral("Ann"));
  // Ids follow the order of the team names, not of the hand-over text: Alpha with t1 comes before
  // Beta with t2.
  EXPECT_EQ(services->getUserTeamIds(), (std::vector<QByteArray>{"t1", "t2"}));
  EXPECT_EQ(services->getUserTeams(), (std::vector<std::pair<QString, QString>>{{"t1", "Alpha"}, {"t2", "Beta"}}));
  EXPECT_EQ(services->getUserTags(), (QStringList{"x", "", "x", "y"}));
  EXPECT_FALSE(services->isAssetAdmin());
  EXPECT_TRUE(services->canExport3D() && services->canExport2D());
  EXPECT_EQ(services->getCurrentAccountId(), plugin->getCurrentAccountId());
  EXPECT_EQ(services->getActionManager(), viewer.getActionManager());

  // The hub keys the teams by name and gives the ids as values; every tag
  // is kept in its text form, in order.
  using tTeams = std::vector<std::pair<QString, QString>>;
  using Map = qz::qzVariant::qzVariantMapImpl;
  using List = qz::qzVariant::qzVariantListImpl;
  // Fills the variant map entry by entry, so the case tables below can be written as plain
  // literals, nested maps included.
  const auto map = [](std::initializer_list<std::pair<const char*, qz::qzVariant>> entries) {
    Map made;
    for (const auto& [key, value] : entries) made[key] = value;
    return made;
  };
  const auto list = [](std::initializer_list<qz::qzVariant> items) {
    List made;
    for (const qz::qzVariant& item : items) made.push_back(item);
    return made;
  };
  // In the input the name is the key and the id the value; the decoded pairs are the other way
  // round, id first. Beta:t1 and Alpha:t2 thus become (t2, Alpha) and (t1, Beta), sorted by name,
  // and the id list keeps that same order. Ids that are not text are turned into it: 4 gives "4",
  // and a nested map with x set to 1 gives "(x=1)".
  const struct {
    const char* name;
    Map teams;
    tTeams decoded;
    std::vector<QByteArray> ids;
  } teamCases[] = {
      {"none", {}, {}, {}},
      {"name order", map({{"Beta", "t1"}, {"Alpha", "t2"}}), {{"t2", "Alpha"}, {"t1", "Beta"}}, {"t2", "t1"}},
      {"id not text", map({{"a", 4}, {"c", map({{"x", 1}})}}), {{"4", "a"}, {"(x=1)", "c"}}, {"4", "(x=1)"}},
      // Byte-wise key order, UTF-8 both ways: "\xc3\xa9" (U+00E9) before
      // "\xef\xbc\xa1" (U+FF21) before "\xf0\x9f\x98\x80" (U+1F600).
      {"UTF-8 names",
       map({{"\xf0\x9f\x98\x80", "t3"}, {"\xef\xbc\xa1", "t2"}, {"\xc3\xa9", "\xc3\xa9t"}}),
       {{QString::fromUtf8("\xc3\xa9t"), QString::fromUtf8("\xc3\xa9")}, {"t2", QString::fromUtf8("\xef\xbc\xa1")},
        {"t3", QString::fromUtf8("\xf0\x9f\x98\x80")}},
       {"\xc3\xa9t", "t2", "t3"}},
  };
  // The cases share one plug-in, so each also proves that decoding replaces the earlier result:
  // the first case, with no teams, must wipe the Alpha and Beta left by the hand-over.
  for (const auto& c : teamCases) {
    plugin->decodeTeamsInfo(c.teams);
    EXPECT_EQ(services->getUserTeams(), c.decoded) << c.name;
    EXPECT_EQ(services->getUserTeamIds(), c.ids) << c.name;
  }
  const struct {
    const char* name;
    List tags;
    QStringList decoded;
  } tagCases[] = {
      {"none", {}, {}},
      {"text forms", list({1, true, "z", ""}), {"1", "true", "z", ""}},
      {"repeats kept", list({"b", "a", "b"}), {"b", "a", "b"}},
  };
  for (const auto& c : tagCases) {
    plugin->decodeTagsInfo(c.tags);
    EXPECT_EQ(services->getUserTags(), c.decoded) << c.name;
  }
  // Traces all tags seen so far: the hand-over adds x and y, the text forms add 1, true and z, the
  // repeats add b and a. The empty tag is skipped, a tag seen again keeps its first place, and
  // later decodes do not clear the list as they do the user's own tags.
  const QStringList collected{"x", "y", "1", "true", "z", "b", "a"};
  EXPECT_EQ(services->getCompleterTags(), collected) << "the completer collects, once each";
  // Wide: a million tags, half of them repeats, decode in one pass.
  List many;
  // The remainder makes tag0 to tag499999 appear twice. The user's tags keep all 1000000 items,
  // while the completer gains 500000 on top of its seven. Searching a plain list for each repeat
  // would make this step grow with the square of the count.
  for (int i = 0; i < 1000000; ++i) many.push_back("tag" + std::to_string(i % 500000));
  plugin->decodeTagsInfo(many);
  EXPECT_EQ(services->getUserTags().size(), 1000000);
  EXPECT_EQ(services->getCompleterTags().size(), collected.size() + 500000);

  // Recent session files of the project: the missing ones leave the list,
  // the others keep their order.
  EXPECT_TRUE(kv::client::Session::getLastOpenedSessions(&viewer).isEmpty()) << "none yet for the open build";
  of::ofBuildProperties build;
  ASSERT_TRUE(build.initFromJson(R"({"projectid":"p1"})"));
  services->setBuildProperties(build);
  const QString folder = QString::fromStdString(qz::qzDirUtils::GetAppDataFolderUtf8());
  const QString recent = folder + QStringLiteral("/recent.oo");
  const QString older = folder + QStringLiteral("/older.oo");
  // Only the existence of the two files matters, so they are created empty, and each is closed
  // when its QFile goes out of scope.
  for (const QString& path : {recent, older}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(kv::client::Session::setLastOpenedSessions(
      &viewer, {folder + QStringLiteral("/gone.oo"), recent, folder + QStringLiteral("/gone2.oo"), older}));
  // From gone, recent, gone2, older the call returns recent, older. Reading the list again on the
  // next line shows that the shortened list was stored as well, not just returned.
  EXPECT_EQ(kv::client::Session::keepExistingSessionFiles(&viewer), (QStringList{recent, older}));
  EXPECT_EQ(kv::client::Session::getLastOpenedSessions(&viewer), (QStringList{recent, older}));

  // The shut-down leaves no owned object and no registration behind.
  plugin->finalizePlugin();
  // The plug-in object itself outlives finalizePlugin, so its getters can still be called; each
  // pointer must read as null rather than refer to a deleted object.
  EXPECT_TRUE(plugin->getCreationOrder().empty());
  EXPECT_EQ(plugin->getCommonServices(), nullptr);
  EXPECT_EQ(plugin->getGuiServices(), nullptr);
  EXPECT_EQ(plugin->getSelectionServices(), nullptr);
  EXPECT_EQ(plugin->getExportServices(), nullptr);
  EXPECT_EQ(plugin->getContext(), nullptr);
  EXPECT_EQ(plugin->getSession(), nullptr);
  EXPECT_EQ(plugin->getSelection(), nullptr);
  EXPECT_EQ(plugin->getKeyPressWatcher(), nullptr);
  EXPECT_EQ(plugin->getAttachedDocumentManager(), nullptr);
  EXPECT_EQ(plugin->getAnnotationViewManager(), nullptr);
  EXPECT_EQ(plugin->getCutPlaneManager(), nullptr);
  EXPECT_EQ(plugin->getResourceMonitor(), nullptr);
  EXPECT_EQ(plugin->getBehavior(), nullptr);
  EXPECT_EQ(plugin->getAssetChangeWatcher(), nullptr);
  EXPECT_EQ(plugin->getAssetDriver(), nullptr);
  EXPECT_EQ(plugin->getDrawingController(), nullptr);
  EXPECT_EQ(plugin->getAccountDatabase(), nullptr);
  EXPECT_EQ(plugin->getScriptCustomizer(), nullptr);
  EXPECT_EQ(plugin->getGizmoController(), nullptr);
  EXPECT_EQ(plugin->getGizmoEventsListener(), nullptr);
  EXPECT_EQ(plugin->getServicesInterface(), nullptr);
  EXPECT_EQ(plugin->getKevraneTasksLibrary(), nullptr);
  EXPECT_EQ(plugin->getGeometricDbCache(), nullptr);
  EXPECT_EQ(plugin->getKevraneWidget(), nullptr);
  EXPECT_EQ(plugin->getPgPool(), nullptr);
  EXPECT_EQ(kv::asset::factory::GetServicesInterface(), nullptr);
  // The viewer lives on after the plug-in's objects, so an updater or engine left registered with
  // it would be a dangling pointer.
  EXPECT_TRUE(viewer.getFrameUpdaters().empty());
  EXPECT_EQ(viewer.getMetadataEngine(QStringLiteral("kevrane")), nullptr);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath())));
  // Other tests reach the shut-down through finish alone. Here it follows an explicit
  // finalizePlugin, so it has to cope with the owned objects and the lock file being gone already.
  viewer.finish();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath())));
}

// Both parts use the same TestFolders, because the lock file that the first part leaves behind is
// the starting condition of the second.
TEST(LumerisPluginObject, TheLockKeepsASecondViewerOutAndReportsAStaleFile) {
  kalviewertest::TestFolders folders;
  {
    // Another viewer holds the lock.
    qztest::LogCapture log;
    ViewerWithHub viewer;
    // The viewer has not started, so the folder of the lock file may not exist, and the lock taken
    // next needs it.
    QDir().mkpath(QFileInfo(QString::fromStdString(lockPath())).absolutePath());
    qz::qzLockFile other;
    // A second lock object in this process plays the other viewer. It takes the lock before the
    // start, so the plug-in's own attempt must fail and initializeGuiAndPlugins must return false.
    ASSERT_TRUE(other.takeLockUtf8(lockPath(), nullptr, qz::qzLockFile::Exclusive));
    ASSERT_TRUE(viewer.createGui());
    EXPECT_FALSE(viewer.initializeGuiAndPlugins());
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to get 3DAvaviLumeris.lock"));
    viewer.finish();
    EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(lockPath()))) << "the other holder's file stays";
    // Passing false gives up the lock but leaves its file on disk. A file that nobody holds is
    // what the start below must take over with a warning instead of refusing.
    other.releaseLock(false);
  }
  // The file left behind (as after a crash) is taken over with a warning.
  qztest::LogCapture log;
  lumerisplugintest::InstalledBuild build;
  ViewerWithHub viewer;
  build.storeSettings(viewer.getSettings());
  ASSERT_TRUE(viewer.createGui());
  // Type 1 makes this a directory account, although the build is installed on this machine just as
  // in the stand-alone test; the export rights below differ for that reason alone.
  viewer.handOver(build.handOver({{"type", 1}}));
  EXPECT_TRUE(viewer.initializeGuiAndPlugins());
  EXPECT_TRUE(log.has(qz::WARNING, "", "Lock file already exists, previous instance may have crashed"));
  // A directory account's session on this machine is not a local
  // account's: its build's exports stay refused.
  kv::client::CommonServices* services = viewer.plugin()->editCommonServices();
  ASSERT_NE(services, nullptr);
  // False for the pair means that both rights are refused, whereas the local account of the
  // stand-alone test holds both.
  EXPECT_FALSE(services->canExport3D() || services->canExport2D());
  viewer.finish();
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath())));
}

// initializeGuiAndPlugins does not return until the user has signed in, so a timer that fires in
// the event loop of that wait has to watch the messages and complete the sign-in.
TEST(LumerisPluginSignIn, ShowsTheWaitThenTheSavedMessage) {
  kalviewertest::TestFolders folders;
  lumerisplugintest::InstalledBuild build;
  ViewerWithHub viewer;
  build.storeSettings(viewer.getSettings());
  ASSERT_TRUE(viewer.createGui());
  viewer.splash->showMessage(QStringLiteral("Starting"));
  // State 0 keeps the start waiting; the wait ends when the timer below hands the user data over.
  viewer.hub.setState(0);
  // Reads what the splash shows as the hub would, and signs in after five
  // passes of the wait.
  QStringList shown{viewer.hub.message()};
  // Polls every 5 ms and records only changes, so a message read several times is listed once. The
  // list already holds the message shown before the wait, hence its first entry does not depend on
  // a tick.
  QTimer reader;
  reader.setInterval(5);
  QObject::connect(&reader, &QTimer::timeout, [&] {
    const QString message = viewer.hub.message();
    if (shown.isEmpty() || shown.last() != message) shown << message;
    // Six entries are the starting message, the wait text, the same with one, two and three dots,
    // and the plain text again. Signing in only at that point proves that the dots wrap round
    // after three.
    if (shown.size() == 6) {
      // The opening that follows turns the event loop: what it shows is
      // not the wait's.
      reader.stop();
      viewer.handOver(build.handOver({{"type", 1}}));
    }
  });
  reader.start();
  EXPECT_TRUE(viewer.initializeGuiAndPlugins());
  // Covers a start that returned before six messages were collected: the timer would otherwise
  // keep firing during the rest of the test.
  reader.stop();
  const QString wait = QStringLiteral("Waiting for user login");
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Starting"), wait, wait + ".", wait + "..", wait + "...", wait}));
  // The wait puts back the message it found instead of leaving its own text on the splash screen.
  EXPECT_EQ(viewer.hub.message(), QStringLiteral("Starting"));
  viewer.finish();
}

// State and user data as the hub would report them. A hand-over is accepted only with state 1 and
// exactly one item, so the cases break one condition each: the refused one carries a well-formed
// item but state 2, the other two have state 1 with no item or two.
struct FailCase {
  const char* name;
  int state;
  QVariant userData;
};

TEST(LumerisPluginSignIn, AFailedHandOverClosesTheWidgetAndLeavesTheMembers) {
  const FailCase cases[] = {
      {"refused", 2, QVariantList{QStringLiteral("{\"type\":1,\"directory\":{\"host\":\"h\"}}")}},
      {"no item", 1, QVariantList{}},
      {"two items", 1, QVariantList{QStringLiteral("{}"), QStringLiteral("{}")}},
  };
  for (const FailCase& c : cases) {
    // Folders and viewer are made anew for each case, so no lock file, setting or member of one
    // failure can influence the next.
    kalviewertest::TestFolders folders;
    ViewerWithHub viewer;
    ASSERT_TRUE(viewer.createGui());
    // Written to the hub directly, since these cases need item counts and a state that a regular
    // hand-over does not produce.
    viewer.hub.setUserData(c.userData);
    viewer.hub.setState(c.state);
    EXPECT_FALSE(viewer.initializeGuiAndPlugins()) << c.name;
    kv::KevranePlugin* plugin = viewer.plugin();
    // createGui had made this false, as the stand-alone test shows, so true here is the effect of
    // the failed hand-over.
    EXPECT_TRUE(plugin->isBeingClosed()) << c.name;
    // The refused case does carry a host, "h"; an empty value shows that the data was dropped
    // before any of it reached the members.
    EXPECT_TRUE(plugin->getDirectoryHost().isEmpty()) << c.name;
    EXPECT_TRUE(plugin->isLocalAccount()) << c.name;
    EXPECT_EQ(plugin->getPgPool(), nullptr) << c.name;
    EXPECT_NE(plugin->getCommonServices(), nullptr) << c.name << ": made before the hand-over";
    // The shut-down after the failed start leaves nothing behind.
    plugin->finalizePlugin();
    EXPECT_TRUE(plugin->getCreationOrder().empty()) << c.name;
    EXPECT_EQ(plugin->getCommonServices(), nullptr) << c.name;
    EXPECT_EQ(plugin->getGeometricDbCache(), nullptr) << c.name;
    EXPECT_EQ(plugin->getKevraneWidget(), nullptr) << c.name;
    EXPECT_EQ(kv::asset::factory::GetServicesInterface(), nullptr) << c.name;
    viewer.finish();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath()))) << c.name;
  }
}

namespace {

// A connected hand-over whose proxy is the stand-in's TLS side, in the
// test's own tag space.
QString proxyHandOver(const std::string& tag, int pgPort = 5432, const std::string& buildId = "b") {
  return QStringLiteral(R"({"proxy":{"host":"127.0.0.1","pgport":%3,"httpport":%1,"httppath":["t","%2"]},)"
                        R"("buildid":"%4","security":{"verifysslpeer":false}})")
      .arg(proxystandin::port(true))
      .arg(QString::fromStdString(tag))
      .arg(pgPort)
      .arg(QString::fromStdString(buildId));
}

// Gives suite and test name joined by a dot, for example
// LumerisPluginSignIn.ARefusedDataSessionStopsTheStart. It must be called from a running test,
// because current_test_info is null outside of one.
std::string testTag() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name();
}

} // namespace

// A connected start whose build the proxy serves: the data session gives
// the database login, the build's files come down into its local cache
// folder, and the session's heartbeats go on while that rebuild runs (the
// first downloads are slowed here past the heartbeat interval).
TEST(LumerisPluginSignIn, AProxyStartOpensItsBuildThroughTheProxyAndBeatsMeanwhile) {
  const std::string tag = testTag();
  kalviewertest::TestFolders folders;
  lumerisplugintest::InstalledBuild installed;
  QTemporaryDir proxyRoot;
  ASSERT_TRUE(proxyRoot.isValid());
  const std::string root = proxyRoot.path().toStdString();
  ASSERT_TRUE(lumerisplugintest::ServeBuildFiles(installed.connection(), installed.repository(),
                                                 root + "/builddata/" + lumerisplugintest::kInstalledBuildId,
                                                 root + "/tables", 500));
  const qz::pg::qzPostgreConnectionParameters& db = installed.parameters();
  // Ends with a comma because it is pasted in front of the session id inside the datasession
  // object. The login is the database's real one, since this build is actually opened.
  const std::string login = R"("pglogin":")" + db.mUser + R"(","pgpwd":")" + db.mPassword + R"(",)";
  // Has to be in place before the start sends its first request. The fault entry delays the first
  // three requests that match builddata by 1500 ms each, which stretches the download long enough
  // for a heartbeat to fall inside it.
  proxystandin::configure(
      tag, R"({"root":")" + root + R"(","visiblers":[500],)" + R"("pg":{"host":")" + db.mHost + R"(","port":)" +
               std::to_string(db.mPort) + R"(,"dbname":")" + db.mDbName + R"(","user":")" + db.mUser + R"("},)" +
               R"("datasession":{)" + login + R"("sessionid":"session","interval":5,"buildproperties":)" +
               lumerisplugintest::InstalledBuild::properties() + R"(},)" +
               R"("faults":[{"match":"builddata","count":3,"delay_ms":1500}]})");
  ViewerWithHub viewer;
  viewer.getSettings().setValue(QStringLiteral("Security/enableHttpProxy"), false);
  installed.storeSettings(viewer.getSettings());
  ASSERT_TRUE(viewer.createGui());
  // The database name is handed over as the build id, because a connected start takes the name of
  // its database from there.
  viewer.handOver(proxyHandOver(tag, int(db.mPort), db.mDbName));
  qztest::LogCapture opening;
  ASSERT_TRUE(viewer.initializeGuiAndPlugins());
  kv::KevranePlugin* plugin = viewer.plugin();
  EXPECT_TRUE(opening.has(qz::INFO, "", "Load VAZ from proxy 127.0.0.1:" + std::to_string(db.mPort)));
  EXPECT_TRUE(opening.has(qz::INFO, "", "Download local cache files in "));
  ASSERT_NE(plugin->getDMUInfo(), nullptr);
  EXPECT_EQ(plugin->getDMUInfo()->getDataLocation(), of::ofDMUInfo::GDL_Distant);
  EXPECT_EQ(plugin->getDataSessionState(), 1) << "the session lived through the rebuild";
  const std::vector<std::string> asked = proxystandin::requests(tag);
  // rfind with start position 0 can match only at the beginning, so this is a plain prefix test.
  const auto isFile = [](const std::string& path) { return path.rfind("builddata/", 0) == 0; };
  const auto first = std::find_if(asked.begin(), asked.end(), isFile);
  // The base of the reverse iterator points one past the last file request, so first and last
  // enclose everything from the first download to the final one.
  const auto last = std::find_if(asked.rbegin(), asked.rend(), isFile).base();
  // Without any file request first would be the end and last the beginning, an invalid range for
  // the search below; the assertion stops the test before that.
  ASSERT_NE(first, asked.end());
  // Only a heartbeat between two file requests counts. One sent before the first download or after
  // the last lies outside the range and would not show that the session was kept alive meanwhile.
  EXPECT_NE(std::find(first, last, std::string("datasession/heartbeat.cgi")), last)
      << "no heartbeat while the build's files came down";
  viewer.finish();
}

// A connected start opens the data session and takes the session's
// database login from its token; a build the proxy cannot serve fails the
// opening, which closes the data session again.
TEST(LumerisPluginSignIn, AProxyStartOpensAndClosesItsDataSession) {
  const std::string tag = testTag();
  proxystandin::configure(tag, R"({"datasession":{"pglogin":"pg-user","pgpwd":"pg-pwd","sessionid":"session",)"
                               R"("buildproperties":{"u":1}}})");
  kalviewertest::TestFolders folders;
  ViewerWithHub viewer;
  ASSERT_TRUE(viewer.createGui());
  viewer.handOver(proxyHandOver(tag));
  qztest::LogCapture opening;
  EXPECT_FALSE(viewer.initializeGuiAndPlugins());
  EXPECT_TRUE(opening.has(qz::INFO, "", "Load VAZ from proxy 127.0.0.1:5432"));
  EXPECT_TRUE(opening.has(qz::CRITICAL, "", "Fail to load VAZ"));
  // Read before finish, so a close request at the end of this list was sent by the failed opening
  // itself and not by the shut-down.
  const std::vector<std::string> closed = proxystandin::requests(tag);
  ASSERT_FALSE(closed.empty());
  EXPECT_EQ(closed.back(), "datasession/close.cgi");
  kv::KevranePlugin* plugin = viewer.plugin();
  // Unlike a failed hand-over, a failed opening leaves the connection's members in place: pool,
  // thread, session id and build properties can still be read here.
  EXPECT_TRUE(plugin->isConnected());
  EXPECT_NE(plugin->getHttpPool(), nullptr);
  ASSERT_NE(plugin->getDataSessionThread(), nullptr);
  EXPECT_EQ(plugin->getDataSessionState(), 1) << "authenticated before the opening";
  EXPECT_EQ(plugin->getDataSessionId(), "session");
  EXPECT_EQ(plugin->getBuildProperties(), "{\"u\":1}");
  // User and password come from the data session's answer, while the database name "b" is the
  // default build id of proxyHandOver.
  EXPECT_EQ(plugin->getDatabaseParameters().mUser, "pg-user");
  EXPECT_EQ(plugin->getDatabaseParameters().mPassword, "pg-pwd");
  EXPECT_EQ(plugin->getDatabaseParameters().mDbName, "b");
  // A second start's arguments: two items are logged, three with
  // "-installparcela" are refused with a box.
  {
    qztest::LogCapture log;
    plugin->onApplicationMsgReceived({"-installparcela", "/tmp/parcela"});
    EXPECT_TRUE(log.has(qz::WARNING, "", "Receive unexpected parameters -installparcela /tmp/parcela"));
    bool shown = false;
    // Queued beforehand because the call with three items blocks in its message box. The timer
    // fires in the box's own event loop after 50 ms and accepts it; without this the test would
    // hang.
    QTimer::singleShot(50, [&shown] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<qz::qzMessageBox*>(widget)) {
          shown = true;
          box->accept();
        }
    });
    plugin->onApplicationMsgReceived({"viewer", "-installparcela", "/tmp/parcela"});
    EXPECT_TRUE(shown);
    EXPECT_TRUE(log.has(qz::WARNING, "", "Could not install parcela when a build is opened !"));
  }
  // A task that cannot be instantiated leaves the session, deleted once.
  {
    kv::asset::Session* tasks = plugin->editSession()->editAssetSession();
    auto* container = new kv::asset::Container();
    const kv::asset::tContainerId id = container->getContainerId();
    qztest::LogCapture log;
    // Adding it announces the new task at once.
    tasks->addContainer(container, -1);
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to instanciate task controller"));
    EXPECT_EQ(tasks->getContainer(id), nullptr);
    // The queued containerAdded of the deleted container finds it gone.
    QCoreApplication::processEvents();
  }
  // Shared with every holder copy; emptied by the close.
  const qz::qzMultithreadTemplateHolder<std::string> token = plugin->getAccessTokenHolder();
  // The holder is a copy, and it reads empty because the value is shared: a close that cleared
  // only the plug-in's own holder would leave the token visible here.
  EXPECT_TRUE(token.getValue().empty());
  viewer.finish();
  const std::vector<std::string> paths = proxystandin::requests(tag);
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), "datasession/open.cgi");
  EXPECT_EQ(paths.back(), "datasession/close.cgi");
  // The close carries the plug-in's usage figures.
  const qz::qzVariant::qzVariantListImpl entries = proxystandin::log(tag);
  ASSERT_FALSE(entries.empty());
  // The last log entry belongs to the close request, as the path check above has shown; its JSON
  // body carries the figures that getUsageStats collects.
  const qz::qzVariant::qzVariantMapImpl close = entries.back().toMap().getValue("json", qz::qzVariant()).toMap();
  EXPECT_EQ(close.getValue("usage", qz::qzVariant()).toMap().getValue("reportversion", qz::qzVariant()).toString(),
            "1");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath())));
}

TEST(LumerisPluginSignIn, ARefusedDataSessionStopsTheStart) {
  const std::string tag = testTag();
  proxystandin::configure(tag, R"({"faults":[{"match":"open.cgi","kind":"status","code":403,"body":"no"}]})");
  kalviewertest::TestFolders folders;
  qztest::LogCapture log;
  ViewerWithHub viewer;
  ASSERT_TRUE(viewer.createGui());
  viewer.handOver(proxyHandOver(tag));
  EXPECT_FALSE(viewer.initializeGuiAndPlugins());
  kv::KevranePlugin* plugin = viewer.plugin();
  EXPECT_EQ(plugin->getDataSessionState(), 2);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to open data session error code :"));
  EXPECT_TRUE(plugin->isBeingClosed());
  // A lost session while the widget is being closed changes nothing.
  ASSERT_TRUE(QMetaObject::invokeMethod(plugin, "onDisconnected"));
  // The slot was invoked by name from the object's own thread, so it has already run when this
  // line is reached and a wrongly raised overlay would be visible.
  EXPECT_FALSE(plugin->getKevraneWidget()->getDeclarativeManager()->getOverlayWidget()->isDisconnected());
  EXPECT_TRUE(plugin->getAccessTokenHolder().getValue().empty());
  // Comes before the request list is read, so that a close sent by the shut-down would appear
  // there too; the list must hold the single open request and nothing else.
  viewer.finish();
  // No token: nothing to close.
  EXPECT_EQ(proxystandin::requests(tag), std::vector<std::string>{"datasession/open.cgi"});
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(lockPath())));
}

TEST(LumerisPluginSignIn, TheSplashProgramIsAnExecutableOfTheProgramFolder) {
  kalviewertest::TestFolders folders;
  ViewerWithHub viewer;
  // Named to sort before any real hub program of the folder.
  const QString folder = QCoreApplication::applicationDirPath();
  // AText sorts before Probe, so a search that ignored the permission to execute would return this
  // file and fail the comparison.
  const QString text = folder + QStringLiteral("/0-3dAvaviLumerisHubAText");
  const QString program = folder + QStringLiteral("/0-3dAvaviLumerisHubProbe");
  for (const QString& path : {text, program}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  // Only this file is given the right to execute; the text file keeps the permissions it was
  // created with.
  QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // The preset value exposes a call that writes nothing: the comparison would then see this word
  // instead of a path.
  QString name = QStringLiteral("untouched");
  viewer.plugin()->getSplashExeName(name);
  // Both files go before the result is checked, so nothing stays in the real program folder for
  // later tests to find.
  QFile::remove(text);
  QFile::remove(program);
  EXPECT_EQ(name, program) << "executables only, in name order";
  viewer.finish();
}

// The hub starts the viewer from the "bin" folder below its own: its
// program is taken from the folder above when none lies beside the viewer,
// and one beside the viewer is always preferred.
TEST(LumerisPluginSignIn, TheSplashProgramOfTheFolderAboveIsTakenOnlyWithoutOneBeside) {
  kalviewertest::TestFolders folders;
  ViewerWithHub viewer;
  const QDir beside(QCoreApplication::applicationDirPath());
  // The prefixes are chosen against the expected result: 0 sorts before 1, so a single sorted list
  // over both folders would wrongly put the program above first.
  const QString besideProgram = beside.filePath(QStringLiteral("1-3dAvaviLumerisHubBeside"));
  const QString aboveProgram = QDir::cleanPath(beside.filePath(QStringLiteral("../0-3dAvaviLumerisHubAbove")));
  // Determined before the test creates its own files, because the one placed beside the viewer
  // would match the pattern and make this true every time.
  const bool besideHasHub =
      !beside.entryList({QStringLiteral("*3dAvaviLumerisHub*")}, QDir::Files | QDir::Executable).isEmpty();
  for (const QString& path : {besideProgram, aboveProgram}) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString withBoth;
  viewer.plugin()->getSplashExeName(withBoth);
  // Removing just this one leaves the program above as the candidate for the second call, unless a
  // real hub program also lies beside the viewer.
  QFile::remove(besideProgram);
  QString aboveOnly;
  viewer.plugin()->getSplashExeName(aboveOnly);
  QFile::remove(aboveProgram);
  // Not compared with besideProgram directly, since a real hub program in the same folder may sort
  // ahead of it; it is enough that the answer lies beside the viewer.
  EXPECT_NE(withBoth, aboveProgram) << "the folder above sorts first but is searched second";
  EXPECT_TRUE(withBoth.startsWith(beside.path() + QLatin1Char('/'))) << withBoth.toStdString();
  // Where the hub's own tests are built beside the viewer, their program
  // still answers first.
  if (!besideHasHub) EXPECT_EQ(aboveOnly, aboveProgram);
  viewer.finish();
}

} // namespace
