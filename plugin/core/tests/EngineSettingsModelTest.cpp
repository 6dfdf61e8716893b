#include "PluginWithSettings.h"
#include "ViewerWith3DView.h"

#include <LumerisPlugin/DBCacheSettingsModel.h>
#include <LumerisPlugin/EngineSettingsModel.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

using kv::client::DBCacheSettingsModel;
using kv::client::EngineSettingsModel;
using lumerisplugintest::PluginWithSettings;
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

// What readRetrieverSettings gives for the plug-in over these settings; the
// keys it reads that the values leave out are removed.
struct RetrieverRead {
  explicit RetrieverRead(const QVariantMap& values) {
    QSettings& settings = p.manager.getSettings();
    for (const char* key : {"Resources/MaxCPUMemoryMB", "Resources/DynamicModelProfile", "engine",
                            "DBCache/cacheDirectory", "DBCache/cacheSize"})
      settings.remove(QString::fromLatin1(key));
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    EngineSettingsModel::readRetrieverSettings(p.plugin, model, cache, retriever, loaderMemory);
  }
  PluginWithSettings p;
  EngineSettingsModel model;
  DBCacheSettingsModel cache;
  ofLoader::GeometricDataRetrieverSettings retriever;
  std::uint64_t loaderMemory = 0;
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
  DBCacheSettingsModel cache;
  cache.readSettings(file.settings);
  EXPECT_TRUE(cache.cacheDirectory.isEmpty());
  EXPECT_EQ(cache.cacheSize, 0u);
}

TEST(LumerisPluginEngineSettings, StoredValuesAreConvertedAndBounded) {
  const RetrieverRead read({{"backgroundColor", "#102030"},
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
  EXPECT_EQ(read.cache.cacheDirectory, QStringLiteral("/data/cache"));
  EXPECT_EQ(read.cache.cacheSize, 4294967296u);
  EXPECT_EQ(read.loaderMemory, 201326592u);
  EXPECT_EQ(read.retriever.mMaxMemoryCacheSize, 603979776u);
  EXPECT_EQ(read.retriever.mMaxDiskCacheSize, 3435973836u);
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
    const RetrieverRead read(row.values);
    EXPECT_EQ(read.model.dynamicModelProfile, row.profile);
    EXPECT_EQ(read.model.softwareEngine, row.software);
    EXPECT_EQ(read.loaderMemory, row.loader);
    EXPECT_EQ(read.retriever.mMaxMemoryCacheSize, read.model.maxCPUMemory - read.loaderMemory);
    EXPECT_EQ(read.retriever.mMaxDiskCacheSize, row.disk);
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
  EngineSettingsModel::applyEngineSettings(v.plugin);
  EXPECT_TRUE(engine->getWireframe());
  // The X-ray view belongs to the OpenGL engine.
  EXPECT_TRUE(xRay->isEnabled());
  // The OpenGL engine's background is drawn by the display's blend pass.
  EXPECT_EQ(engine->getBackgroundColor()[0], background[0]);
  settings.setValue(QStringLiteral("deferred/useWireframe"), false);
  EngineSettingsModel::applyEngineSettings(v.plugin);
  EXPECT_FALSE(engine->getWireframe());
  actions->removeAction(xRay);
  delete xRay;
}

} // namespace
