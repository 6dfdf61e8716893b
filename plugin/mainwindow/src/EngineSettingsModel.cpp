#include <LumerisPlugin/EngineSettingsModel.h>

#include <KalControlCenter/KalControlCenter.h>
#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzResourceController.h>

#include <Wm4/ColorRGBA.h>

#include <QSettings>

#include <algorithm>
#include <limits>

namespace kv::client {

namespace {

constexpr std::uint64_t kMegabyte = 1048576;
constexpr std::uint64_t kLoaderMemoryCap = 512 * kMegabyte;
constexpr std::int32_t kMaxThreads = 16;

// Stored sizes are in MB; a size too large for 64 bits stays at the top
// instead of wrapping to a small budget.
std::uint64_t megabytes(std::uint64_t count) {
  return count > std::numeric_limits<std::uint64_t>::max() / kMegabyte ? std::numeric_limits<std::uint64_t>::max()
                                                                      : count * kMegabyte;
}

// Where the fields come from: the declared default texts or the stored
// settings. Each gives a key's text, flag and number.
struct DeclaredDefaults {
  static QString text(const char* key) { return kal::KalControlCenter::GetDefaultSettingsValue(QString::fromLatin1(key)); }
  bool flag(const char* key) const { return text(key) == QLatin1String("true"); }
  std::uint64_t number(const char* key) const { return text(key).toULongLong(); }
  std::int64_t signedNumber(const char* key) const { return text(key).toLongLong(); }
};

struct StoredSettings {
  const QSettings& settings;
  QVariant value(const char* key) const { return settings.value(QString::fromLatin1(key)); }
  QString text(const char* key) const { return value(key).toString(); }
  bool flag(const char* key) const { return value(key).toBool(); }
  std::uint64_t number(const char* key) const { return value(key).toULongLong(); }
  std::int64_t signedNumber(const char* key) const { return value(key).toLongLong(); }
};

} // namespace

template <typename Source>
void EngineSettingsModel::readFields(const Source& source, bool stored) {
  backgroundColor = QColor(source.text("backgroundColor"));
  maxCPUMemory = megabytes(source.number("Resources/MaxCPUMemoryMB"));
  maxGPUMemory = megabytes(source.number("Resources/MaxGPUMemoryMB"));
  maxTriangleCount = source.number("Resources/MaxTriangleCount");
  const std::int64_t profile = source.signedNumber("Resources/DynamicModelProfile");
  const std::int64_t threads = source.signedNumber("SoftRenderer/noThreads");
  // The stored values are bounded; the declared ones are taken as they are.
  dynamicModelProfile = static_cast<std::int32_t>(!stored || (profile >= 0 && profile <= 2) ? profile : 1);
  softThreadCount = static_cast<std::int32_t>(stored ? std::clamp<std::int64_t>(threads, 0, kMaxThreads) : threads);
  useSSAO = source.flag("deferred/useSSAO");
  useFXAA = source.flag("deferred/useFXAA");
  useED = source.flag("deferred/useED");
  if (stored) useWireframe = source.flag("deferred/useWireframe");
  uniformBackground = source.flag("deferred/uniformBackground");
  hardwareInstancing = source.flag("deferred/hardwareInstancing");
  softMaxLoadedInstances = source.number("SoftRenderer/maxNoLoadedInstances");
  softMaxLoadedTriangles = source.number("SoftRenderer/maxNoLoadedTriangles");
  contouringEnabled = source.flag("SoftRenderer/contouringEnabled");
  contouringFastMode = source.flag("SoftRenderer/contouringFastMode");
  softwareEngine = source.text("engine") != QLatin1String("deferred");
}

EngineSettingsModel::EngineSettingsModel() { loadDefaults(); }

EngineSettingsModel::~EngineSettingsModel() = default;

void EngineSettingsModel::loadDefaults() { readFields(DeclaredDefaults{}, false); }

void EngineSettingsModel::readSettings(const QSettings& settings) { readFields(StoredSettings{settings}, true); }

void EngineSettingsModel::readRetrieverSettings(const QSettings& settings, EngineSettingsModel& model,
                                                QString& cacheDirectory, std::uint64_t& cacheSizeBytes,
                                                RetrieverBudget& retriever, std::uint64_t& loaderMemoryBytes) {
  cacheDirectory = settings.value(QStringLiteral("DBCache/cacheDirectory")).toString();
  cacheSizeBytes = megabytes(settings.value(QStringLiteral("DBCache/cacheSize")).toULongLong());
  model.readSettings(settings);
  loaderMemoryBytes = std::min(model.maxCPUMemory / 4, kLoaderMemoryCap);
  retriever.memoryBytes = model.maxCPUMemory - loaderMemoryBytes;
  // Eight tenths, rounded down, without the overflow of multiplying first.
  retriever.diskBytes = cacheSizeBytes / 10 * 8 + cacheSizeBytes % 10 * 8 / 10;
}

void EngineSettingsModel::applyEngineSettings(kal::qzDMIApplication* application) {
  if (!application) return;
  EngineSettingsModel model;
  QString cacheDirectory;
  std::uint64_t cacheSize = kMegabyte;
  std::uint64_t loaderMemory = 0;
  RetrieverBudget retriever;
  readRetrieverSettings(application->getSettings(), model, cacheDirectory, cacheSize, retriever, loaderMemory);

  kal::qzDMRenderer* renderer = application->getDMRenderer();
  qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  if (!engine) return;

  bool xRayAvailable = false;
  switch (renderer->getEngineType()) {
  case kal::qzDMRenderer::DeferredEngine:
    engine->setWireframe(model.useWireframe);
    xRayAvailable = true;
    break;
  case kal::qzDMRenderer::SoftwareEngine:
    engine->setCoreNumber(static_cast<unsigned>(std::max(model.softThreadCount, 1)));
    engine->setBackgroundColor(Wm4::ColorRGBA(static_cast<float>(model.backgroundColor.redF()),
                                              static_cast<float>(model.backgroundColor.greenF()),
                                              static_cast<float>(model.backgroundColor.blueF()), 1.0f));
    break;
  }
  if (kal::kalActionManager* actions = application->getActionManager()) {
    for (const char* name : {"renderingMode", "XRay"})
      if (kal::kalAction* action = actions->getActionByName(name)) action->setEnabled(xRayAvailable);
  }
  for (qz::qzGenericControllerInterface* controller : engine->getControllers()) {
    if (auto* resources = dynamic_cast<qz::qzResourceController*>(controller)) {
      resources->setMaxThreadMemory(loaderMemory);
      break;
    }
  }
}

} // namespace kv::client
