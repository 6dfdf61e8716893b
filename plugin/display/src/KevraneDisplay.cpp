/*
 * Owns the managers and controllers that put a build on screen and ties them to the engine. The
 * constructor installs the display as a controller, instanciateKevranePipeline() makes the parts
 * and the engine's pipeline, and setDMU() hands them a build. Later changes merely set
 * mUpdateRequested; the next updateController() recomputes the visual states once for all of them.
 * The parts hold plain pointers to one another, so the order of creation and release matters:
 * finalizeDisplay() detaches everything from the engine before the build goes, and the destructor
 * then frees users before what they use.
 */
#include <LumerisPlugin/KevraneDisplay.h>

#include "DisplayAccess.h"
#include "PluginLog.h"

#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>
#include <LumerisPlugin/MaterialManager.h>
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/AnnotationViewManager.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/SceneGraphAnalyzer.h>
#include <LumerisPlugin/ScreenPicker.h>
#include <LumerisPlugin/ScreenshotAction.h>
#include <LumerisPlugin/ScreenshotOcclusionResultsPass.h>
#include <LumerisPlugin/SearchResultController.h>
#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/Selection.h>
#include <LumerisPlugin/VisualStateComposer.h>
#include <LumerisPlugin/VisualStateUpdater.h>

#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <TaskCore/ConfContext.h>

#include <LiveGenCore/ofBuildProperties.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenCore/ofGeometricDbCache.h>
#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzGLText/qzGLAnnotationRenderer.h>
#include <qzGLText/qzGLTextController.h>
#include <qzGlView/qzQtAnnotationRenderer.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>
#include <qzSceneGraph/qzResourceController.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSystem/qzPowerStatusReader.h>

#include <QGraphicsView>
#include <QSettings>

#include <algorithm>
#include <iterator>

namespace kv::client {

namespace {

// Gives -1 without a renderer, which the pipeline's switch sends to its default case.
int EngineTypeOf(const kal::qzDMIApplication* application) {
  kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  return renderer ? renderer->getEngineType() : -1;
}

// Does nothing without an engine. What is installed here has to be removed from the engine before
// it is destroyed, which finalizeDisplay() and the destructor see to.
void Install(const kal::qzDMIApplication* application, qz::qzGenericControllerInterface* controller) {
  if (qz::qzEngineInterface* engine = EngineOf(application)) engine->installController(controller);
}

} // namespace

KevraneDisplay::KevraneDisplay(kal::qzDMIApplication* application) : QObject(nullptr), mApplication(application) {
  // The occlusion manager exists only with the deferred engine, so its users test the pointer. The
  // test also protects the uses of application below, as a null one gives no engine type.
  if (EngineTypeOf(application) == kal::qzDMRenderer::DeferredEngine) {
    mOcclusionManager = std::make_unique<kv::OcclusionManager>();
    mOcclusionManager->setApplication(application);
    mOcclusionManager->setUpdateDelay(1000);
    const bool useQueries = application->getSettings().value(QStringLiteral("deferred/useOQ"), true).toBool();
    if (!useQueries) pluginlog::Line(qz::INFO) << "Occlusion queries are disabled";
    mOcclusionManager->setOcclusionQueriesEnabled(useQueries);
  }
  Install(application, this);
}

KevraneDisplay::~KevraneDisplay() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  // Taken out first, so the engine cannot call updateController() on a display that is being torn
  // down.
  if (engine) engine->removeController(this);
  // Whether or not the GUI finalised the display first: every controller
  // installed here leaves the engine and the passes reading the display's
  // managers leave its pipeline before any of them goes. The resource
  // controller's workers read the visual-state table, the geometry manager
  // and the occlusion manager: they stop first.
  finalizeDisplay();
  dropRequestClient();
  // finalizeDisplay() returns at once when there is no engine, so the workers are stopped here as
  // well.
  if (mResourceController) mResourceController->endProcessing();
  if (mSoftEngineSceneUpdater) {
    auto* software = dynamic_cast<qz::qzSoftwareRendererEngine*>(engine);
    qz::qzSoftwareRenderingContext* context = software ? software->editSoftwareContext() : nullptr;
    // The context keeps a plain pointer to the updater; it is cleared only if it still names this
    // one, not one set by another display.
    if (context && context->updater == mSoftEngineSceneUpdater.get()) context->updater = nullptr;
    mSoftEngineSceneUpdater.reset();
  }
  mPowerStatusReader.reset();
  mScreenPicker.reset();
  // The composer was built on the updater and the material manager, and the updater on the
  // visual-state table, so they go in this order.
  mComposer.reset();
  mVisualStateUpdater.reset();
  mViewAnnotationRenderer.reset();
  mGLAnnotationRenderer.reset();
  mSearchResultController.reset();
  mCutPlaneManager.reset();
  mSceneGraphAnalyzer.reset();
  if (engine) {
    for (qz::qzGenericControllerInterface* controller : engine->getControllers()) {
      // No member holds the text controller, so it is found by type among the engine's
      // controllers, removed and deleted.
      if (auto* text = dynamic_cast<qz::qzGLTextController*>(controller)) {
        engine->removeController(text);
        delete text;
        // Removing a controller changes the list being walked, so the loop ends here.
        break;
      }
    }
  }
  mResourceController.reset();
  // The geometry manager was built on a reference to the visual-state table and therefore goes
  // before it.
  mGeometryManager.reset();
  mVisualStateTable.reset();
  // The application must not keep a manager that is gone.
  if (mMaterialManager && mApplication->getMaterialManager() == mMaterialManager.get())
    mApplication->setMaterialManager(nullptr);
  mMaterialManager.reset();
  mOcclusionManager.reset();
}

// May run more than once: the parts under a null test are kept, while the power reader, the
// material manager and the composer are made anew. Returns whether the engine's own pipeline was
// built.
bool KevraneDisplay::instanciateKevranePipeline(ScreenshotWorkFlow* workflow, Selection* selection,
                                                qz::qzMultithreadTemplateHolder<std::string>& tokenHolder) {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  const int engineType = EngineTypeOf(mApplication);
  if (!mVisualStateTable) {
    mVisualStateTable = std::make_unique<of::ofVisualStateTable>(engine);
    Install(mApplication, mVisualStateTable.get());
  }
  if (!mVisualStateUpdater)
    mVisualStateUpdater = std::make_unique<VisualStateUpdater>(mVisualStateTable.get(), mApplication);
  if (!mSearchResultController) {
    mSearchResultController = std::make_unique<SearchResultController>(mApplication);
    Install(mApplication, mSearchResultController.get());
  }
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  // Outside the null test on purpose of order: a controller kept from an earlier call has to
  // follow the plug-in's present session too.
  if (plugin) mSearchResultController->followSession(plugin->getSession());
  if (!mViewAnnotationRenderer) {
    QGraphicsView* view = plugin ? plugin->getGraphicsView() : nullptr;
    mViewAnnotationRenderer = std::make_unique<qz::qzQtAnnotationRenderer>(view, qz::qzPointer<qz::qzNode>(), -2.0f);
    mViewAnnotationRenderer->editRendererSettings().mPulseHighlight = false;
    Install(mApplication, mViewAnnotationRenderer.get());
  }
  if (!mCutPlaneManager) {
    mCutPlaneManager = std::make_unique<qz::qzCutPlaneManager>();
    Install(mApplication, mCutPlaneManager.get());
  }
  if (!mGeometryManager) {
    // Stays false for engines other than the deferred one, whatever the setting says.
    bool optimize = false;
    if (engineType == kal::qzDMRenderer::DeferredEngine)
      optimize = mApplication->getSettings().value(QStringLiteral("deferred/geometryOptimization"), true).toBool();
    if (!optimize) pluginlog::Line(qz::INFO) << "Geometry optimization is disabled";
    mGeometryManager = std::make_unique<of::ofGeometryManager>(*mVisualStateTable, optimize ? 2u : 0u);
    Install(mApplication, mGeometryManager.get());
  }
  mPowerStatusReader = std::make_unique<qz::qzPowerStatusReader>(1000);
  auto materials = std::make_unique<MaterialManager>(mApplication);
  // The application gets the new manager before the old one dies, so it is not left with a
  // dangling pointer. The composer, which points at the old manager, is dropped before the
  // assignment below destroys it.
  mApplication->setMaterialManager(materials.get());
  mComposer.reset();
  mMaterialManager = std::move(materials);
  mMaterialManager->clearMaterialManager();
  mComposer = std::make_unique<VisualStateComposer>(mVisualStateUpdater.get(), mMaterialManager.get());
  if (plugin) {
    VisualStateComposer::Sources sources;
    sources.context = plugin->editContext();
    sources.session = plugin->getSession();
    sources.selection = selection;
    sources.keys = plugin->getKeyPressWatcher();
    sources.search = mSearchResultController.get();
    // Plain pointers into the plug-in and the display; the sources are set again on each call
    // because the composer is new.
    mComposer->setSources(sources);
  }
  if (selection)
    connect(selection, &Selection::selectionSyncDone, this, &KevraneDisplay::onSelectionSyncDone,
            Qt::UniqueConnection);
  // The unique connection keeps a second call from connecting the slot twice.
  connect(mSearchResultController.get(), &SearchResultController::searchResultVisibilityChanged, this,
          &KevraneDisplay::onSearchResultVisibilityChanged, Qt::UniqueConnection);
  bool built = false;
  switch (engineType) {
  case kal::qzDMRenderer::DeferredEngine:
    built = instanciateHardwarePipeline(workflow, tokenHolder);
    break;
  case kal::qzDMRenderer::SoftwareEngine:
    built = instanciateSoftwarePipeline(tokenHolder);
    if (built) {
      // Repeated after each build, since the material manager whose tables are passed here has
      // just been replaced.
      mSoftEngineSceneUpdater->setSoftMaterialTable(mMaterialManager->editSoftMaterialTable());
      mSoftEngineSceneUpdater->setMaterialStateTable(&mMaterialManager->getStreamedTable());
    }
    break;
  default:
    built = false;
    break;
  }
  return built;
}

// Keeps the addresses of the cache and the build, not copies: the caller must keep both alive
// until clearDisplay() or finalizeDisplay() forgets them. Parts that do not exist yet are skipped,
// so the pipeline should be made first.
void KevraneDisplay::setDMU(const of::ofGeometricDbCache& cache, const of::ofDMUInfo& build,
                            const ofLoader::GeometricDataRetrieverSettings& settings) {
  // The feed's retriever copy goes before the request client replaces the
  // retriever it was made from.
  if (mSoftEngineSceneUpdater) mSoftEngineSceneUpdater->clearBuild();
  mGeometricCache = &cache;
  mBuild = &build;
  // An invalid cache counts as no instances, so the tables are sized for zero.
  const std::uint32_t count = cache.isValid() ? cache.getMaxGeomId() : 0;
  if (mMaterialManager) mMaterialManager->setMaxGeometryInstanceId(count);
  if (mVisualStateTable) mVisualStateTable->initializeVisualStateTable(count);
  if (mScreenshotOcclusionPass) mScreenshotOcclusionPass->onNewDMU(build, cache);
  if (mResourceRequestClient) mResourceRequestClient->setDMU(build, settings, &cache);
  if (mSceneGraphAnalyzer) mSceneGraphAnalyzer->onNewDMU(build);
  if (mMaterialManager) {
    // The instances of the previous build go before the new build's materials are loaded.
    mMaterialManager->clearMaterialInstances();
    mMaterialManager->loadBuildMaterials(cache);
    mMaterialManager->createNamedMaterials();
  }
  if (mOcclusionManager) mOcclusionManager->newDMU(&build);
  // A build opened over another: the results, and the located parts cached
  // by part id, belong to the previous one.
  if (mSearchResultController) mSearchResultController->clearController();
  // The new build's states are computed at the next controller update, not here.
  requestUpdateDisplay("setDMU");
}

// Empties the parts but keeps them and their place in the engine, so another setDMU() can follow.
// finalizeDisplay() is the step that detaches them.
void KevraneDisplay::clearDisplay() {
  // The software feed lets go of the build before the display forgets the pointers to it.
  if (mSoftEngineSceneUpdater) mSoftEngineSceneUpdater->clearBuild();
  mGeometricCache = nullptr;
  mBuild = nullptr;
  if (mResourceController) mResourceController->flushResourceController();
  if (mOcclusionManager) mOcclusionManager->clearVisibility();
  if (mMaterialManager) mMaterialManager->clearMaterialInstances();
  // Processing resumes only after the occlusion and material data of the old build are gone.
  if (mResourceController) mResourceController->resume();
  if (mSceneGraphAnalyzer) mSceneGraphAnalyzer->clearController();
  if (mVisualStateTable) mVisualStateTable->clearController();
  if (mSearchResultController) {
    mSearchResultController->clearController();
    mSearchResultController->releaseUseCaseSolver();
  }
  if (mGeometryManager) mGeometryManager->clearController();
  if (mScreenshotOcclusionPass) mScreenshotOcclusionPass->clearVisiblerTranslator();
}

void KevraneDisplay::dropRequestClient() {
  // The controller's processing deletes the client: the table stops
  // copying states into its list first.
  if (mVisualStateTable && mResourceRequestClient) mVisualStateTable->setStateReceiver(nullptr);
  mResourceRequestClient = nullptr;
}

// Without an engine it does nothing at all. With one it may run twice, from the GUI and again from
// the destructor: the pointers are tested and the lists simply empty the second time. The managers
// themselves stay alive until the destructor.
void KevraneDisplay::finalizeDisplay() {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  if (!engine) return;
  // The plug-in deletes the geometric database cache and the build right
  // after this, while the request client still points at them: the
  // controller's workers stop here (taking the request client with them)
  // and the display forgets the build.
  dropRequestClient();
  if (mResourceController) {
    // Removed from the engine before its processing ends, so the engine does not drive a
    // controller that has stopped.
    engine->removeController(mResourceController.get());
    mResourceController->endProcessing();
  }
  // The software feed's threads read the cache, and its retriever copy
  // must go before the request client's retriever.
  if (mSoftEngineSceneUpdater) mSoftEngineSceneUpdater->clearBuild();
  mSoftwareRequestClient.reset();
  mGeometricCache = nullptr;
  mBuild = nullptr;
  if (mVisualStateTable) engine->removeController(mVisualStateTable.get());
  if (mViewAnnotationRenderer) engine->removeController(mViewAnnotationRenderer.get());
  if (mGeometryManager) engine->removeController(mGeometryManager.get());
  if (mCutPlaneManager) engine->removeController(mCutPlaneManager.get());
  if (mSearchResultController) engine->removeController(mSearchResultController.get());
  if (mSceneGraphAnalyzer) engine->removeController(mSceneGraphAnalyzer.get());
  if (mScreenPicker) engine->removeController(mScreenPicker.get());
  // The fill passes and the screenshot passes go with the passes; the
  // screenshot action falls back to grabbing the view.
  if (mScreenshotOcclusionPass)
    if (ScreenshotAction* action = ScreenshotActionOf(mApplication)) action->setScreenshotInterface(nullptr, nullptr);
  // These lists hold plain pointers to passes; they are emptied before clearPasses() so that the
  // debug switches cannot reach a pass that is gone.
  mHighDefPasses.clear();
  mLowDefPasses.clear();
  mScreenshotOcclusionPass = nullptr;
  if (qz::qzGenericPassPipeline* pipeline = engine->getPipeline()) {
    // The software engine's passes are its own (the display only set them
    // up): a display made later on this engine needs them again.
    if (!dynamic_cast<qz::qzSoftwareRendererEngine*>(engine)) pipeline->clearPasses();
    // The globals declared by the display point into it: a display made
    // later on this engine (the plug-in reloaded) declares its own.
    qz::qzGenericPassPipelineCompileContext::tVariables& globals =
        pipeline->editGlobalCompileContext().mGlobalVariables;
    // Globals are recognised by the address they point at, not by name, so those declared by
    // others stay. A new global backed by a member of the display has to be added here.
    const void* const own[] = {&mDrawingTransparentItems, mOcclusionManager.get(), &mAllowPulseHighlight};
    for (auto it = globals.begin(); it != globals.end();)
      it = std::find(std::begin(own), std::end(own), it->second.mAddress) != std::end(own) ? globals.erase(it)
                                                                                          : std::next(it);
  }
}

void KevraneDisplay::clearController() {}

bool KevraneDisplay::isOpenGLEngine() const {
  return EngineTypeOf(mApplication) == kal::qzDMRenderer::DeferredEngine;
}

// Status 0 saves power at any charge; status 2 does so below 66 percent, so 65 saves and 66 does
// not; any other status does not save.
bool KevraneDisplay::IsPowerSaving(const qz::qzPowerStatus& status) {
  return status.mACLineStatus == 0 || (status.mACLineStatus == 2 && status.mBatteryPercent < 66);
}

void KevraneDisplay::setPowerStatusOverride(const qz::qzPowerStatus* status) {
  // The status is copied, so the caller's object may go afterwards; null returns to the real
  // reading.
  if (status)
    mPowerStatusOverride = *status;
  else
    mPowerStatusOverride.reset();
}

// Engines other than the deferred one do not report power saving, even under an override. The
// override comes before the reader, and without a reader the answer is false.
bool KevraneDisplay::isPowerSavingOn() {
  if (!isOpenGLEngine()) return false;
  if (mPowerStatusOverride) return IsPowerSaving(*mPowerStatusOverride);
  return mPowerStatusReader && IsPowerSaving(mPowerStatusReader->getPowerStatus());
}

void KevraneDisplay::markSceneDirty(unsigned flags) const {
  qz::qzEngineInterface* engine = EngineOf(mApplication);
  if (engine && engine->getScene()) engine->getScene()->setDirty(flags, false, false);
}

// Runs the display's periodic work: follows the power state, keeps a selection pulsing and carries
// out a pending recomputation.
void KevraneDisplay::updateController(qz::qzGenericRenderingContext*) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  const bool powerSaving = isPowerSavingOn();
  const Selection* selection = plugin ? plugin->getSelection() : nullptr;
  const AnnotationViewManager* annotations = plugin ? plugin->getAnnotationViewManager() : nullptr;
  const bool somethingSelected = (selection && !selection->isEmpty()) || (annotations && annotations->hasSelection());
  // The power state just changed.
  if (powerSaving == mAllowPulseHighlight) markSceneDirty(1);
  qz::qzAnnotationRendererInterface* renderer = getAnnotationRenderer();
  if (powerSaving) {
    mAllowPulseHighlight = false;
    if (renderer) renderer->editRendererSettings().mPulseHighlight = false;
  } else {
    mAllowPulseHighlight = true;
    if (renderer) renderer->editRendererSettings().mPulseHighlight = isOpenGLEngine();
    // The highlight keeps pulsing.
    if (somethingSelected) markSceneDirty(1);
  }
  if (plugin && plugin->editKevraneWidget()) plugin->editKevraneWidget()->setPowerSavingIndicatorVisible(powerSaving);
  // Several requests since the last call lead to a single recomputation.
  if (mUpdateRequested) recomputeVisualStates();
}

// Composes the states from the hidden ids and switches held here, combined with the sources given
// to the composer. It is reached through mUpdateRequested.
void KevraneDisplay::recomputeVisualStates() {
  markSceneDirty(65);
  if (mApplication && mVisualStateUpdater && mComposer) {
    VisualStateComposer::DisplayState state;
    // Passed by address, so compose() reads the display's own list without a copy.
    state.hiddenIds = &mHiddenGeometricIds;
    state.hiddenVisibleSpace = mHiddenVisibleSpace;
    state.doNotCutSelection = mDoNotCutSelection;
    mComposer->compose(state);
    kal::qzDMRenderer* renderer = mApplication->getDMRenderer();
    // Applied after compose(), which would otherwise overwrite the X-ray states. Null if the
    // renderer has no analyzer or one of another type.
    if (auto* analyzer = dynamic_cast<SceneGraphAnalyzer*>(renderer ? renderer->getSceneGraphAnalyzer() : nullptr))
      mVisualStateUpdater->updateState(analyzer->getXRayGeometryIds(), 3, 0, 0);
  }
  // Cleared and signalled even when the parts needed to compose are missing, so the request does
  // not come back on each call.
  mUpdateRequested = false;
  emit displayUpdated();
}

// The reason passed in is not used; the call only raises the flag and can be repeated cheaply.
void KevraneDisplay::requestUpdateDisplay(const char*) { mUpdateRequested = true; }

void KevraneDisplay::onSelectionSyncDone() { mUpdateRequested = true; }

void KevraneDisplay::onSearchResultVisibilityChanged() { mUpdateRequested = true; }

// An unchanged list causes neither a recomputation nor a signal, which also stops loops between
// this setter and listeners of the signal.
void KevraneDisplay::setHiddenGeometricIds(const kv::tGIIDVector& ids) {
  if (!(ids != mHiddenGeometricIds)) return;
  mHiddenGeometricIds = ids;
  mUpdateRequested = true;
  emit hiddenGeometricChanged();
}

void KevraneDisplay::setIsHiddenVisibleSpace(bool hiddenVisibleSpace) {
  if (hiddenVisibleSpace == mHiddenVisibleSpace) return;
  mHiddenVisibleSpace = hiddenVisibleSpace;
  mUpdateRequested = true;
  emit hiddenVisibleSpaceChanged();
}

// Unlike the setters above, it emits no signal of its own; listeners hear of it through
// displayUpdated().
void KevraneDisplay::debugSetDoNotCutSelection(bool doNotCut) {
  if (doNotCut == mDoNotCutSelection) return;
  mDoNotCutSelection = doNotCut;
  pluginlog::Line(qz::DEBUG) << "Selection will " << (doNotCut ? "not" : "") << " be cut";
  mUpdateRequested = true;
}

void KevraneDisplay::debugEnableHD(bool enabled) {
  for (of::ofFillGBufferHighDefPass* pass : mHighDefPasses) pass->setEnabled(enabled);
  markSceneDirty(1);
}

void KevraneDisplay::debugEnableLD(bool staticEnabled, bool dynamicEnabled) {
  for (of::ofFillGBufferLowDefPass* pass : mLowDefPasses) {
    // The pass as a whole runs if either half is wanted; with static on and dynamic off it stays
    // enabled and only its dynamic part is switched off.
    pass->setEnabled(staticEnabled || dynamicEnabled);
    pass->setDynamicEnabled(dynamicEnabled);
    pass->setStaticEnabled(staticEnabled);
  }
  markSceneDirty(1);
}

void KevraneDisplay::enableRC(bool enabled) {
  if (mResourceController) {
    // Enabled before it is resumed and disabled before it is paused.
    mResourceController->setControllerEnabled(enabled);
    if (enabled)
      mResourceController->resume();
    else
      mResourceController->pause();
  }
  markSceneDirty(1);
}

qz::qzAnnotationRendererInterface* KevraneDisplay::getAnnotationRenderer() const {
  // The GL renderer wins when both exist; the pulse setting goes to the one returned here.
  if (mGLAnnotationRenderer) return mGLAnnotationRenderer.get();
  return mViewAnnotationRenderer.get();
}

// Returns 0 while there is no analyzer to give a value.
float KevraneDisplay::getMinimunNearValue() const {
  return mSceneGraphAnalyzer ? mSceneGraphAnalyzer->getDefaultNearValue() : 0.0f;
}

// Works down a chain of fallbacks: the box of the visible instances, or of the whole build when
// none are listed, then clamped if possible. Without a build or a box found it returns an
// axis-aligned box around the origin with half extents of 1, thus from -1 to 1 on each axis, so
// callers get a usable size in that case too.
Wm4::Box3<float> KevraneDisplay::getBvOfVisibleGeometries() const {
  Wm4::Box3<float> box(Wm4::Vector3<float>(0.0f, 0.0f, 0.0f), Wm4::Vector3<float>(1.0f, 0.0f, 0.0f),
                       Wm4::Vector3<float>(0.0f, 1.0f, 0.0f), Wm4::Vector3<float>(0.0f, 0.0f, 1.0f), 1.0f, 1.0f,
                       1.0f);
  if (!mBuild || !mGeometricCache) return box;
  const of::ofBuildProperties& properties = mBuild->getBuildProperties();
  std::vector<std::uint32_t> ids;
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  Context* context = plugin ? plugin->editContext() : nullptr;
  // Without a configuration context the id list stays empty, which is treated below like an empty
  // visible list.
  if (const ConfContext* conf = context ? context->getConfContext() : nullptr)
    ids = conf->getVisibleGiids().getList(BuildSource);
  Wm4::Box3<float> visible = box;
  const bool found = ids.empty() ? properties.getFullAABB(visible, nullptr)
                                 : mGeometricCache->getGeometricInstanceAABB(ids, visible);
  if (!found) return box;
  Wm4::Box3<float> clamped;
  // If clamping fails the unclamped box is still a valid answer.
  return properties.getClampedAABB(visible, clamped) ? clamped : visible;
}

} // namespace kv::client
