/*
 * Follows the engine settings from their stored keys into EngineSettingsModel and
 * DBCacheSettingsModel, and from there into a live engine, its loader and its caches. The first
 * cases need no viewer: they read, write and compare models over a settings file or the settings
 * of a plug-in fixture. The later ones start a viewer, change its settings, apply them through the
 * plug-in or the model, and read the result back from passes, display, loader and actions. Between
 * the two, collectPasses is tried on hand-built pipelines, since the viewer cases use it to find
 * the passes they inspect. The registry of declared defaults is shared by the process, so the case
 * that fills it clears it before and after.
 */
#include "PluginWithSettings.h"
#include "ViewerWith3DView.h"
#include "ViewerWithHub.h"

#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/DBCacheSettingsModel.h>
#include <LumerisPlugin/EngineSettingsModel.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <qzRendering/SSAOPass.h>
#include <qzRendering/SmoothAAPass.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace {

using kv::client::DBCacheSettingsModel;
using kv::client::EngineSettingsModel;
using lumerisplugintest::InstalledBuild;
using lumerisplugintest::PluginWithSettings;
using lumerisplugintest::StartedViewer;
using lumerisplugintest::ViewerWith3DView;

// A settings file of its own for each case.
struct SettingsFile {
  // The file is filled and synced before a test sees it. An empty map gives settings without a
  // single key, which is how the missing-key case and the write cases start.
  explicit SettingsFile(const QVariantMap& values) : settings(folder.filePath("s.ini"), QSettings::IniFormat) {
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    settings.sync();
  }
  // The folder must stay declared before the settings: its path is needed to open the file, and in
  // reverse order of destruction the settings are written out before the folder is removed.
  QTemporaryDir folder;
  QSettings settings;
};

// What readRetrieverSettings gives for the plug-in over these settings; the
// keys it reads that the values leave out are removed.
struct RetrieverRead {
  // The order matters: the listed keys are removed first, then the given values are stored, and
  // only then is the model read. A value left by the fixture would otherwise pass for a missing
  // key. Other keys keep what the fixture holds unless the map sets them.
  explicit RetrieverRead(const QVariantMap& values) {
    QSettings& settings = p.manager.getSettings();
    for (const char* key : {"Resources/MaxCPUMemoryMB", "Resources/DynamicModelProfile", "engine",
                            "DBCache/cacheDirectory", "DBCache/cacheSize"})
      settings.remove(QString::fromLatin1(key));
    for (auto it = values.begin(); it != values.end(); ++it) settings.setValue(it.key(), it.value());
    // Fills all four results in one call: both models, the retriever's limits and the loader's
    // share of the memory.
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
  // Both flags are set first, so that finding them false proves that reading overwrites a field
  // whose key is missing instead of leaving it alone.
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
  // Covers the conversions in one go: a colour from text, a flag given as the word "true", sizes
  // in MB turned into bytes, and a thread count of 40 cut to the upper bound of 16.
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
  // 768 MB times 1048576 is 805306368 bytes; the GPU and disk cache sizes are scaled in the same
  // way.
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
  // The CPU memory is split: a quarter, 201326592, goes to the loader and the other 603979776 to
  // the retriever's memory cache. The disk cache gets eight tenths of 4294967296, which is
  // 3435973836.8 and is rounded down.
  EXPECT_EQ(read.loaderMemory, 201326592u);
  EXPECT_EQ(read.retriever.mMaxMemoryCacheSize, 603979776u);
  EXPECT_EQ(read.retriever.mMaxDiskCacheSize, 3435973836u);
}

TEST(LumerisPluginEngineSettings, ProfileEngineAndBudgetRows) {
  // A row holds the stored values and what must come out of them: the profile, the engine choice,
  // the loader's memory and the disk cache limit. Keys a row leaves out are missing for the read.
  struct Row {
    QVariantMap values;
    std::int32_t profile;
    bool software;
    std::uint64_t loader;
    std::uint64_t disk;
  };
  const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
  // Profiles 0 to 2 are kept and 3 or -1 become 1. Any engine name but "deferred" gives the
  // software engine, "opengl" included. A quarter of 4096 MB would be 1 GiB, so the cap of 512 MiB
  // applies. For 2^63 bytes, multiplying by 8 before dividing by 10 would overflow; the last row
  // therefore writes its expected value as top / 10 * 8 plus the share of the remainder.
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
    // Names the failing row by its keys, since all rows run through the same checks.
    SCOPED_TRACE(QStringList(row.values.keys()).join(',').toStdString());
    const RetrieverRead read(row.values);
    EXPECT_EQ(read.model.dynamicModelProfile, row.profile);
    EXPECT_EQ(read.model.softwareEngine, row.software);
    EXPECT_EQ(read.loaderMemory, row.loader);
    // Whatever the loader doesn't take belongs to the memory cache, so the two always add up to
    // the CPU memory, also when that is zero or at the top of the range.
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
  // Kept as a copy from before the settings are applied, to show below that the engine's own
  // background stays as it was.
  const Wm4::ColorRGBA background = engine->getBackgroundColor();
  QSettings& settings = v.manager->getSettings();
  settings.setValue(QStringLiteral("deferred/useWireframe"), true);
  settings.setValue(QStringLiteral("backgroundColor"), QStringLiteral("#ff8000"));
  kal::kalActionManager* actions = v.manager->getActionManager();
  // The action starts disabled, so that finding it enabled afterwards can only come from applying
  // the settings.
  auto* xRay = new kal::kalAction(QStringLiteral("XRay"), QStringLiteral("X-ray"), actions);
  xRay->setEnabled(false);
  actions->addAction(xRay);
  EngineSettingsModel::applyEngineSettings(v.plugin);
  EXPECT_TRUE(engine->getWireframe());
  // The X-ray view belongs to the OpenGL engine.
  EXPECT_TRUE(xRay->isEnabled());
  // The OpenGL engine's background is drawn by the display's blend pass.
  EXPECT_EQ(engine->getBackgroundColor()[0], background[0]);
  // Applying a second time with the flag off shows that the stored value is read anew at each call
  // and that the wireframe can be taken back.
  settings.setValue(QStringLiteral("deferred/useWireframe"), false);
  EngineSettingsModel::applyEngineSettings(v.plugin);
  EXPECT_FALSE(engine->getWireframe());
  // The action is taken out of the manager before it is deleted, so the manager isn't left with a
  // pointer to it.
  actions->removeAction(xRay);
  delete xRay;
}

// A fresh model holds the declared defaults and never the stored wireframe.
TEST(LumerisPluginEngineSettings, AFreshModelHoldsTheDeclaredDefaults) {
  // The registry is static and may hold values from earlier cases. It is cleared, then filled by a
  // temporary plug-in, whose declarations stay after it is gone. The engine key is registered
  // separately, and it is what makes softwareEngine false below.
  kal::KalControlCenter::ClearSettingsValues();
  kv::KevranePlugin().declareDefaultSettings();
  kal::KalControlCenter::RegisterSetting(QStringLiteral("engine"), QStringLiteral("deferred"),
                                         &kal::KalControlCenter::noOp);
  EngineSettingsModel model;
  EXPECT_EQ(model.backgroundColor, QColor(192, 192, 192));
  // The declared sizes are in bytes once in the model: 768 MB for the CPU and 1024 MB for the GPU.
  EXPECT_EQ(model.maxCPUMemory, 805306368u);
  EXPECT_EQ(model.maxGPUMemory, 1073741824u);
  EXPECT_EQ(model.maxTriangleCount, 24000000u);
  EXPECT_EQ(model.dynamicModelProfile, kv::client::DMP_Standard);
  EXPECT_FALSE(model.useSSAO);
  EXPECT_TRUE(model.useFXAA);
  EXPECT_FALSE(model.useED);
  EXPECT_FALSE(model.useWireframe);
  EXPECT_FALSE(model.uniformBackground);
  EXPECT_TRUE(model.hardwareInstancing);
  EXPECT_EQ(model.softMaxLoadedInstances, 10000u);
  EXPECT_EQ(model.softMaxLoadedTriangles, 3000000u);
  EXPECT_EQ(model.softThreadCount, 4);
  EXPECT_FALSE(model.contouringEnabled);
  EXPECT_TRUE(model.contouringFastMode);
  EXPECT_FALSE(model.softwareEngine);
  // The defaults again keep what the wireframe was.
  model.useWireframe = true;
  model.useSSAO = true;
  // Both flags were switched on by hand. SSAO falls back to its default of false while the
  // wireframe stays on, so loadDefaults is not the same as assigning a fresh model.
  model.loadDefaults();
  EXPECT_TRUE(model.useWireframe);
  EXPECT_FALSE(model.useSSAO);
  kal::KalControlCenter::ClearSettingsValues();
}

TEST(LumerisPluginEngineSettings, WrittenThenReadBackEqualAndInTheStoredForms) {
  EngineSettingsModel model;
  model.backgroundColor = QColor(0x10, 0x20, 0x30);
  // The sizes are whole numbers of MB, since the file stores MB; anything finer would not survive
  // the round trip.
  model.maxCPUMemory = 768 * 1048576ull;
  model.maxGPUMemory = 4096 * 1048576ull;
  model.maxTriangleCount = 5000000;
  model.dynamicModelProfile = kv::client::DMP_Disabled;
  model.useSSAO = model.useED = model.useWireframe = model.uniformBackground = true;
  model.useFXAA = model.hardwareInstancing = false;
  model.softMaxLoadedInstances = 7;
  model.softMaxLoadedTriangles = 8;
  // The highest count that reading accepts. A larger one would come back as 16 and make the models
  // differ.
  model.softThreadCount = 16;
  model.contouringEnabled = true;
  model.contouringFastMode = false;
  for (const bool software : {true, false}) {
    model.softwareEngine = software;
    // Each engine choice gets a new, empty file, so a key that writeSettings forgot could not be
    // found there from the round before.
    SettingsFile file({});
    model.writeSettings(file.settings);
    EXPECT_EQ(file.settings.value("backgroundColor").toString(), "#102030");
    EXPECT_EQ(file.settings.value("engine").toString(), software ? "software" : "deferred");
    EXPECT_EQ(file.settings.value("Resources/MaxCPUMemoryMB").toULongLong(), 768u);
    EXPECT_EQ(file.settings.value("Resources/DynamicModelProfile").toInt(), 0);
    EngineSettingsModel read;
    read.readSettings(file.settings);
    // Asked in both directions, as the comparison has to be symmetric.
    EXPECT_FALSE(model.isDifferent(read));
    EXPECT_FALSE(read.isDifferent(model));
  }
  // Memories go down to whole MB.
  model.maxCPUMemory += 1048575;
  SettingsFile file({});
  model.writeSettings(file.settings);
  EXPECT_EQ(file.settings.value("Resources/MaxCPUMemoryMB").toULongLong(), 768u);
}

TEST(LumerisPluginEngineSettings, EveryFieldCountsButFastModeOnlyWithContouring) {
  using Change = void (*)(EngineSettingsModel&);
  // Each entry changes one field of a copy, so a field that isDifferent leaves out fails under its
  // own index. A new field of the model needs an entry here. Fast mode has its own check further
  // down, because it counts only under a condition.
  const Change changes[] = {
      [](EngineSettingsModel& m) { m.useSSAO = !m.useSSAO; },
      [](EngineSettingsModel& m) { m.useFXAA = !m.useFXAA; },
      [](EngineSettingsModel& m) { m.useED = !m.useED; },
      [](EngineSettingsModel& m) { m.useWireframe = !m.useWireframe; },
      [](EngineSettingsModel& m) { m.uniformBackground = !m.uniformBackground; },
      [](EngineSettingsModel& m) { m.hardwareInstancing = !m.hardwareInstancing; },
      [](EngineSettingsModel& m) { ++m.maxCPUMemory; },
      [](EngineSettingsModel& m) { ++m.maxTriangleCount; },
      [](EngineSettingsModel& m) { ++m.maxGPUMemory; },
      [](EngineSettingsModel& m) { m.dynamicModelProfile = kv::client::DMP_High; },
      [](EngineSettingsModel& m) { ++m.softMaxLoadedInstances; },
      [](EngineSettingsModel& m) { ++m.softMaxLoadedTriangles; },
      [](EngineSettingsModel& m) { ++m.softThreadCount; },
      [](EngineSettingsModel& m) { m.contouringEnabled = !m.contouringEnabled; },
      [](EngineSettingsModel& m) { m.softwareEngine = !m.softwareEngine; },
      [](EngineSettingsModel& m) { m.backgroundColor = QColor(1, 2, 3); },
  };
  EngineSettingsModel base;
  // Fixed here so that the entry which sets the high profile is a real change, whatever the
  // registry gives a fresh model.
  base.dynamicModelProfile = kv::client::DMP_Standard;
  for (std::size_t index = 0; index < std::size(changes); ++index) {
    EngineSettingsModel other = base;
    changes[index](other);
    EXPECT_TRUE(base.isDifferent(other)) << index;
  }
  // The two models differ in fast mode alone; contouring is set to the same value on both sides
  // each time, first off and then on.
  EngineSettingsModel fast = base;
  fast.contouringFastMode = !base.contouringFastMode;
  base.contouringEnabled = false;
  fast.contouringEnabled = false;
  EXPECT_FALSE(base.isDifferent(fast)) << "fast mode means nothing without contouring";
  base.contouringEnabled = true;
  fast.contouringEnabled = true;
  EXPECT_TRUE(base.isDifferent(fast));

  DBCacheSettingsModel cache;
  EXPECT_TRUE(cache.cacheDirectory.isEmpty());
  // A fresh cache model starts at 1, while reading a missing key gives 0.
  EXPECT_EQ(cache.cacheSize, 1u);
  DBCacheSettingsModel other = cache;
  EXPECT_FALSE(cache.isDifferent(other));
  other.cacheSize = 2;
  EXPECT_TRUE(cache.isDifferent(other));
  // Copied back first, so that the directory is the only difference and the changed size can't be
  // what is noticed.
  other = cache;
  other.cacheDirectory = QStringLiteral("/cache");
  EXPECT_TRUE(cache.isDifferent(other));
}

// Depth first through meta passes, each sub-pipeline's passes right after
// the meta pass that runs it.
TEST(LumerisPluginEngineSettings, PassesCollectedInOrderThroughMetaPasses) {
  // The smallest meta pass that can be built: it only holds a sub-pipeline. Its two empty
  // overrides are enough because the passes are collected and not run. The true in the constructor
  // makes it own the pipeline it is given.
  struct Meta : qz::qzGenericMetaPass {
    explicit Meta(qz::qzGenericPassPipeline* sub) : qz::qzGenericMetaPass("meta") { setSubPipeline(sub, true); }
    void setCurrentContext(qz::qzGenericRenderingContext*) override {}
    void run() override {}
  };
  // The pipelines own the passes and release them.
  kv::BlendPass* blends[4];
  for (kv::BlendPass*& blend : blends) blend = new kv::BlendPass("blend", nullptr);
  auto* inner = new qz::qzGenericPassPipeline();
  // The inner pipeline has two configurations, and the walk is expected to enter both in the order
  // they were added, not just one of them.
  qz::qzGenericPassPipeline::Configuration first("a", ""), second("b", "");
  first.pushPass(blends[1]);
  second.pushPass(blends[2]);
  ASSERT_TRUE(inner->addConfiguration(first));
  ASSERT_TRUE(inner->addConfiguration(second));
  qz::qzGenericPassPipeline outer;
  qz::qzGenericPassPipeline::Configuration standard("standard", "");
  standard.pushPass(blends[0]);
  standard.pushPass(new Meta(inner));
  standard.pushPass(blends[3]);
  ASSERT_TRUE(outer.addConfiguration(standard));
  const qz::qzGenericPassPipeline::Configuration& top = *outer.getConfiguration("standard");
  std::vector<kv::BlendPass*> found;
  // With true the walk goes down into the meta pass, so blends 1 and 2 come between 0 and 3. With
  // false it stays at the top level and finds only 0 and 3.
  EngineSettingsModel::collectPasses(top, found, true);
  EXPECT_EQ(found, (std::vector<kv::BlendPass*>{blends[0], blends[1], blends[2], blends[3]}));
  found.clear();
  EngineSettingsModel::collectPasses(top, found, false);
  EXPECT_EQ(found, (std::vector<kv::BlendPass*>{blends[0], blends[3]}));
  // The element type of the vector selects the passes. There are only blend passes here, so asking
  // for SSAO passes gives nothing.
  std::vector<qz::FX::SSAOPass*> none;
  EngineSettingsModel::collectPasses(top, none, true);
  EXPECT_TRUE(none.empty());

  // A meta pass may run a pipeline it does not own, even one that leads back
  // to a pipeline being walked: each is walked once, so the walk ends.
  qz::qzGenericPassPipeline::Configuration looping("loop", "");
  auto* loopBlend = new kv::BlendPass("blend", nullptr);
  looping.pushPass(loopBlend);
  auto* back = new Meta(nullptr);
  // Must be false: the outer pipeline is a local variable and already owns the inner one, so an
  // owning pass would release it a second time.
  back->setSubPipeline(&outer, false);
  looping.pushPass(back);
  ASSERT_TRUE(inner->addConfiguration(looping));
  found.clear();
  EngineSettingsModel::collectPasses(top, found, true);
  // The new blend comes after those of the configurations added earlier. Blends 0 and 3 appear
  // once, although the added pass leads back to the pipeline that holds them.
  EXPECT_EQ(found, (std::vector<kv::BlendPass*>{blends[0], blends[1], blends[2], loopBlend, blends[3]}));

  // A chain of 100,000 meta passes, each running the next pipeline, is
  // walked to the blend pass at its end. The chain owns nothing, so that
  // its pipelines go one by one.
  std::vector<std::unique_ptr<qz::qzGenericPassPipeline>> chain(100000);
  for (auto& link : chain) link = std::make_unique<qz::qzGenericPassPipeline>();
  auto* last = new kv::BlendPass("blend", nullptr);
  for (std::size_t index = 0; index < chain.size(); ++index) {
    qz::qzGenericPassPipeline::Configuration step("step", "");
    // Each pipeline gets one pass: a meta pass to its successor, or in the last one the blend pass
    // that the walk has to reach.
    if (index + 1 < chain.size()) {
      auto* link = new Meta(nullptr);
      link->setSubPipeline(chain[index + 1].get(), false);
      step.pushPass(link);
    } else {
      step.pushPass(last);
    }
    ASSERT_TRUE(chain[index]->addConfiguration(step));
  }
  found.clear();
  EngineSettingsModel::collectPasses(*chain.front()->getConfiguration("step"), found, true);
  EXPECT_EQ(found, std::vector<kv::BlendPass*>{last});
}

// Gives an empty vector when the engine has no pipeline or no configuration of that name. A loop
// over the result then checks nothing, which is why the callers also ask for it not to be empty.
template <typename Pass>
std::vector<Pass*> passesOf(const qz::qzEngineInterface* engine, const char* name) {
  std::vector<Pass*> passes;
  const qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
  if (const auto* configuration = pipeline ? pipeline->getConfiguration(name) : nullptr)
    EngineSettingsModel::collectPasses(*configuration, passes, true);
  return passes;
}

// Brings a colour name into the form the engine holds, each channel from 0 to 1 and the alpha at
// 1. For "#ff8000" that is 1, 128 / 255 or about 0.502, and 0.
Wm4::ColorRGBA opaque(const char* name) {
  const QColor colour(QString::fromLatin1(name));
  return Wm4::ColorRGBA(static_cast<float>(colour.redF()), static_cast<float>(colour.greenF()),
                        static_cast<float>(colour.blueF()), 1.0f);
}

TEST(LumerisPluginEngineSettings, AppliedToTheOpenGLPassesDisplayAndAnnotations) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  ASSERT_EQ(v.viewer.getDMRenderer()->getEngineType(), kal::qzDMRenderer::DeferredEngine);
  qz::qzEngineInterface* engine = v.viewer.getDMRenderer()->getEngine();
  kv::client::KevraneDisplay* display = v.plugin->editKevraneDisplay();
  ASSERT_NE(display, nullptr);
  ASSERT_NE(display->getAnnotationRenderer(), nullptr);
  QSettings& settings = v.viewer.getSettings();
  kal::kalActionManager* actions = v.viewer.getActionManager();
  // The flag goes on, off and on again, so each round has to undo the one before. The policy name
  // is matched with its case: "Lock" gives 2 and "Billboard" 1, but "lock" is unknown and gives 0.
  const struct {
    bool on;
    const char* colour;
    const char* policy;
    std::int32_t orientation;
  } cases[] = {{true, "#336699", "Lock", 2}, {false, "#ff8000", "Billboard", 1}, {true, "#000000", "lock", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    settings.setValue(QStringLiteral("deferred/useSSAO"), c.on);
    // Set opposite to the other flags, so that mixing up the smoothing with one of them shows.
    settings.setValue(QStringLiteral("deferred/useFXAA"), !c.on);
    settings.setValue(QStringLiteral("deferred/useED"), c.on);
    settings.setValue(QStringLiteral("deferred/uniformBackground"), c.on);
    settings.setValue(QStringLiteral("backgroundColor"), QString::fromLatin1(c.colour));
    settings.setValue(QStringLiteral("Annotation/orientationPolicy"), QString::fromLatin1(c.policy));
    // Disabled beforehand, so that the check after applying doesn't pass on an action that was
    // enabled all along. An action the viewer doesn't have is skipped.
    for (const char* name : {"renderingMode", "XRay"})
      if (kal::kalAction* action = actions->getActionByName(name)) action->setEnabled(false);
    v.plugin->applySettings();
    // The settings have to reach the passes of both configurations, not just the one used for the
    // normal view.
    for (const char* configuration : {"standard", "Screenshot"}) {
      SCOPED_TRACE(configuration);
      for (qz::FX::SSAOPass* pass : passesOf<qz::FX::SSAOPass>(engine, configuration))
        EXPECT_EQ(pass->isEnabled(), c.on);
      const auto smoothing = passesOf<qz::FX::SmoothAAPass>(engine, configuration);
      EXPECT_FALSE(smoothing.empty());
      for (qz::FX::SmoothAAPass* pass : smoothing) EXPECT_EQ(pass->isEnabled(), !c.on);
      for (auto* pass : passesOf<kv::client::FX::VisualStateTablePostProcess>(engine, configuration))
        EXPECT_EQ(pass->isOutline(), c.on);
    }
    // The loops above would pass on empty lists, so the standard configuration is checked to hold
    // these passes at all.
    EXPECT_FALSE(passesOf<qz::FX::SSAOPass>(engine, "standard").empty());
    EXPECT_FALSE(passesOf<kv::client::FX::VisualStateTablePostProcess>(engine, "standard").empty());
    EXPECT_EQ(display->getOFGeometryManager()->isDrawCutPlaneEdges(), c.on);
    for (const char* name : {"renderingMode", "XRay"})
      if (kal::kalAction* action = actions->getActionByName(name)) {
        EXPECT_TRUE(action->isEnabled()) << name;
      }
    const auto blends = passesOf<kv::BlendPass>(engine, "standard");
    ASSERT_FALSE(blends.empty());
    for (const kv::BlendPass* blend : blends) {
      EXPECT_EQ(blend->isUniformBackground(), c.on);
      EXPECT_EQ(blend->getBackgroundColor(), opaque(c.colour));
    }
    EXPECT_EQ(display->getAnnotationRenderer()->editRendererSettings().mOrientationPolicy, c.orientation);
  }
}

TEST(LumerisPluginEngineSettings, AppliedToTheLoaderAndTheCachesInTheBuildUnit) {
  StartedViewer v(false, {{"engine", "deferred"}});
  ASSERT_TRUE(v.ok);
  QSettings& settings = v.viewer.getSettings();
  settings.setValue(QStringLiteral("Resources/MaxTriangleCount"), 5000000);
  settings.setValue(QStringLiteral("Resources/MaxGPUMemoryMB"), 512);
  settings.setValue(QStringLiteral("Resources/MaxCPUMemoryMB"), 768);
  settings.setValue(QStringLiteral("Resources/DynamicModelProfile"), 2);
  settings.setValue(QStringLiteral("DBCache/cacheSize"), 4096);
  // Fetched again after each opening of a build, in case the display then has another client.
  ofLoader::ResourceRequestClient* loader = v.plugin->editKevraneDisplay()->editOFResourceRequestClient();
  ASSERT_NE(loader, nullptr);
  // The build of the first opening is in millimetres, the second in metres.
  std::string metres = InstalledBuild::properties();
  // Inserted right after the opening brace of the JSON object. The comma at the end joins it to
  // the members that follow.
  metres.insert(1, R"("unit":"meter",)");
  // The same length in the unit of the open build: 3 in millimetres is 0.003 in metres. The first
  // round runs on the build the fixture opened.
  for (const float distance : {3.0f, 0.003f}) {
    SCOPED_TRACE(distance);
    v.plugin->applySettings();
    std::uint64_t triangles = 0, gpu = 0, lowDef = 0;
    float fullLoad = 0, projected = 0;
    loader->getLoadingParameters(triangles, gpu, fullLoad, projected, lowDef);
    EXPECT_EQ(triangles, 5000000u);
    EXPECT_EQ(gpu, 536870912u);
    EXPECT_FLOAT_EQ(fullLoad, distance);
    EXPECT_FLOAT_EQ(projected, 2.5f);
    EXPECT_EQ(lowDef, v.plugin->getProfileSetting(kv::client::DMP_High));
    ofLoader::GeometricDataRetrieverSettings retriever;
    ofLoader::GeometricDataRetrieverStats stats;
    loader->getDataRetrieverSettings(retriever, stats);
    // The disk budget of 4294967296 bytes is shared out: eight tenths go to the retriever and a
    // fifth, 858993459, to the cache of builds. Both are rounded down, so together they are one
    // byte below the whole.
    EXPECT_EQ(retriever.mMaxDiskCacheSize, 3435973836u);
    EXPECT_EQ(retriever.mMaxMemoryCacheSize, 603979776u);
    ASSERT_NE(v.plugin->editBuildsCache(), nullptr);
    EXPECT_EQ(v.plugin->editBuildsCache()->getMaxSize(), 858993459u);
    std::uint64_t current = 0, loaderMemory = 0;
    ASSERT_NE(v.plugin->editKevraneDisplay()->getResourceController(), nullptr);
    v.plugin->editKevraneDisplay()->getResourceController()->getThreadMemoryInfo(current, loaderMemory);
    EXPECT_EQ(loaderMemory, 201326592u);
    // Opens the build in metres at the end of the round, so that the next round applies the same
    // settings to it. Only the distance is expected to change.
    ASSERT_TRUE(v.plugin->loadDMU(qz::Url(), {}, {}, v.build.repository(), metres));
    loader = v.plugin->editKevraneDisplay()->editOFResourceRequestClient();
    ASSERT_NE(loader, nullptr);
  }
  v.viewer.finish();
}

TEST(LumerisPluginEngineSettings, AppliedToTheSoftwareEngineAndItsFeed) {
  StartedViewer v(false, {{"engine", "software"}});
  ASSERT_TRUE(v.ok);
  ASSERT_EQ(v.viewer.getDMRenderer()->getEngineType(), kal::qzDMRenderer::SoftwareEngine);
  auto* engine = dynamic_cast<qz::qzSoftwareRendererEngine*>(v.viewer.getDMRenderer()->getEngine());
  ASSERT_NE(engine, nullptr);
  kv::client::SoftEngineSceneUpdater* feed = v.plugin->editKevraneDisplay()->editSoftEngineSceneUpdater();
  ASSERT_NE(feed, nullptr);
  QSettings& settings = v.viewer.getSettings();
  kal::kalActionManager* actions = v.viewer.getActionManager();
  auto* xRay = actions->getActionByName(QStringLiteral("XRay"));
  // Holds the action only if the viewer had none and the test made one. It is declared after the
  // viewer and so goes first; as a QObject it then leaves its parent, which won't delete it again.
  std::unique_ptr<kal::kalAction> ours;
  if (!xRay) {
    ours = std::make_unique<kal::kalAction>(QStringLiteral("XRay"), QStringLiteral("X-ray"), actions);
    actions->addAction(ours.get());
    xRay = ours.get();
  }
  using Contouring = qz::qzSoftwareRendererPassGeometryContouring;
  // Fast mode has no effect while contouring is off. The threads are kept between 1 and 16, so 40
  // becomes 16 and 0 becomes 1. The triangles are capped at 2147483647: 2147483648 is one above
  // that, and 5000000000 would turn into 705032704 if it were simply cut to 32 bits.
  const struct {
    bool enabled;
    bool fast;
    Contouring::tContourRenderingMode mode;
    QVariant threads;
    QVariant triangles;
    std::uint32_t loadedTriangles;
    std::uint32_t coreCount;
    const char* colour;
  } cases[] = {
      {false, true, Contouring::CONTOURS_OFF, 3, 1000, 1000, 3, "#ff8000"},
      {true, true, Contouring::CONTOURS_FAST, 40, QVariant::fromValue<qulonglong>(5000000000ull), 2147483647u, 16,
       "#102030"},
      {true, false, Contouring::CONTOURS_FULL, 0, 2147483648u, 2147483647u, 1, "#ffffff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.colour);
    settings.setValue(QStringLiteral("SoftRenderer/contouringEnabled"), c.enabled);
    settings.setValue(QStringLiteral("SoftRenderer/contouringFastMode"), c.fast);
    settings.setValue(QStringLiteral("SoftRenderer/noThreads"), c.threads);
    settings.setValue(QStringLiteral("SoftRenderer/maxNoLoadedTriangles"), c.triangles);
    settings.setValue(QStringLiteral("SoftRenderer/maxNoLoadedInstances"), 1234);
    settings.setValue(QStringLiteral("backgroundColor"), QString::fromLatin1(c.colour));
    // Enabled before each round, so that finding it disabled is the work of applying the settings.
    xRay->setEnabled(true);
    v.plugin->applySettings();
    const qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
    ASSERT_NE(pipeline, nullptr);
    const auto* active = pipeline->getConfiguration(pipeline->getActiveConfiguration());
    ASSERT_NE(active, nullptr);
    // Counts the passes that were checked, as the loop would also succeed on a configuration
    // without any contouring pass.
    int contouring = 0;
    for (const qz::qzGenericPass* pass : active->getPasses())
      if (const auto* found = dynamic_cast<const Contouring*>(pass)) {
        ++contouring;
        EXPECT_EQ(found->getContouringMode(), c.mode);
      }
    EXPECT_GT(contouring, 0);
    EXPECT_EQ(engine->getSoftwareContext()->noThreads, c.coreCount);
    EXPECT_EQ(feed->getMaxLoadedTriangles(), c.loadedTriangles);
    EXPECT_EQ(feed->getMaxLoadedInstances(), 1234u);
    // Unlike the OpenGL engine, the software engine takes the background colour itself.
    EXPECT_EQ(engine->getBackgroundColor(), opaque(c.colour));
    EXPECT_FALSE(xRay->isEnabled()) << "the X-ray view needs the OpenGL engine";
  }
  // Done while the pointer still owns the action, which is deleted only when the test ends.
  if (ours) actions->removeAction(ours.get());
}

// The plug-in makes its display before anyone applies; a plug-in without one
// still gets what the engine itself takes, and nothing else is touched.
TEST(LumerisPluginEngineSettings, AnEngineWithoutDisplayTakesWhatItCan) {
  ViewerWith3DView v;
  ASSERT_TRUE(v.ok);
  // Made directly and given the running viewer's application, so it reaches a real engine but has
  // no display of its own.
  kv::KevranePlugin bare;
  bare.setApplication(v.manager.get());
  ASSERT_EQ(bare.editKevraneDisplay(), nullptr);
  qz::qzEngineInterface* engine = v.manager->getDMRenderer()->getEngine();
  v.manager->getSettings().setValue(QStringLiteral("deferred/useWireframe"), true);
  EngineSettingsModel::applyEngineSettings(&bare);
  EXPECT_TRUE(engine->getWireframe());
  // Without a display there is no annotation renderer to set, and the call has to cope with that.
  EngineSettingsModel::applyOrientationPolicy(QStringLiteral("Lock"), bare);
  // The old text shows that reading replaces the string. The expected value is whatever the
  // settings hold, which is empty if the key is missing.
  QString policy = QStringLiteral("stale");
  EngineSettingsModel::readOrientationPolicy(policy, v.manager->getSettings());
  EXPECT_EQ(policy, v.manager->getSettings().value(QStringLiteral("Annotation/orientationPolicy")).toString());
  v.manager->getSettings().setValue(QStringLiteral("deferred/useWireframe"), false);
  EngineSettingsModel::applyEngineSettings(&bare);
  EXPECT_FALSE(engine->getWireframe());
}

} // namespace
