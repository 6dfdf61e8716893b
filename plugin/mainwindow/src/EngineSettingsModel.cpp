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

QString defaultText(const char* key) { return kal::KalControlCenter::GetDefaultSettingsValue(QString::fromLatin1(key)); }

bool defaultBool(const char* key) { return defaultText(key) == QLatin1String("true"); }

std::uint64_t defaultNumber(const char* key) { return defaultText(key).toULongLong(); }

} // namespace

EngineSettingsModel::EngineSettingsModel() { loadDefaults(); }

EngineSettingsModel::~EngineSettingsModel() = default;

void EngineSettingsModel::loadDefaults() {
  backgroundColor = QColor(defaultText("backgroundColor"));
  maxCPUMemory = megabytes(defaultNumber("Resources/MaxCPUMemoryMB"));
  maxGPUMemory = megabytes(defaultNumber("Resources/MaxGPUMemoryMB"));
  maxTriangleCount = defaultNumber("Resources/MaxTriangleCount");
  dynamicModelProfile = defaultText("Resources/DynamicModelProfile").toInt();
  useSSAO = defaultBool("deferred/useSSAO");
  useFXAA = defaultBool("deferred/useFXAA");
  useED = defaultBool("deferred/useED");
  uniformBackground = defaultBool("deferred/uniformBackground");
  hardwareInstancing = defaultBool("deferred/hardwareInstancing");
  softMaxLoadedInstances = defaultNumber("SoftRenderer/maxNoLoadedInstances");
  softMaxLoadedTriangles = defaultNumber("SoftRenderer/maxNoLoadedTriangles");
  softThreadCount = defaultText("SoftRenderer/noThreads").toInt();
  contouringEnabled = defaultBool("SoftRenderer/contouringEnabled");
  contouringFastMode = defaultBool("SoftRenderer/contouringFastMode");
  softwareEngine = defaultText("engine") != QLatin1String("deferred");
}

void EngineSettingsModel::readSettings(const QSettings& settings) {
  const auto text = [&](const char* key) { return settings.value(QString::fromLatin1(key)).toString(); };
  const auto flag = [&](const char* key) { return settings.value(QString::fromLatin1(key)).toBool(); };
  const auto number = [&](const char* key) { return settings.value(QString::fromLatin1(key)).toULongLong(); };
  backgroundColor = QColor(text("backgroundColor"));
  maxCPUMemory = megabytes(number("Resources/MaxCPUMemoryMB"));
  maxGPUMemory = megabytes(number("Resources/MaxGPUMemoryMB"));
  maxTriangleCount = number("Resources/MaxTriangleCount");
  const std::uint64_t profile = number("Resources/DynamicModelProfile");
  dynamicModelProfile = profile <= 2 ? static_cast<std::int32_t>(profile) : 1;
  useSSAO = flag("deferred/useSSAO");
  useFXAA = flag("deferred/useFXAA");
  useED = flag("deferred/useED");
  useWireframe = flag("deferred/useWireframe");
  uniformBackground = flag("deferred/uniformBackground");
  hardwareInstancing = flag("deferred/hardwareInstancing");
  softMaxLoadedInstances = number("SoftRenderer/maxNoLoadedInstances");
  softMaxLoadedTriangles = number("SoftRenderer/maxNoLoadedTriangles");
  softThreadCount = static_cast<std::int32_t>(std::min<std::uint64_t>(number("SoftRenderer/noThreads"), kMaxThreads));
  contouringEnabled = flag("SoftRenderer/contouringEnabled");
  contouringFastMode = flag("SoftRenderer/contouringFastMode");
  softwareEngine = text("engine") != QLatin1String("deferred");
}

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
