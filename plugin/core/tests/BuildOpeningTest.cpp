#include "InstalledBuild.h"
#include "SaveHold.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/ClearanceSelectorTool.h>
#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/DynamicModelProfile.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/MeasureWidget.h>
#include <LumerisPlugin/Session.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <qzSceneGraph/qzNode.h>

#include <QzLogCapture.h>

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using lumerisplugintest::InstalledBuild;
using lumerisplugintest::SaveHold;
using lumerisplugintest::StartedViewer;
using qztest::LogCapture;

const QVariantMap kDeferred{{"engine", "deferred"}};

int sphereCount(const StartedViewer& v) {
  const qz::qzNode* root = v.viewer.getDMRenderer()->getRoot();
  int count = 0;
  for (int index = 0; index < root->getNbChildren(); ++index)
    if (root->getChild(index) && root->getChild(index)->GetName() == "OTFSphereDummy") ++count;
  return count;
}

bool reopen(StartedViewer& v, const std::string& streamVersion = "6.32") {
  return v.plugin->loadDMU(qz::Url(), {}, {}, v.build.repository(), InstalledBuild::properties(streamVersion));
}

// The project's two documents, as its database holds them, reach the build
// that opens: what they keep applies, what they refuse is logged and the
// default takes its place.
TEST(LumerisBuildOpening, TheProjectDocumentsOfTheDatabaseApply) {
  kalviewertest::TestFolders folders;
  InstalledBuild build({{"com.3davavi:scripts",
                         R"({"scriptbase64":5,"taskscripts":{"AnnotationTask":"cnVuKCk7","SlideTask":7}})"},
                        {"com.3davavi:defaultsettings",
                         R"({"settings":{"fieldofview":{"degree":"nan"},)"
                         R"("dynamiclowdefprofiles":{"standard":5,"high":9}}})"}});
  lumerisplugintest::ViewerWithHub viewer;
  build.storeSettings(viewer.getSettings());
  viewer.getSettings().setValue(QStringLiteral("Security/enableHttpProxy"), false);
  ASSERT_TRUE(viewer.createGui());
  viewer.handOver(build.handOver());
  LogCapture log;
  ASSERT_TRUE(viewer.initializeGuiAndPlugins());
  kv::KevranePlugin* plugin = viewer.plugin();
  ASSERT_NE(plugin->getDMUInfo(), nullptr);
  for (const char* line : {"Ignoring the project script: not a text", "Ignoring the task script of 'SlideTask': not a text",
                           "Fail to use project script, use default one", "Field of view nan degrees is out of bounds"})
    EXPECT_TRUE(log.has(qz::WARNING, "", line)) << line;
  EXPECT_TRUE(log.has(qz::INFO, "", "Use default customization script"));
  EXPECT_EQ(plugin->editCommonServices()->getProjectDocument(QStringLiteral("AnnotationTask")), "cnVuKCk7");
  EXPECT_TRUE(plugin->editCommonServices()->getProjectDocument(QStringLiteral("SlideTask")).isEmpty());
  EXPECT_EQ(plugin->getProfileSetting(kv::client::DMP_Standard), 5u);
  EXPECT_EQ(plugin->getProfileSetting(kv::client::DMP_High), 9u);
  viewer.finish();
}

TEST(LumerisBuildOpening, AStandAloneStartOpensItsBuildFromTheDatabaseAndFolder) {
  LogCapture log;
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok) << [&] {
    std::string text;
    for (const auto& line : log.lines()) text += line.message + "\n";
    return text;
  }();
  const of::ofDMUInfo* dmu = v.plugin->getDMUInfo();
  ASSERT_NE(dmu, nullptr);
  EXPECT_EQ(dmu->getDataLocation(), of::ofDMUInfo::GDL_Local);
  EXPECT_TRUE(dmu->getHttpServerHost().empty());
  EXPECT_EQ(dmu->getHttpPort(), 0u);
  EXPECT_EQ(dmu->getBuildRepositoryFolderUtf8(), v.build.repository());
  EXPECT_EQ(v.plugin->getHttpPool(), nullptr);
  EXPECT_TRUE(v.plugin->getLoadStatistics().getValue("rebuild", qz::qzVariant()).toBool());
  EXPECT_TRUE(std::filesystem::exists(v.build.cacheFolder() + "/lowDef.qub"));
  ASSERT_NE(v.plugin->editBuildsCache(), nullptr);
  EXPECT_EQ(v.plugin->editBuildsCache()->getEntries().size(), 1u);
  EXPECT_EQ(v.plugin->editBuildsCache()->getMaxSize(), (1000ull << 20) * 2 / 10) << "two tenths of the cache size";
  v.viewer.getSettings().setValue(QStringLiteral("DBCache/cacheSize"), 500);
  v.plugin->applySettings();
  EXPECT_EQ(v.plugin->editBuildsCache()->getMaxSize(), (500ull << 20) * 2 / 10);
  EXPECT_EQ(sphereCount(v), 1);
  EXPECT_FALSE(log.has(qz::INFO, "", "Load VAZ from proxy"));
  EXPECT_TRUE(log.has(qz::DEBUG, "projectdocs", "Build properties {"));
  EXPECT_TRUE(log.has(qz::INFO, "", "Use default customization script"));
  EXPECT_FALSE(log.has(qz::WARNING, "", "No valid customization script")) << "the plug-in embeds its default script";

  // A second opening finds its folder valid: nothing is rebuilt or fetched,
  // and the sphere is replaced, not added.
  QSignalSpy loaded(v.plugin, &kv::KevranePlugin::dmuLoaded);
  ASSERT_NE(v.plugin->editSession(), nullptr);
  QSignalSpy sessionLoaded(v.plugin->editSession(), &kv::client::Session::loadingComplete);
  ASSERT_TRUE(reopen(v));
  EXPECT_EQ(loaded.count(), 1);
  EXPECT_EQ(sessionLoaded.count(), 1) << "the opening loads the user's session once";
  EXPECT_FALSE(v.plugin->getLoadStatistics().getValue("rebuild", qz::qzVariant()).toBool());
  EXPECT_EQ(v.plugin->getLoadStatistics().getValue("network", qz::qzVariant()).toInteger(), 0);
  EXPECT_EQ(sphereCount(v), 1);

  v.plugin->unloadDMU();
  v.plugin->unloadDMU();
  EXPECT_EQ(v.plugin->getDMUInfo(), nullptr);
  EXPECT_NE(v.plugin->editBuildsCache(), nullptr) << "the registry stays";

  // Shut-down takes the sphere away.
  v.viewer.finish();
}

// A hold that nobody releases ends once a wait has lasted its bound: the
// save's later syncs go on at once, so that a shut-down after a failed test
// waits for the bound once, not once for each file of the folder.
TEST(LumerisBuildOpening, ASaveHoldThatIsNeverReleasedEndsAfterItsBound) {
  using namespace std::chrono;
  const milliseconds bound(1000);
  SaveHold hold(bound);
  steady_clock::duration first{}, later{};
  std::thread saver([&] {
    ::pthread_setname_np(::pthread_self(), "LocalBuildCache");
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 19);
    // A pipe: the system refuses its sync at once, without a disk's delay;
    // the spy's hold comes first.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto start = steady_clock::now();
    ::fsync(ends[1]);
    first = steady_clock::now() - start;
    start = steady_clock::now();
    for (int i = 0; i < 4; ++i) ::fsync(ends[1]);
    later = steady_clock::now() - start;
    ::close(ends[0]);
    ::close(ends[1]);
  });
  saver.join();
  EXPECT_GE(first, bound) << "the first sync is held";
  EXPECT_LT(later, bound) << "the later syncs are held too";
}

// The GUI's shut-down deletes the builds cache that registers the cache
// folder: a save still under way is finished first, and the folder is
// registered.
TEST(LumerisBuildOpening, TheGuiShutDownFinishesAFolderStillBeingSaved) {
  SaveHold hold;
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  const kv::LocalBuildsCache* builds = v.plugin->editBuildsCache();
  ASSERT_NE(builds, nullptr);
  const std::uint32_t format = builds->getGeometryFormat();
  const std::string root = builds->getRootFolderUtf8();
  EXPECT_FALSE(std::filesystem::exists(v.build.cacheFolder() + "/lowDef.qub")) << "the save is held";
  // Nothing turns the event loop from here on: only the shut-down can see
  // the save's end.
  hold.release();
  v.plugin->finalizeGuiPlugin();
  kv::LocalBuildsCache registry(root, 1ull << 40, format);
  registry.load();
  ASSERT_EQ(registry.getEntries().size(), 1u);
  EXPECT_EQ(registry.getEntries().begin()->mBuildId, lumerisplugintest::kInstalledBuildId);
  EXPECT_TRUE(std::filesystem::exists(v.build.cacheFolder() + "/lowDef.qub"));
  v.viewer.finish();
}

// The main widget makes its measure panel with the first build and keeps it
// for the next; an object measure started when the build closes, or when
// the plug-in goes, has ended (and the panel let the viewer go) first.
TEST(LumerisBuildOpening, TheMeasurePanelComesWithTheFirstBuildAndAClosingEndsItsMeasure) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  kv::client::KevraneWidget* main = v.plugin->editKevraneWidget();
  ASSERT_NE(main, nullptr);
  kv::client::MeasureWidget* panel = main->getMeasureWidget();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), main);
  ASSERT_TRUE(reopen(v));
  EXPECT_EQ(main->getMeasureWidget(), panel);

  const auto startMeasure = [&] {
    panel->findChild<QComboBox*>(QStringLiteral("modeComboBox"))->setCurrentIndex(2);
    panel->onPick(1, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    panel->onPick(2, Wm4::Vector3<float>(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(panel->isLocked());
  };
  startMeasure();
  v.plugin->unloadDMU();
  EXPECT_FALSE(panel->isLocked());
  EXPECT_TRUE(main->isEnabled());

  ASSERT_TRUE(reopen(v));
  startMeasure();
  ASSERT_TRUE(reopen(v));
  EXPECT_FALSE(panel->isLocked()) << "a build opened over the measured one";
  EXPECT_EQ(main->getMeasureWidget(), panel);
  startMeasure();
  v.viewer.finish();
}

// The clearance panel comes with the first build too, hidden; its action
// and its quit button show and hide it, and each build opened gives it
// that build's unit.
TEST(LumerisBuildOpening, TheClearancePanelComesWithTheFirstBuildAndTakesEachBuildsUnit) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  kv::client::KevraneWidget* main = v.plugin->editKevraneWidget();
  ASSERT_NE(main, nullptr);
  kv::client::ClearanceSelectorTool* panel = main->getClearanceSelectorTool();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->parentWidget(), main);
  EXPECT_FALSE(panel->isVisible());
  auto* spinBox = panel->findChild<QDoubleSpinBox*>(QStringLiteral("ClearanceValueSpinBox"));
  ASSERT_NE(spinBox, nullptr);
  EXPECT_EQ(spinBox->suffix(), "mm");

  kal::kalAction* action =
      v.plugin->getApplication().getActionManager()->getActionByName(QStringLiteral("clearanceSelectorToolAction"));
  ASSERT_NE(action, nullptr);
  action->trigger();
  EXPECT_TRUE(panel->isVisible());
  action->trigger();
  EXPECT_FALSE(panel->isVisible());
  action->trigger();
  panel->findChild<QPushButton*>(QStringLiteral("quitButton"))->click();
  EXPECT_FALSE(panel->isVisible());
  // One tool panel at a time: the measure panel shown hides it.
  action->trigger();
  ASSERT_NE(main->getMeasureWidget(), nullptr);
  main->getMeasureWidget()->show();
  EXPECT_FALSE(panel->isVisible());
  main->getMeasureWidget()->hide();

  std::string metres = InstalledBuild::properties();
  metres.insert(1, R"("unit":"meter",)");
  ASSERT_TRUE(v.plugin->loadDMU(qz::Url(), {}, {}, v.build.repository(), metres));
  EXPECT_EQ(main->getClearanceSelectorTool(), panel);
  EXPECT_EQ(spinBox->suffix(), "m");
  v.plugin->unloadDMU();
  EXPECT_FALSE(panel->isBusy());
  v.viewer.finish();
}

TEST(LumerisBuildOpening, ANewerStreamVersionIsRefusedNamingTheBuild) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  for (const char* version : {"6.33", "7.0"}) {
    SCOPED_TRACE(version);
    LogCapture log;
    QSignalSpy loaded(v.plugin, &kv::KevranePlugin::dmuLoaded);
    EXPECT_FALSE(reopen(v, version));
    EXPECT_EQ(loaded.count(), 0);
    const std::string build = std::string(version) == "7.0" ? "7.0" : "6.33";
    EXPECT_EQ(log.count(std::string("Client version (6.32) is too old to open the build 'Wing' ") +
                        lumerisplugintest::kInstalledBuildId + " of project 'Hangar' p7 (" +
                        (build == "7.0" ? "7.0" : "6.33") + ")"),
              1);
    EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to load VAZ"));
    EXPECT_EQ(v.plugin->getDMUInfo(), nullptr) << "the build is closed";
  }
  EXPECT_TRUE(reopen(v, "6.32"));
}

// The local keys that encipher the build's cache cannot be kept (their files
// are folders here, which nobody can replace, root neither): the opening
// fails and says why.
TEST(LumerisBuildOpening, WithoutLocalCredentialsTheOpeningFails) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  const std::filesystem::path folder = v.viewer.getApplicationFolder().toStdString();
  ASSERT_FALSE(folder.empty());
  for (const char* name : {"data.bin", "data.bin.key"}) {
    std::filesystem::remove(folder / name);
    ASSERT_TRUE(std::filesystem::create_directory(folder / name)) << name;
  }
  LogCapture log;
  QSignalSpy loaded(v.plugin, &kv::KevranePlugin::dmuLoaded);
  EXPECT_FALSE(reopen(v));

  EXPECT_EQ(loaded.count(), 0);
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Could not get your local credentials"));
  EXPECT_TRUE(log.has(qz::CRITICAL, "", "Fail to load VAZ"));
  EXPECT_EQ(v.plugin->getDMUInfo(), nullptr) << "the build is closed";
  for (const char* name : {"data.bin", "data.bin.key"}) std::filesystem::remove(folder / name);
  EXPECT_TRUE(reopen(v)) << "keys that can be kept again";
}

TEST(LumerisBuildOpening, EmptyPropertiesChangeNothing) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  LogCapture log;
  EXPECT_FALSE(v.plugin->loadDMU(qz::Url(), {}, {}, v.build.repository(), ""));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_NE(v.plugin->getDMUInfo(), nullptr) << "the open build stays open";
}

TEST(LumerisBuildOpening, TheFrameOrientationRefusesZeroParallelAndOppositeVectors) {
  StartedViewer v(false, kDeferred);
  ASSERT_TRUE(v.ok);
  struct Case {
    QVariantList dir, up;
    bool accepted;
  };
  const Case cases[] = {
      {{0, 0, 1}, {0, 1, 0}, true},
      {{0, 0, 1}, {0, 0.9, 1}, true},
      {{0, 0, 1}, {0, 0.1, 1}, false},
      {{0, 0, 1}, {0, 0, -1}, false},
      {{0, 0, 1}, {0, 0, 0}, false},
      {{0, 0, 0}, {0, 1, 0}, false},
      {{0, 1}, {0, 1, 0}, false},
      {{0, 0, 1}, {0, "up", 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QVariant(c.dir).toStringList().join(',').toStdString() + " / " +
                 QVariant(c.up).toStringList().join(',').toStdString());
    LogCapture log;
    const QVariantMap document{
        {"settings", QVariantMap{{"frameorientation", QVariantMap{{"dir", c.dir}, {"up", c.up}}}}}};
    ASSERT_TRUE(QMetaObject::invokeMethod(v.plugin, "applyProjectSettings", Qt::DirectConnection,
                                          Q_ARG(QVariantMap, document)));
    EXPECT_EQ(log.count("invalid frameorientation"), c.accepted ? 0 : 1);
  }
}

} // namespace

