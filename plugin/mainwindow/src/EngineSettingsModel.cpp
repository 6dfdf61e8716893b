/*
 * Keeps the engine settings as one record and moves it between the declared defaults, QSettings
 * and the running engine. One template, readFields, fills the record from either source, so both
 * share the same keys and conversions. applyEngineSettings builds a fresh record from the stored
 * settings, so an edited record reaches the engine only once its values are in the store. Memory
 * is held in bytes here and stored in megabytes. The passes to switch are found with
 * collectPasses, which also looks inside nested pipelines.
 */
#include <LumerisPlugin/EngineSettingsModel.h>

#include "SizeArithmetic.h"

#include <LumerisPlugin/EngineSearch.h>
#include <LumerisPlugin/BlendPass.h>
#include <LumerisPlugin/DBCacheSettingsModel.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/LocalBuildsCache.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/VisualStateTablePostProcess.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <LiveGenCore/GeometricDataRetrieverInterface.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenCore/ofUnit.h>
#include <qzRendering/SSAOPass.h>
#include <qzRendering/SmoothAAPass.h>
#include <qzSceneGraph/qzAnnotationRendererInterface.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPass.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>

#include <Wm4/ColorRGBA.h>

#include <QSettings>

#include <algorithm>
#include <cassert>
#include <limits>
#include <unordered_set>
#include <utility>

namespace kv::client {

namespace {

// Reached once maxCPUMemory passes 2048 MB, a quarter of which is 512 MB; see
// readRetrieverSettings.
constexpr std::uint64_t kLoaderMemoryCap = 512 * kMegabyte;
constexpr std::int32_t kMaxThreads = 16;
constexpr std::uint64_t kSoftLimitCap = std::numeric_limits<std::int32_t>::max();

// Where the fields come from: the declared default texts or the stored
// settings. Each gives a key's text, flag and number.
struct DeclaredDefaults {
  static QString text(const char* key) { return kal::KalControlCenter::GetDefaultSettingsValue(QString::fromLatin1(key)); }
  // Only the exact text "true" counts; "True", "1" and an empty text all give false.
  bool flag(const char* key) const { return text(key) == QLatin1String("true"); }
  std::uint64_t number(const char* key) const { return text(key).toULongLong(); }
  std::int64_t signedNumber(const char* key) const { return text(key).toLongLong(); }
};

// Holds a reference, so it must not outlive the QSettings it wraps; readSettings uses it only as a
// temporary. A missing key yields an invalid QVariant, which reads as empty text, false or 0 and
// not as the declared default.
struct StoredSettings {
  const QSettings& settings;
  QVariant value(const char* key) const { return settings.value(QString::fromLatin1(key)); }
  QString text(const char* key) const { return value(key).toString(); }
  bool flag(const char* key) const { return value(key).toBool(); }
  std::uint64_t number(const char* key) const { return value(key).toULongLong(); }
  // Signed, so that a negative entry is still negative when readFields checks its range.
  std::int64_t signedNumber(const char* key) const { return value(key).toLongLong(); }
};

void setValue(QSettings& settings, const char* key, const QVariant& value) {
  settings.setValue(QString::fromLatin1(key), value);
}

// The match is exact and case-sensitive. An empty or unknown policy, such as one that was never
// stored, falls back to automatic.
std::int32_t orientationValue(const QString& policy) {
  using Settings = qz::qzAnnotationRendererInterface::AnnotationRenderSettings;
  if (policy == QLatin1String("Lock")) return Settings::ORIENTATION_LOCK;
  if (policy == QLatin1String("Billboard")) return Settings::ORIENTATION_BILLBOARD;
  return Settings::ORIENTATION_AUTOMATIC;
}

// Caps before narrowing: a bare cast would turn 4294967296 into 0, while here it becomes
// 2147483647.
std::uint32_t softLimit(std::uint64_t value) { return static_cast<std::uint32_t>(std::min(value, kSoftLimitCap)); }

// The OpenGL engine's switches in one of its configurations, meta passes
// included.
void applyDeferredPasses(const qz::qzGenericPassPipeline::Configuration& configuration,
                         const EngineSettingsModel& model) {
  // The searches are recursive because a pass may sit in the sub-pipeline of a meta pass. A pass
  // found twice is merely set to the same value again.
  std::vector<qz::FX::SSAOPass*> ssao;
  EngineSettingsModel::collectPasses(configuration, ssao, true);
  for (qz::FX::SSAOPass* pass : ssao) pass->setEnabled(model.useSSAO);
  std::vector<qz::FX::SmoothAAPass*> smoothing;
  EngineSettingsModel::collectPasses(configuration, smoothing, true);
  for (qz::FX::SmoothAAPass* pass : smoothing) pass->setEnabled(model.useFXAA);
  std::vector<FX::VisualStateTablePostProcess*> posts;
  EngineSettingsModel::collectPasses(configuration, posts, true);
  for (FX::VisualStateTablePostProcess* pass : posts) pass->setOutline(model.useED);
}

// The refresh comes last, after the thread count, contour mode and loading budgets are all in
// place. A missing display only skips the budgets.
void applySoftwareEngine(qz::qzSoftwareRendererEngine& engine, const EngineSettingsModel& model,
                         KevraneDisplay* display) {
  // The model allows 0 threads, but the engine is given at least one core. The lower bound also
  // keeps a negative count from turning into a huge unsigned one.
  engine.setCoreNumber(static_cast<unsigned>(std::max(model.softThreadCount, 1)));
  using Contouring = qz::qzSoftwareRendererPassGeometryContouring;
  // contouringEnabled wins: when it is false the fast flag has no effect, which is why isDifferent
  // ignores that flag when contouring is off.
  const Contouring::tContourRenderingMode mode = !model.contouringEnabled ? Contouring::CONTOURS_OFF
                                                 : model.contouringFastMode ? Contouring::CONTOURS_FAST
                                                                            : Contouring::CONTOURS_FULL;
  if (const qz::qzGenericPassPipeline* pipeline = engine.getPipeline())
    if (const auto* active = pipeline->getConfiguration(pipeline->getActiveConfiguration()))
      for (qz::qzGenericPass* pass : active->getPasses())
        if (auto* contouring = dynamic_cast<Contouring*>(pass)) contouring->setContouringMode(mode);
  if (SoftEngineSceneUpdater* feed = display ? display->editSoftEngineSceneUpdater() : nullptr)
    feed->setLoadingBudgets(softLimit(model.softMaxLoadedTriangles), softLimit(model.softMaxLoadedInstances));
  engine.forceRefresh();
}

// The full-load distance is 3 mm in the unit of the open build.
float fullLoadDistance(const KevranePlugin& plugin) {
  // For a build in metres the 3 mm become 0.003. Without an open build there is no unit to convert
  // to, so the plain 3 is returned.
  const of::ofDMUInfo* build = plugin.getDMUInfo();
  if (!build) return 3.0f;
  return static_cast<float>(ofUnit::Convert(ofUnit::U_Millimeter, build->getBuildProperties().getBuildUnit(), 3.0));
}

// The software engine takes the colour directly. For another engine it goes to the blend passes of
// the "standard" configuration, together with the uniform flag; without that configuration nothing
// changes. Alpha is fixed at 1, whatever the model's colour holds.
void applyBackground(qz::qzEngineInterface& engine, const EngineSettingsModel& model) {
  const Wm4::ColorRGBA color(static_cast<float>(model.backgroundColor.redF()),
                             static_cast<float>(model.backgroundColor.greenF()),
                             static_cast<float>(model.backgroundColor.blueF()), 1.0f);
  if (dynamic_cast<qz::qzSoftwareRendererEngine*>(&engine)) {
    engine.setBackgroundColor(color);
    return;
  }
  const qz::qzGenericPassPipeline* pipeline = engine.getPipeline();
  const auto* standard = pipeline ? pipeline->getConfiguration("standard") : nullptr;
  if (!standard) return;
  std::vector<BlendPass*> blends;
  EngineSettingsModel::collectPasses(*standard, blends, true);
  for (BlendPass* blend : blends) {
    blend->setUniformBackground(model.uniformBackground);
    blend->setBackgroundColor(color);
  }
}

} // namespace

// Source must offer text, flag, number and signedNumber; stored turns on the range checks. A field
// added here also needs its line in writeSettings, under the same key, and in isDifferent, or it
// will not survive a save or be noticed as a change.
template <typename Source>
void EngineSettingsModel::readFields(const Source& source, bool stored) {
  backgroundColor = QColor(source.text("backgroundColor"));
  maxCPUMemory = MegabyteBytes(source.number("Resources/MaxCPUMemoryMB"));
  maxGPUMemory = MegabyteBytes(source.number("Resources/MaxGPUMemoryMB"));
  maxTriangleCount = source.number("Resources/MaxTriangleCount");
  // Both numbers stay 64 bits wide until they are checked: 4294967297 narrowed to 32 bits first
  // would become 1 and could pass as a valid value.
  const std::int64_t profile = source.signedNumber("Resources/DynamicModelProfile");
  const std::int64_t threads = source.signedNumber("SoftRenderer/noThreads");
  // The stored values are bounded; the declared ones are taken as they are.
  const bool known = profile >= DMP_Disabled && profile <= DMP_High;
  // A stored profile outside DMP_Disabled to DMP_High becomes DMP_Standard. The braces give both
  // branches of the conditional the same 64-bit type.
  dynamicModelProfile = static_cast<DynamicModelProfile>(!stored || known ? profile : std::int64_t{DMP_Standard});
  // A stored 40 becomes 16 and a stored -3 becomes 0, while a declared 40 would stay 40.
  softThreadCount = static_cast<std::int32_t>(stored ? std::clamp<std::int64_t>(threads, 0, kMaxThreads) : threads);
  useSSAO = source.flag("deferred/useSSAO");
  useFXAA = source.flag("deferred/useFXAA");
  useED = source.flag("deferred/useED");
  // Wireframe is not reset by loadDefaults, which leaves the field as it was.
  if (stored) useWireframe = source.flag("deferred/useWireframe");
  uniformBackground = source.flag("deferred/uniformBackground");
  hardwareInstancing = source.flag("deferred/hardwareInstancing");
  softMaxLoadedInstances = source.number("SoftRenderer/maxNoLoadedInstances");
  softMaxLoadedTriangles = source.number("SoftRenderer/maxNoLoadedTriangles");
  contouringEnabled = source.flag("SoftRenderer/contouringEnabled");
  contouringFastMode = source.flag("SoftRenderer/contouringFastMode");
  // Any text other than "deferred", an empty one included, selects the software engine.
  softwareEngine = source.text("engine") != QLatin1String("deferred");
}

EngineSettingsModel::EngineSettingsModel() { loadDefaults(); }

EngineSettingsModel::~EngineSettingsModel() = default;

void EngineSettingsModel::loadDefaults() { readFields(DeclaredDefaults{}, false); }

void EngineSettingsModel::readSettings(const QSettings& settings) { readFields(StoredSettings{settings}, true); }

// Counterpart of readSettings, with the same keys. It only stores; the running engine is left
// alone until applyEngineSettings reads the values back.
void EngineSettingsModel::writeSettings(QSettings& settings) const {
  // name() gives the #rrggbb form, so alpha is not stored.
  setValue(settings, "backgroundColor", backgroundColor.name());
  setValue(settings, "deferred/useSSAO", useSSAO);
  setValue(settings, "deferred/useFXAA", useFXAA);
  setValue(settings, "deferred/useED", useED);
  setValue(settings, "deferred/useWireframe", useWireframe);
  setValue(settings, "deferred/uniformBackground", uniformBackground);
  setValue(settings, "deferred/hardwareInstancing", hardwareInstancing);
  // The division drops any part of a megabyte. The type is spelled out because std::uint64_t is
  // unsigned long on some platforms, and QVariant has no constructor for that.
  setValue(settings, "Resources/MaxCPUMemoryMB", QVariant::fromValue<qulonglong>(maxCPUMemory / kMegabyte));
  setValue(settings, "Resources/MaxGPUMemoryMB", QVariant::fromValue<qulonglong>(maxGPUMemory / kMegabyte));
  setValue(settings, "Resources/MaxTriangleCount", QVariant::fromValue<qulonglong>(maxTriangleCount));
  setValue(settings, "Resources/DynamicModelProfile", static_cast<int>(dynamicModelProfile));
  setValue(settings, "SoftRenderer/maxNoLoadedInstances", QVariant::fromValue<qulonglong>(softMaxLoadedInstances));
  setValue(settings, "SoftRenderer/maxNoLoadedTriangles", QVariant::fromValue<qulonglong>(softMaxLoadedTriangles));
  setValue(settings, "SoftRenderer/noThreads", softThreadCount);
  setValue(settings, "SoftRenderer/contouringEnabled", contouringEnabled);
  setValue(settings, "SoftRenderer/contouringFastMode", contouringFastMode);
  setValue(settings, "engine", softwareEngine ? QStringLiteral("software") : QStringLiteral("deferred"));
}

// Two records that both have contouring off are equal even if their fast flags differ, since the
// engine gets the same mode from either.
bool EngineSettingsModel::isDifferent(const EngineSettingsModel& other) const {
  return useSSAO != other.useSSAO || useFXAA != other.useFXAA || useED != other.useED ||
         useWireframe != other.useWireframe || uniformBackground != other.uniformBackground ||
         hardwareInstancing != other.hardwareInstancing || maxCPUMemory != other.maxCPUMemory ||
         maxTriangleCount != other.maxTriangleCount || maxGPUMemory != other.maxGPUMemory ||
         dynamicModelProfile != other.dynamicModelProfile || softMaxLoadedInstances != other.softMaxLoadedInstances ||
         softMaxLoadedTriangles != other.softMaxLoadedTriangles || softThreadCount != other.softThreadCount ||
         contouringEnabled != other.contouringEnabled ||
         (contouringEnabled && contouringFastMode != other.contouringFastMode) ||
         softwareEngine != other.softwareEngine || backgroundColor != other.backgroundColor;
}

// Fills all its outputs from the stored settings and touches neither engine nor caches, so the
// limits can be computed without applying them.
void EngineSettingsModel::readRetrieverSettings(const KevranePlugin& plugin, EngineSettingsModel& model,
                                                DBCacheSettingsModel& cache,
                                                ofLoader::GeometricDataRetrieverSettings& retrieverSettings,
                                                std::uint64_t& loaderMemory) {
  const QSettings& settings = plugin.getApplication().getSettings();
  cache.readSettings(settings);
  model.readSettings(settings);
  // A quarter of the CPU memory, at most 512 MB, is set aside and the retriever's cache gets the
  // rest: 1024 MB splits into 256 and 768, 4096 MB into 512 and 3584. Since the share never
  // exceeds a quarter, the subtraction cannot wrap below zero.
  loaderMemory = std::min(model.maxCPUMemory / 4, kLoaderMemoryCap);
  retrieverSettings.mMaxMemoryCacheSize = model.maxCPUMemory - loaderMemory;
  // Eight tenths of the disk cache. applyEngineSettings hands out the other two, so both factors
  // must change together to keep to the configured total.
  retrieverSettings.mMaxDiskCacheSize = TenthsOf(cache.cacheSize, 8);
}

// Pushes the stored settings to whichever parts exist at the time and skips the others. The local
// builds cache is sized before the engine is looked up, so it gets its limit even without a
// renderer.
void EngineSettingsModel::applyEngineSettings(KevranePlugin* plugin) {
  if (!plugin) return;
  DBCacheSettingsModel cache;
  std::uint64_t loaderMemory = 0;
  EngineSettingsModel model;
  ofLoader::GeometricDataRetrieverSettings retrieverSettings;
  readRetrieverSettings(*plugin, model, cache, retrieverSettings, loaderMemory);
  // The rest of the database cache, a fifth, goes to the local builds.
  if (LocalBuildsCache* builds = plugin->editBuildsCache()) builds->setMaxSize(TenthsOf(cache.cacheSize, 2));

  kal::qzDMIApplication& application = plugin->getApplication();
  kal::qzDMRenderer* renderer = application.getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (!engine) return;
  if (qz::qzScene* scene = engine->getScene()) scene->setDirty(1, false, false);

  KevraneDisplay* display = plugin->editKevraneDisplay();
  // Only the deferred case sets this, so the two actions below are disabled for the software
  // engine and for any other type.
  bool xRayAvailable = false;
  // Follows the engine that is running, not model.softwareEngine: the stored choice may already
  // name the other one, and no switch is made here.
  switch (renderer->getEngineType()) {
  case kal::qzDMRenderer::DeferredEngine:
    engine->setWireframe(model.useWireframe);
    // Both configurations get the same switches; a name the pipeline does not have is skipped.
    if (const qz::qzGenericPassPipeline* pipeline = engine->getPipeline())
      for (const char* name : {"standard", "Screenshot"})
        if (const auto* configuration = pipeline->getConfiguration(name)) applyDeferredPasses(*configuration, model);
    if (of::ofGeometryManager* geometry = display ? display->editOFGeometryManager() : nullptr) {
      geometry->setDrawCutPlaneEdges(model.useED);
      geometry->setHardwareInstancingEnabled(model.hardwareInstancing);
    }
    xRayAvailable = true;
    break;
  case kal::qzDMRenderer::SoftwareEngine:
    if (auto* software = dynamic_cast<qz::qzSoftwareRendererEngine*>(engine))
      applySoftwareEngine(*software, model, display);
    break;
  }
  if (kal::kalActionManager* actions = application.getActionManager())
    for (const char* name : {"renderingMode", "XRay"})
      if (kal::kalAction* action = actions->getActionByName(name)) action->setEnabled(xRayAvailable);

  // This is the share held back from the retriever's cache, so that the two together stay within
  // maxCPUMemory.
  if (qz::qzResourceController* resources = findResourceController(*engine)) resources->setMaxThreadMemory(loaderMemory);

  if (ofLoader::ResourceRequestClient* loader = display ? display->editOFResourceRequestClient() : nullptr) {
    // The distance is worked out from the build open at this moment, so it does not follow a later
    // change of unit until the settings are applied again.
    loader->setLoadingParameters(model.maxTriangleCount, model.maxGPUMemory, fullLoadDistance(*plugin), 2.5f,
                                 plugin->getProfileSetting(model.dynamicModelProfile));
    loader->setDataRetrieverSettings(retrieverSettings);
  }
  applyBackground(*engine, model);

  // The orientation policy is not a field of the model, so it is read from the settings on its
  // own.
  QString policy;
  readOrientationPolicy(policy, application.getSettings());
  applyOrientationPolicy(policy, *plugin);
}

void EngineSettingsModel::readOrientationPolicy(QString& policy, const QSettings& settings) {
  policy = settings.value(QStringLiteral("Annotation/orientationPolicy")).toString();
}

void EngineSettingsModel::applyOrientationPolicy(const QString& policy, KevranePlugin& plugin) {
  KevraneDisplay* display = plugin.editKevraneDisplay();
  qz::qzAnnotationRendererInterface* annotations = display ? display->getAnnotationRenderer() : nullptr;
  if (annotations) annotations->editRendererSettings().mOrientationPolicy = orientationValue(policy);
}

// Appends matches to passes without clearing it, each one ahead of those in its own sub-pipeline.
// With recursive false only the given configuration's list is searched. Otherwise a sub-pipeline
// contributes all its configurations, not just the active one. A pipeline reached from two meta
// passes one after the other is walked twice, so callers must accept duplicates.
template <typename Pass>
void EngineSettingsModel::collectPasses(const qz::qzGenericPassPipeline::Configuration& configuration,
                                        std::vector<Pass*>& passes, bool recursive) {
  // Depth first without recursion, so that a deep nest of meta passes cannot
  // exhaust the stack: each entry is a pass list and the next index in it.
  using PassList = std::vector<qz::qzGenericPass*>;
  std::vector<std::pair<const PassList*, std::size_t>> pending{{&configuration.getPasses(), 0}};
  // The lists on the stack. A meta pass may run a pipeline it does not own;
  // one holding a list already on the stack leads back into the walk and is
  // not entered again, so that a loop of pipelines ends.
  std::unordered_set<const PassList*> walking{&configuration.getPasses()};
  while (!pending.empty()) {
    auto& [list, next] = pending.back();
    if (next == list->size()) {
      // The erase must come before the pop, because list refers into the entry that pop_back
      // destroys. Once out of the set, the same list may be entered again from a later meta pass;
      // only loops are cut.
      walking.erase(list);
      pending.pop_back();
      continue;
    }
    // The index advances before anything is pushed. A push_back below may reallocate pending and
    // leave list and next dangling, so neither may be used after this line.
    qz::qzGenericPass* pass = (*list)[next++];
    if (auto* match = dynamic_cast<Pass*>(pass)) passes.push_back(match);
    auto* meta = recursive ? dynamic_cast<qz::qzGenericMetaPass*>(pass) : nullptr;
    const qz::qzGenericPassPipeline* sub = meta ? meta->getSubPipeline() : nullptr;
    if (!sub) continue;
    const auto& configurations = sub->getConfigurations();
    // If a configuration of P holds a meta pass that runs P again, P's list is still in walking
    // and the whole sub-pipeline is skipped.
    if (std::any_of(configurations.begin(), configurations.end(),
                    [&walking](const auto& entered) { return walking.count(&entered.getPasses()) != 0; }))
      continue;
    // The sub-pipeline's configurations in order: pushed last to first.
    for (auto it = configurations.rbegin(); it != configurations.rend(); ++it) {
      // The entries point at the pipelines' own lists, so no pass may be added or removed during
      // the walk.
      pending.push_back({&it->getPasses(), 0});
      walking.insert(&it->getPasses());
    }
  }
}

// The template's body lives in this source file, so other source files can link only to the pass
// types instantiated here. A new type used elsewhere needs its own line.
template void EngineSettingsModel::collectPasses(const qz::qzGenericPassPipeline::Configuration&,
                                                 std::vector<qz::FX::SSAOPass*>&, bool);
template void EngineSettingsModel::collectPasses(const qz::qzGenericPassPipeline::Configuration&,
                                                 std::vector<qz::FX::SmoothAAPass*>&, bool);
template void EngineSettingsModel::collectPasses(const qz::qzGenericPassPipeline::Configuration&,
                                                 std::vector<FX::VisualStateTablePostProcess*>&, bool);
template void EngineSettingsModel::collectPasses(const qz::qzGenericPassPipeline::Configuration&,
                                                 std::vector<BlendPass*>&, bool);

} // namespace kv::client
