#include "ViewerWith3DView.h"

#include <LumerisPlugin/AttachedDocumentManager.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/SessionWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <QzLogCapture.h>

#include <gtest/gtest.h>

#include <limits>

namespace {

using kv::client::EngineSettingsModel;
using lumerisplugintest::ViewerWith3DView;

// A settings file of its own for each case.
struct SettingsFile {
  explicit SettingsFile(const QVariantMap& values) : settings(folder.filePath("s.ini"), QSettings::IniFormat) {
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    settings.sync();
  }
  QTemporaryDir folder;
  QSettings settings;
};

// What readRetrieverSettings gives for one settings file.
struct RetrieverRead {
  explicit RetrieverRead(const QSettings& settings) {
    EngineSettingsModel::readRetrieverSettings(settings, model, directory, cacheSize, budget, loaderMemory);
  }
  EngineSettingsModel model;
  QString directory;
  std::uint64_t cacheSize = 0;
  std::uint64_t loaderMemory = 0;
  EngineSettingsModel::RetrieverBudget budget;
};

TEST(LumerisPluginEngineSettings, MissingKeysReadAsFalseZeroAndEmpty) {
  SettingsFile file({});
  EngineSettingsModel model;
  model.hardwareInstancing = model.useSSAO = true;
  model.readSettings(file.settings);
  EXPECT_FALSE(model.backgroundColor.isValid());
  EXPECT_EQ(model.maxCPUMemory, 0u);
  EXPECT_EQ(model.maxGPUMemory, 0u);
  EXPECT_EQ(model.maxTriangleCount, 0u);
  EXPECT_EQ(model.dynamicModelProfile, 0);
  EXPECT_FALSE(model.useSSAO);
  EXPECT_FALSE(model.hardwareInstancing);
  EXPECT_EQ(model.softThreadCount, 0);
  // No "engine" is not "deferred": the software engine.
  EXPECT_TRUE(model.softwareEngine);
}

TEST(LumerisPluginEngineSettings, StoredValuesAreConvertedAndBounded) {
  SettingsFile file({{"backgroundColor", "#102030"},
                     {"Resources/MaxCPUMemoryMB", 768},
                     {"Resources/MaxGPUMemoryMB", 2048},
                     {"Resources/MaxTriangleCount", 5000000},
                     {"deferred/useSSAO", true},
                     {"deferred/useWireframe", "true"},
                     {"deferred/hardwareInstancing", false},
                     {"SoftRenderer/noThreads", 40},
                     {"SoftRenderer/contouringEnabled", true},
                     {"engine", "deferred"},
                     {"DBCache/cacheDirectory", "/data/cache"},
                     {"DBCache/cacheSize", 4096}});
  const RetrieverRead read(file.settings);
  const EngineSettingsModel& model = read.model;
  EXPECT_EQ(model.backgroundColor, QColor(0x10, 0x20, 0x30));
  EXPECT_EQ(model.maxCPUMemory, 805306368u);
  EXPECT_EQ(model.maxGPUMemory, 2147483648u);
  EXPECT_EQ(model.maxTriangleCount, 5000000u);
  EXPECT_TRUE(model.useSSAO);
  EXPECT_TRUE(model.useWireframe);
  EXPECT_FALSE(model.hardwareInstancing);
  EXPECT_EQ(model.softThreadCount, 16);
  EXPECT_TRUE(model.contouringEnabled);
  EXPECT_FALSE(model.softwareEngine);
  EXPECT_EQ(read.directory, QStringLiteral("/data/cache"));
  EXPECT_EQ(read.cacheSize, 4294967296u);
  EXPECT_EQ(read.loaderMemory, 201326592u);
  EXPECT_EQ(read.budget.memoryBytes, 603979776u);
  EXPECT_EQ(read.budget.diskBytes, 3435973836u);
}

TEST(LumerisPluginEngineSettings, ProfileEngineAndBudgetRows) {
  struct Row {
    QVariantMap values;
    std::int32_t profile;
    bool software;
    std::uint64_t loader;
    std::uint64_t disk;
  };
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  const Row rows[] = {
      {{{"Resources/DynamicModelProfile", 3}, {"engine", "software"}}, 1, true, 0, 0},
      {{{"Resources/DynamicModelProfile", 2}, {"engine", "opengl"}}, 2, true, 0, 0},
      {{{"Resources/DynamicModelProfile", 0}, {"engine", "deferred"}}, 0, false, 0, 0},
      {{{"Resources/DynamicModelProfile", -1}}, 1, true, 0, 0},
      // The loader takes a quarter, at most 512 MiB.
      {{{"Resources/MaxCPUMemoryMB", 4096}}, 0, true, 536870912u, 0},
      // 2^43 MB is 2^63 bytes: eight tenths without overflow.
      {{{"DBCache/cacheSize", QVariant::fromValue<qulonglong>(8796093022208ull)}}, 0, true, 0,
       7378697629483820646u},
      // Too large for 64 bits: the budgets stay at the top.
      {{{"DBCache/cacheSize", QVariant::fromValue<qulonglong>(top)},
        {"Resources/MaxCPUMemoryMB", QVariant::fromValue<qulonglong>(top)}},
       0, true, 536870912u, top / 10 * 8 + top % 10 * 8 / 10},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(QStringList(row.values.keys()).join(',').toStdString());
    SettingsFile file(row.values);
    const RetrieverRead read(file.settings);
    EXPECT_EQ(read.model.dynamicModelProfile, row.profile);
    EXPECT_EQ(read.model.softwareEngine, row.software);
    EXPECT_EQ(read.loaderMemory, row.loader);
    EXPECT_EQ(read.budget.memoryBytes, read.model.maxCPUMemory - read.loaderMemory);
    EXPECT_EQ(read.budget.diskBytes, row.disk);
  }
}

TEST(LumerisPluginEngineSettings, AppliedToTheRunningEngine) {
  EngineSettingsModel::applyEngineSettings(nullptr); // nothing to apply to
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  // The fixture's viewer runs the OpenGL engine over Mesa.
  ASSERT_EQ(v.manager->getDMRenderer()->getEngineType(), kal::qzDMRenderer::DeferredEngine);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  const Wm4::ColorRGBA background = engine->getBackgroundColor();
  QSettings& settings = v.manager->getSettings();
  settings.setValue(QStringLiteral("deferred/useWireframe"), true);
  settings.setValue(QStringLiteral("backgroundColor"), QStringLiteral("#ff8000"));
  kal::kalActionManager* actions = v.manager->getActionManager();
  auto* xRay = new kal::kalAction(QStringLiteral("XRay"), QStringLiteral("X-ray"), actions);
  xRay->setEnabled(false);
  actions->addAction(xRay);
  EngineSettingsModel::applyEngineSettings(v.manager.get());
  EXPECT_TRUE(engine->getWireframe());
  // The X-ray view belongs to the OpenGL engine.
  EXPECT_TRUE(xRay->isEnabled());
  // The OpenGL engine's background is drawn by the display's blend pass.
  EXPECT_EQ(engine->getBackgroundColor()[0], background[0]);
  settings.setValue(QStringLiteral("deferred/useWireframe"), false);
  EngineSettingsModel::applyEngineSettings(v.manager.get());
  EXPECT_FALSE(engine->getWireframe());
  actions->removeAction(xRay);
  delete xRay;
}

// The plug-in object over the viewer's settings, without a GUI start.
struct PluginWithSettings {
  PluginWithSettings() {
    QString error;
    ok = manager.initSettings(QStringLiteral("3DAvaviLumerisX64"), error);
    plugin.setApplication(&manager);
  }
  kalviewertest::TestFolders folders;
  kal::PluginManager manager;
  kv::KevranePlugin plugin;
  bool ok = false;
};

struct CountingJob : kv::client::WorkerThread::JobInterface {};

TEST(LumerisPluginAttachedDocuments, CacheFolderUnderTheCacheDirectoryOnly) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  QSettings& settings = p.manager.getSettings();
  QTemporaryDir cache;
  QFile blocker(cache.filePath(QStringLiteral("blocked/attachedDocumentCache")));
  ASSERT_TRUE(QDir().mkpath(cache.filePath(QStringLiteral("blocked"))));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  struct Row {
    const char* name;
    QVariant directory;
    QString folder;
  };
  const Row rows[] = {
      {"absent", QVariant(), QString()},
      {"empty", QString(), QString()},
      {"blank", QStringLiteral("  "), QString()},
      {"set", cache.path(), cache.filePath(QStringLiteral("attachedDocumentCache"))},
      {"set, folder made on the way", cache.filePath(QStringLiteral("new/deeper")),
       cache.filePath(QStringLiteral("new/deeper/attachedDocumentCache"))},
      {"a file in the way", cache.filePath(QStringLiteral("blocked")), QString()},
  };
  kv::client::AttachedDocumentManager manager(&p.plugin);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.directory.isValid())
      settings.setValue(QStringLiteral("DBCache/cacheDirectory"), row.directory);
    else
      settings.remove(QStringLiteral("DBCache/cacheDirectory"));
    qztest::LogCapture log;
    EXPECT_EQ(manager.initializeForBuild(), !row.folder.isEmpty());
    EXPECT_EQ(manager.getCacheFolder(), row.folder);
    if (row.folder.isEmpty())
      EXPECT_TRUE(log.has(qz::WARNING, "", "Attached documents:"));
    else
      EXPECT_TRUE(QFileInfo(row.folder).isDir());
  }
  // Nothing was made outside the cache directory.
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("attachedDocumentCache")));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/attachedDocumentCache")));
}

TEST(LumerisPluginAttachedDocuments, FrameUpdaterTakesResultsAndBuildOpeningResets) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  kv::client::AttachedDocumentManager manager(&p.plugin);
  ASSERT_TRUE(p.manager.installFrameUpdater(&manager));
  for (int i = 0; i < 3; ++i) manager.addJob(std::make_unique<CountingJob>());
  bool busy = true;
  bool hasResults = false;
  for (int wait = 0; wait < 500 && busy; ++wait) {
    manager.getStatus(busy, hasResults);
    if (busy) QThread::msleep(2);
  }
  ASSERT_FALSE(busy);
  p.manager.onFrameUpdate();
  EXPECT_EQ(manager.getResultCount(), 3u);
  manager.getStatus(busy, hasResults);
  EXPECT_FALSE(hasResults);
  manager.initializeForBuild();
  EXPECT_EQ(manager.getResultCount(), 0u);
  EXPECT_TRUE(p.manager.removeFrameUpdater(&manager));
}

TEST(LumerisPluginAttachedDocuments, DeletedManagerLeavesTheFrameUpdaters) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  {
    kv::client::AttachedDocumentManager manager(&p.plugin);
    ASSERT_TRUE(p.manager.installFrameUpdater(&manager));
    manager.addJob(std::make_unique<CountingJob>());
  }
  const auto& updaters = p.manager.getFrameUpdaters();
  EXPECT_TRUE(updaters.empty());
  p.manager.onFrameUpdate(); // nothing left to call
  p.manager.cancelFrameUpdaters();
}

class CloudSearchStandIn : public kal::kalAction {
  Q_OBJECT
public:
  explicit CloudSearchStandIn(kal::kalActionManager* manager)
      : kal::kalAction(QStringLiteral("CloudSearchAction"), QStringLiteral("Search"), manager) {}
signals:
  void searchDone(int hits, unsigned int total);
  void searchFailed(const QString& error);
};

TEST(LumerisPluginSessionView, FollowsTheCloudActionsItFinds) {
  PluginWithSettings p;
  ASSERT_TRUE(p.ok);
  kal::kalActionManager* actions = p.manager.getActionManager();
  kv::client::SessionWidget view;
  EXPECT_EQ(view.connectCloudActions(nullptr), 0);
  EXPECT_EQ(view.connectCloudActions(actions), 0); // none registered yet

  // The search action as its own issue builds it; the get action without
  // the signals the view follows.
  auto* search = new CloudSearchStandIn(actions);
  auto* get = new kal::kalAction(QStringLiteral("CloudGetAction"), QStringLiteral("Get"), actions);
  actions->addAction(search);
  actions->addAction(get);
  qztest::LogCapture log;
  EXPECT_EQ(view.connectCloudActions(actions), 1);
  EXPECT_TRUE(log.has(qz::WARNING, "", "cannot follow getDone of CloudGetAction"));
  emit search->searchFailed(QStringLiteral("proxy unreachable"));
  EXPECT_EQ(view.getLastCloudError(), QStringLiteral("proxy unreachable"));
  emit search->searchDone(4, 12);
  EXPECT_TRUE(view.getLastCloudError().isEmpty());
  actions->removeAction(search);
  actions->removeAction(get);
  delete search;
  delete get;
}

} // namespace

#include "ReviewServicesTest.moc"
