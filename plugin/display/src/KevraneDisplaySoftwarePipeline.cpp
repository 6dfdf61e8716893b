// The software engine's pipeline, as the display configures it: the engine
// brings its own passes; the display sets them up from the software
// renderer's settings and links the engine to the plug-in's scene updater.

#include <LumerisPlugin/KevraneDisplay.h>

#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <LiveGenGraphics/ResourceRequestClient.h>

#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassGeometryContouring.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>

#include <QColor>
#include <QSettings>

namespace kv::client {

namespace {

using Contouring = qz::qzSoftwareRendererPassGeometryContouring;

// A key that is absent from the settings reads as an invalid QVariant, which converts to 0, so the
// caller sees 0 and no error.
std::uint32_t Setting32(const QSettings& settings, const char* key) {
  return std::uint32_t(settings.value(QLatin1String(key)).toULongLong());
}

/// Contouring off whatever the fast flag says.
Contouring::tContourRenderingMode ContouringModeOf(bool enabled, bool fast) {
  if (!enabled) return Contouring::CONTOURS_OFF;
  return fast ? Contouring::CONTOURS_FAST : Contouring::CONTOURS_FULL;
}

} // namespace

// Returns false before anything is changed when the renderer's engine is not the software one.
// Otherwise the settings go into the engine first, then the scene updater, the screen picker and
// the request client are wired to it. The first two are handed over as raw pointers, so the
// display keeps them alive in members.
bool KevraneDisplay::instanciateSoftwarePipeline(qz::qzMultithreadTemplateHolder<std::string>& tokenHolder) {
  kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
  // dynamic_cast of a null pointer gives null, so the one check below covers a missing renderer, a
  // missing engine and an engine of another type.
  auto* engine = dynamic_cast<qz::qzSoftwareRendererEngine*>(renderer ? renderer->getEngine() : nullptr);
  if (!engine) return false;
  const QSettings& settings = mApplication->getSettings();
  const std::uint32_t cores = Setting32(settings, "SoftRenderer/noThreads");
  const std::uint32_t maxTriangles = Setting32(settings, "SoftRenderer/maxNoLoadedTriangles");
  const std::uint32_t maxInstances = Setting32(settings, "SoftRenderer/maxNoLoadedInstances");
  const bool contouring = settings.value(QStringLiteral("SoftRenderer/contouringEnabled")).toBool();
  const bool fast = settings.value(QStringLiteral("SoftRenderer/contouringFastMode")).toBool();
  const QString background = settings.value(QStringLiteral("backgroundColor")).toString();

  qz::qzGenericPassPipeline* pipeline = engine->getPipeline();
  // The configuration is activated first because the contouring mode further down is set on the
  // passes of whichever configuration is active.
  if (pipeline) pipeline->activateConfiguration("standard", true);
  engine->setCoreNumber(cores);
  QColor color;
  // A name Qt cannot parse leaves the colour invalid with components of 0, so the background turns
  // black; "#ff0000" gives (1, 0, 0, 1).
  color.setNamedColor(background);
  engine->setBackgroundColor(Wm4::ColorRGBA(float(color.redF()), float(color.greenF()), float(color.blueF()), 1.0f));
  if (pipeline) {
    if (const auto* active = pipeline->getConfiguration(pipeline->getActiveConfiguration())) {
      for (qz::qzGenericPass* pass : active->getPasses())
        if (auto* contour = dynamic_cast<Contouring*>(pass)) contour->setContouringMode(ContouringModeOf(contouring, fast));
    }
  }

  // Kept from an earlier call if there is one; the setters below run each time, so it follows the
  // current engine and tables.
  if (!mSoftEngineSceneUpdater) mSoftEngineSceneUpdater = std::make_unique<SoftEngineSceneUpdater>();
  mSoftEngineSceneUpdater->setGeometryManager(mGeometryManager.get());
  mSoftEngineSceneUpdater->setApplication(mApplication);
  mSoftEngineSceneUpdater->setEngine(engine);
  mSoftEngineSceneUpdater->setVisualStateTable(mVisualStateTable.get());
  mSoftEngineSceneUpdater->setLoadingBudgets(maxTriangles, maxInstances);
  // The context holds a plain pointer, so the updater has to live as long as the context may use
  // it.
  if (qz::qzSoftwareRenderingContext* context = engine->editSoftwareContext())
    context->updater = mSoftEngineSceneUpdater.get();

  mScreenPicker = std::make_unique<ScreenPicker>();
  mScreenPicker->setPriority(100);
  mScreenPicker->setSoftwareEngine(engine, mViewAnnotationRenderer.get());
  engine->installController(mScreenPicker.get());

  mSoftwareRequestClient = std::make_unique<ofLoader::ResourceRequestClient>(engine, tokenHolder,
                                                                             mGeometryManager.get(), nullptr, nullptr);
  mSoftwareRequestClient->setLoadVisiblersAndDataOnNewDMU(false);
  // Not an owner: it points at the object held by mSoftwareRequestClient and is valid only as long
  // as that is.
  mResourceRequestClient = mSoftwareRequestClient.get();
  return true;
}

} // namespace kv::client
