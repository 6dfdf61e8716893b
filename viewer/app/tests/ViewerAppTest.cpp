/*
 * Runs the viewer over a software engine and a plug-in copied into a temporary folder, and checks
 * its frame timer, frame log, actions and message forwarding. A test that uses the Viewer fixture
 * first asserts its ok flag, then starts the application or creates the actions itself if it needs
 * them. Calls go in through the manager or the viewer, and their effect is read from the timer,
 * the engine, the settings or a file. A bare PluginManager shows the behaviour with no engine or
 * navigation manager.
 */
#include "TestFolders.h"

#include <KalViewer/PluginManager.h>
#include <KalViewer/SingleInstanceMessage.h>
#include <KalViewer/ViewerApp.h>
#include <KalViewer/kalBackfaceCullingAction.h>
#include <KalViewer/kalNavigationModeAction.h>
#include <KalViewer/kalRenderingModeAction.h>
#include <KalViewer/kalXRayAction.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/kalFrameUpdater.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSystem/qzSystemInit.h>

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QFile>
#include <QImage>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using kal::PluginManager;
using kal::ViewerApp;

namespace {

// A viewer up to its actions over the software engine and the stand-in
// plug-in, torn down as `launch` does after its event loop.
struct Viewer {
  // Puts the plug-in and the settings file on disk before the manager is told to load either. The
  // setup steps are chained with &&, so the first failure skips the rest and leaves ok false for
  // the test to assert.
  Viewer() {
    QDir().mkpath(plugins.filePath(QStringLiteral("plugins")));
    QFile::copy(QStringLiteral(KALVIEWER_STANDIN_PLUGIN), plugins.filePath(QStringLiteral("plugins/standin.gui")));
    QSettings initial(folders.settingsFile(), QSettings::IniFormat);
    initial.setValue(QStringLiteral("engine"), QStringLiteral("software"));
    // Writes the engine name to the file at once; the destructor of `initial` would run only after
    // the manager has been set up.
    initial.sync();
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    manager->loadLanguage(QStringLiteral("3DAvaviLumerisX64"));
    manager->loadPlugins(plugins.filePath(QStringLiteral("plugins")));
    manager->initLibraries();
    QString error;
    ok = manager->initSettings(QStringLiteral("3DAvaviLumerisX64"), error) &&
         manager->createModel(QCoreApplication::applicationFilePath().toStdString()) && manager->initializeRenderer();
    // Made even when a step above failed, because the destructor calls stopApplication on it
    // without a check.
    viewer = std::make_unique<ViewerApp>(manager.get());
    ok = ok && manager->createGui() && manager->initialize3DView();
  }
  // The viewer is stopped and freed while the manager it was given still exists; the manager goes
  // afterwards, with the members.
  ~Viewer() {
    viewer->stopApplication();
    manager->applicationFinished();
    viewer.reset();
  }
  // Must stay the first member: it is then built before the manager and destroyed after it, so the
  // settings folders point into the temporary folder for the manager's whole life.
  kalviewertest::TestFolders folders;
  QTemporaryDir plugins;
  std::unique_ptr<PluginManager> manager = std::make_unique<PluginManager>();
  std::unique_ptr<ViewerApp> viewer;
  bool ok = false;
};

struct CountingUpdater : kal::kalFrameUpdater {
  void onFrameUpdate() override { ++frames; }
  void cancelTreatment() override { ++cancels; }
  int frames = 0;
  int cancels = 0;
};

TEST(KalViewerFrameTimer, LowFrequencyRequestsNest) {
  Viewer v;
  ASSERT_TRUE(v.ok);
  v.viewer->startApplication();
  const QTimer& timer = v.viewer->getFrameTimer();
  EXPECT_TRUE(timer.isActive());
  EXPECT_EQ(timer.interval(), 15);
  struct Step {
    bool request;
    int interval, count;
  };
  // Requests are counted, and the interval returns from 2000 to 15 ms only when the count falls
  // from 1 to 0. The last step releases once too often: the count stays at 0 instead of reaching
  // -1, where it would swallow the next request.
  const Step steps[] = {{true, 2000, 1}, {true, 2000, 2}, {false, 2000, 1}, {false, 15, 0}, {false, 15, 0}};
  for (const Step& s : steps) {
    v.manager->setLowUpdateEngineFrequency(s.request);
    EXPECT_EQ(timer.interval(), s.interval);
    EXPECT_EQ(v.viewer->getLowFrequencyRequests(), s.count);
    EXPECT_TRUE(timer.isActive());
  }
  EXPECT_EQ(QSettings(v.folders.settingsFile(), QSettings::IniFormat).value(QStringLiteral("Plugins/InstalledPlugins")),
            QString::fromLatin1(PluginManager::kApplicationId));
}

TEST(KalViewerFrameTimer, FramesRunTheUpdatersUntilTheEngineUpdateIsOff) {
  Viewer v;
  ASSERT_TRUE(v.ok);
  CountingUpdater updater;
  ASSERT_TRUE(v.manager->installFrameUpdater(&updater));
  v.viewer->startApplication();
  (void)QTest::qWaitFor([&] { return updater.frames >= 3; }, 5000);
  // The result of the wait is dropped, so a timeout shows up here, with the count that was
  // reached.
  EXPECT_GE(updater.frames, 3);
  v.manager->setUpdateEngineEnabled(false);
  const int stopped = updater.frames;
  // About four ticks long at 15 ms each, so frames that went on running would change the count.
  QTest::qWait(60);
  EXPECT_EQ(updater.frames, stopped);
  v.manager->setUpdateEngineEnabled(true);
  (void)QTest::qWaitFor([&] { return updater.frames > stopped; }, 5000);
  EXPECT_GT(updater.frames, stopped);
  v.viewer->cancel();
  EXPECT_EQ(updater.cancels, 1);
  EXPECT_EQ(v.manager->getApplicationStatus(), kal::qzDMIApplication::AppStatusCancelling);
  // The updater was declared after `v` and is destroyed before it, so it has to be unregistered
  // before the manager is torn down.
  v.manager->removeFrameUpdater(&updater);
}

// With a frame log, each tick appends its wall-clock end and its
// duration in milliseconds to the file, line by line as it runs (nothing
// kept back in a buffer), after what the file held; a log that cannot be
// opened (here a folder) leaves the frames running.
TEST(KalViewerFrameTimer, EachTickAppendsToTheFrameLog) {
  for (const bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "a file" : "a folder");
    Viewer v;
    ASSERT_TRUE(v.ok);
    const QString log = writable ? v.folders.path(QStringLiteral("frames.txt")) : v.folders.path(QString());
    if (writable) {
      QFile earlier(log);
      ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
      earlier.write("1 2.000\n");
    }
    v.viewer->setFrameLog(log);
    CountingUpdater updater;
    ASSERT_TRUE(v.manager->installFrameUpdater(&updater));
    const auto wallMs = [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::system_clock::now().time_since_epoch())
          .count();
    };
    const long long from = wallMs();
    v.viewer->startApplication();
    (void)QTest::qWaitFor([&] { return updater.frames >= 5; }, 5000);
    EXPECT_GE(updater.frames, 5);
    v.manager->removeFrameUpdater(&updater);
    // A folder has no lines to read; that the frames kept coming is the whole check for this case.
    if (!writable) continue;
    const int frames = updater.frames;
    QFile read(log);
    ASSERT_TRUE(read.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromLatin1(read.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Taken after the file was read, so no stamp in it can be later. Together with `from` it
    // brackets the ticks.
    const long long to = wallMs();
    // Five counted frames need at least six lines: the earlier one and one for each tick. The
    // viewer has not been stopped yet, so a line still held in a buffer would be missing here.
    ASSERT_GE(lines.size(), frames + 1);
    EXPECT_EQ(lines.front(), QStringLiteral("1 2.000"));
    long long previous = from;
    // Starts at 1 to pass over the earlier line, whose stamp of 1 lies far before `from`.
    for (int i = 1; i < lines.size(); ++i) {
      const QStringList fields = lines[i].split(QLatin1Char(' '));
      ASSERT_EQ(fields.size(), 2) << lines[i].toStdString();
      bool wallRead = false, tookRead = false;
      const long long at = fields[0].toLongLong(&wallRead);
      const double took = fields[1].toDouble(&tookRead);
      EXPECT_TRUE(wallRead && tookRead) << lines[i].toStdString();
      EXPECT_GE(at, previous) << lines[i].toStdString();
      EXPECT_LE(at, to) << lines[i].toStdString();
      EXPECT_GE(took, 0.0) << lines[i].toStdString();
      previous = at;
    }
  }
}

TEST(KalViewerActions, ResetAppliesEveryDefaultToTheKernel) {
  Viewer v;
  ASSERT_TRUE(v.ok);
  v.manager->getActionManager()->initializeActions();
  // Written before createActions, after which both the navigation action and the navigation
  // manager must be in arcball mode.
  v.manager->getSettings().setValue(QStringLiteral("controller"), QStringLiteral("arcball"));
  v.viewer->createActions();
  const std::vector<kal::kalAction*>& actions = v.viewer->getActions();
  ASSERT_EQ(actions.size(), 4u);
  const char* const names[] = {"CullState", "XRay", "renderingMode", "changeNavigationMode"};
  const char* const states[] = {"enabled", "disabled", "standard", "arcball"};
  // The two tables follow the order of the list, so a reordered list fails here. The lookup by
  // name must give the very same object.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(actions[i]->getActionStdName(), QLatin1String(names[i]));
    EXPECT_EQ(v.manager->getActionManager()->getActionByName(names[i]), actions[i]);
    EXPECT_EQ(actions[i]->stateToString(), QLatin1String(states[i]));
    EXPECT_TRUE(actions[i]->shouldBeSavedInProject());
  }
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Backface culling enabled"));
  EXPECT_EQ(actions[1]->text(), QStringLiteral("X-Ray navigation mode disabled"));
  EXPECT_EQ(actions[2]->text(), QStringLiteral("Standard rendering"));
  EXPECT_EQ(actions[3]->text(), QStringLiteral("Orbit Mode"));
  ASSERT_NE(v.manager->getNavigationManager(), nullptr);
  EXPECT_EQ(v.manager->getNavigationManager()->getNavigationMode(), kal::KalNavigationManager::ArcBall);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  EXPECT_TRUE(engine->getBackFaceCulling());
  EXPECT_FALSE(engine->getWireframe());
  EXPECT_EQ(actions[0]->getStateVisualizationMap().size(), 2);
  EXPECT_EQ(actions[3]->getStateVisualizationMap().size(), 3);
  for (const char* icon : {"examine", "renderingWireframe", "xRayOFF", "axisOBB", "renderingDisabled", "axisWorld",
                           "arcBall", "centerCamera", "xRayDisabled", "backFaceCullingON", "backFaceCullingOFF", "fly",
                           "xRayON", "renderingStd"}) {
    const QString path = QStringLiteral(":/states/States/%1.png").arg(QLatin1String(icon));
    // A missing resource gives a null image of size 0 x 0, so this checks that the icon exists as
    // well as its size.
    EXPECT_EQ(QImage(path).size(), QSize(32, 32)) << icon;
  }

  v.viewer->destroyActions();
  EXPECT_TRUE(v.viewer->getActions().empty());
  EXPECT_EQ(v.manager->getActionManager()->getActionByName("CullState"), nullptr);
  // A repeated call finds the list already empty and just has to return.
  v.viewer->destroyActions();
}

TEST(KalViewerActions, StateTextsMapAndApply) {
  Viewer v;
  ASSERT_TRUE(v.ok);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  kal::kalBackfaceCullingAction culling(v.manager.get());
  QSignalSpy triggered(&culling, &QAction::triggered);
  culling.setStateFromString(QStringLiteral("enabled"));
  EXPECT_TRUE(culling.isChecked());
  EXPECT_TRUE(engine->getBackFaceCulling());
  // The state text goes through a trigger of the action, exactly once. Setting the checked state
  // alone would emit toggled but not triggered.
  EXPECT_EQ(triggered.count(), 1);
  culling.setStateFromString(QStringLiteral("disabled"));
  EXPECT_FALSE(engine->getBackFaceCulling());
  EXPECT_EQ(culling.text(), QStringLiteral("Backface culling disabled"));

  kal::kalXRayAction xray(v.manager.get());
  // The wording does not matter for these three: the empty and the unknown text switch X-ray on
  // just as "enabled" does.
  for (const char* text : {"enabled", "", "anything"}) {
    xray.setStateFromString(QLatin1String(text));
    EXPECT_EQ(xray.stateToString(), QStringLiteral("enabled")) << text;
  }

  kal::kalRenderingModeAction rendering(v.manager.get());
  rendering.setStateFromString(QStringLiteral("wireframe"));
  EXPECT_TRUE(engine->getWireframe());
  EXPECT_EQ(rendering.text(), QStringLiteral("Wireframe rendering"));
  rendering.setStateFromString(QStringLiteral("bogus"));
  EXPECT_FALSE(engine->getWireframe());
  // Puts in a number directly, past the state texts. stateToString still answers with "standard"
  // instead of an empty or unknown name.
  rendering.setData(7);
  EXPECT_EQ(rendering.stateToString(), QStringLiteral("standard"));

  kal::kalNavigationModeAction navigation(v.manager.get());
  struct Case {
    const char* text;
    int key;
    const char* back;
    const char* status;
  };
  // `key` is compared with both the action's data and the navigation manager's mode, so the two
  // numberings must stay equal: fly 0, arcball 1, examine 2.
  const Case cases[] = {{"fly", 0, "fly", "Fly Mode"},
                        {"examine", 2, "examine", "Examine Mode"},
                        {"arcball", 1, "arcball", "Orbit Mode"},
                        {"other", 1, "arcball", "Orbit Mode"}};
  for (const Case& c : cases) {
    navigation.setStateFromString(QLatin1String(c.text));
    EXPECT_EQ(navigation.data().toInt(), c.key) << c.text;
    EXPECT_EQ(navigation.stateToString(), QLatin1String(c.back)) << c.text;
    EXPECT_EQ(navigation.text(), QLatin1String(c.status)) << c.text;
    EXPECT_EQ(static_cast<int>(v.manager->getNavigationManager()->getNavigationMode()), c.key) << c.text;
    // The setting holds the state's text, not its number, in the same spelling that
    // setStateFromString accepts.
    EXPECT_EQ(v.manager->getSettings().value(QStringLiteral("controller")).toString(), QLatin1String(c.back));
  }

  // Without a navigation manager neither the text nor the setting changes.
  PluginManager bare;
  kal::kalNavigationModeAction alone(&bare);
  alone.setStateFromString(QStringLiteral("fly"));
  EXPECT_EQ(alone.text(), QStringLiteral("Changes the navigation mode"));
}

TEST(KalViewerFrameTimer, AMissingEngineOpensOneBoxAndStopsTheFrames) {
  PluginManager manager; // no model, so no renderer and no engine
  ViewerApp viewer(&manager);
  int boxes = 0;
  QTimer closer;
  // A modal message box runs its own event loop until it is closed, so code after the call that
  // opens it cannot close it. This timer also fires inside that loop, counts the box and accepts
  // it.
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      EXPECT_EQ(box->windowTitle(), QStringLiteral("3DAvavi Fatal Error"));
      box->accept();
    }
  });
  closer.start(5);
  viewer.startApplication();
  // At 15 ms a tick, 200 ms would hold about 13 ticks, enough for a second box to appear if the
  // first had not stopped the timer.
  QTest::qWait(200);
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(viewer.getFrameTimer().isActive());
  viewer.stopApplication();
}

TEST(KalViewerFrameTimer, ForwardedMessagesReachTheGuiPlugin) {
  Viewer v;
  ASSERT_TRUE(v.ok);
  QTemporaryDir dir;
  const QString report = dir.filePath(QStringLiteral("report.txt"));
  // The plug-in looks this variable up for each line it records, so the report covers just the
  // calls made before qunsetenv, and later tests do not write to it.
  qputenv("KALVIEWER_STANDIN_REPORT", report.toLocal8Bit());
  v.viewer->parseMessage(kal::SingleInstanceMessage::Encode({QStringLiteral("-x"), QStringLiteral("a b")}));
  // An empty list is forwarded too, and gives a line with nothing after "message ".
  v.viewer->parseMessage(kal::SingleInstanceMessage::Encode({}));
  qunsetenv("KALVIEWER_STANDIN_REPORT");
  QFile file(report);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), QByteArray("message -x|a b\nmessage \n"));
}

} // namespace
