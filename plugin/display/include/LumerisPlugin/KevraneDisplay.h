#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <KalKernel/BaseId.h>
#include <TaskCore/IdVectors.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>
#include <qzSystem/qzMultithreadTemplateHolder.h>
#include <qzSystem/qzPowerStatus.h>

#include <Wm4/Box3.h>

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kal {
class qzDMIApplication;
}
namespace of {
class ofDMUInfo;
class ofFillGBufferHighDefPass;
class ofFillGBufferLowDefPass;
class ofGeometricDbCache;
class ofGeometryManager;
class ofVisualStateTable;
} // namespace of
namespace ofLoader {
class ResourceRequestClient;
class ResourceRequestClientStatisticCollector;
struct GeometricDataRetrieverSettings;
} // namespace ofLoader
namespace qz {
class qzAnnotationRendererInterface;
class qzCutPlaneManager;
class qzGLAnnotationRenderer;
class qzOpenGLEngine;
class qzPowerStatusReader;
class qzQtAnnotationRenderer;
class qzResourceController;
struct GBufferFormat;
} // namespace qz

namespace kv {
class OcclusionManager;
class ScreenshotOcclusionResultsPass;
} // namespace kv

namespace kv::client {
class MaterialManager;
class SceneGraphAnalyzer;
class ScreenPicker;
class ScreenshotWorkFlow;
class SearchResultController;
class Selection;
class SoftEngineSceneUpdater;
class VisualStateComposer;
class VisualStateUpdater;

/// The plug-in's display: owns every render-side part of the open build
/// (visual-state table and its updater, streamed geometry, resource
/// controller, occlusion manager, display materials, search results, cut
/// planes, annotation renderers, picker, scene analyzer), assembles the
/// engine's render pipeline and, on each frame that was asked for, turns the
/// review state into visual states and materials.
///
/// The plug-in creates it with the application, which outlives it, and keeps
/// it until the plug-in is finalised. Everything runs on the GUI thread; the
/// request client and the resource controller have their own threads, which
/// the display only starts, pauses, resumes, flushes and stops.
class LUMERISPLUGIN_EXPORT KevraneDisplay : public QObject, public qz::qzGenericControllerInterface {
  Q_OBJECT
public:
  explicit KevraneDisplay(kal::qzDMIApplication* application);
  ~KevraneDisplay() override;
  KevraneDisplay(const KevraneDisplay&) = delete;
  KevraneDisplay& operator=(const KevraneDisplay&) = delete;

  /// Builds the common parts, then the engine's pipeline. False when the
  /// engine type is unknown. The workflow is not used; the token holder is
  /// handed unchanged to the request client.
  bool instanciateKevranePipeline(ScreenshotWorkFlow* workflow, Selection* selection,
                                  qz::qzMultithreadTemplateHolder<std::string>& tokenHolder);
  /// The build was opened: sizes the tables and hands the build around. The
  /// three arguments must outlive the build.
  void setDMU(const of::ofGeometricDbCache& cache, const of::ofDMUInfo& build,
              const ofLoader::GeometricDataRetrieverSettings& settings);
  /// The build was closed.
  void clearDisplay();
  /// The GUI shuts down: the display's controllers leave the engine, the
  /// resource controller's workers stop, the build is forgotten (its cache
  /// goes next) and the engine's passes go.
  void finalizeDisplay();

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override;

  /// The caller's tag is not used.
  void requestUpdateDisplay(const char* caller);
  bool isDisplayUpToDate() const { return !mUpdateRequested; }

  void setHiddenGeometricIds(const kv::tGIIDVector& ids);
  const kv::tGIIDVector& getHiddenGeometricIds() const { return mHiddenGeometricIds; }
  void setIsHiddenVisibleSpace(bool hiddenVisibleSpace);
  bool isHiddenVisibleSpace() const { return mHiddenVisibleSpace; }

  void debugSetDoNotCutSelection(bool doNotCut);
  bool isDoNotCutSelection() const { return mDoNotCutSelection; }
  void debugEnableHD(bool enabled);
  void debugEnableLD(bool staticEnabled, bool dynamicEnabled);
  void debugCaptureCurrentVisiblers() {}
  void debugShowAllVisiblers() {}
  void populateVisiblers(const std::vector<Wm4::Box3<float>>&) {}
  void enableRC(bool enabled);

  /// OpenGL engine only: on battery, or an unknown line state with less than
  /// 66 percent of charge.
  bool isPowerSavingOn();
  /// The rule of isPowerSavingOn for one status.
  static bool IsPowerSaving(const qz::qzPowerStatus& status);
  /// Replaces what the power status reader reports, for the tests of power
  /// saving; null returns to the reader.
  void setPowerStatusOverride(const qz::qzPowerStatus* status);
  bool isPulseHighlightAllowed() const { return mAllowPulseHighlight; }

  /// The GL annotation renderer, else the view's, else null.
  qz::qzAnnotationRendererInterface* getAnnotationRenderer() const;
  float getMinimunNearValue() const;
  Wm4::Box3<float> getBvOfVisibleGeometries() const;

  MaterialManager* editMaterialManager() { return mMaterialManager.get(); }
  const MaterialManager* editMaterialManager() const { return mMaterialManager.get(); }
  kv::OcclusionManager* editOcclusionManager() { return mOcclusionManager.get(); }
  SearchResultController* editSearchResultController() { return mSearchResultController.get(); }
  qz::qzCutPlaneManager* editCutPlaneManager() { return mCutPlaneManager.get(); }
  of::ofGeometryManager* editOFGeometryManager() { return mGeometryManager.get(); }
  const of::ofGeometryManager* getOFGeometryManager() const { return mGeometryManager.get(); }
  ofLoader::ResourceRequestClient* editOFResourceRequestClient() { return mResourceRequestClient; }
  const ofLoader::ResourceRequestClient* getOFResourceRequestClient() const { return mResourceRequestClient; }
  ofLoader::ResourceRequestClientStatisticCollector* editOFResourceRequestClientStatisticCollector() {
    return mStatisticCollector;
  }
  const of::ofVisualStateTable* getOfVisualStateTable() const { return mVisualStateTable.get(); }
  VisualStateUpdater* editVisualStateUpdater() { return mVisualStateUpdater.get(); }
  VisualStateComposer* editVisualStateComposer() { return mComposer.get(); }
  qz::qzPowerStatusReader* getPowerStatusReader() const { return mPowerStatusReader.get(); }
  ScreenPicker* getScreenPicker() const { return mScreenPicker.get(); }
  SoftEngineSceneUpdater* editSoftEngineSceneUpdater() { return mSoftEngineSceneUpdater.get(); }
  SceneGraphAnalyzer* getSceneGraphAnalyzer() const { return mSceneGraphAnalyzer.get(); }
  qz::qzResourceController* getResourceController() const { return mResourceController.get(); }
  const std::vector<of::ofFillGBufferHighDefPass*>& getHighDefPasses() const { return mHighDefPasses; }
  const std::vector<of::ofFillGBufferLowDefPass*>& getLowDefPasses() const { return mLowDefPasses; }

signals:
  void displayUpdated();
  void hiddenGeometricChanged();
  void hiddenVisibleSpaceChanged();

private slots:
  void onSelectionSyncDone();
  void onSearchResultVisibilityChanged();

private:
  /// Forgets the streamed-geometry request client, which the resource
  /// controller's processing owns, after unlinking it from the table.
  void dropRequestClient();
  bool instanciateHardwarePipeline(ScreenshotWorkFlow* workflow,
                                   qz::qzMultithreadTemplateHolder<std::string>& tokenHolder);
  /// The software engine's own pipeline configured from the settings, its
  /// scene updater, screen picker and request client (no occlusion).
  bool instanciateSoftwarePipeline(qz::qzMultithreadTemplateHolder<std::string>& tokenHolder);
  void setHardwareShaders(qz::qzOpenGLEngine& engine);
  void instanciateHardwareControllers(qz::qzOpenGLEngine& engine,
                                      qz::qzMultithreadTemplateHolder<std::string>& tokenHolder);
  void createHardwareMainPipeline(qz::qzOpenGLEngine& engine, const qz::GBufferFormat& format);
  void createHardwareScreenshotPipeline(qz::qzOpenGLEngine& engine, const qz::GBufferFormat& format);
  void recomputeVisualStates();
  void markSceneDirty(unsigned flags) const;
  bool isOpenGLEngine() const;

  kal::qzDMIApplication* mApplication = nullptr;
  // The open build, given by setDMU; not owned.
  const of::ofGeometricDbCache* mGeometricCache = nullptr;
  const of::ofDMUInfo* mBuild = nullptr;
  bool mDrawingTransparentItems = false;
  std::unique_ptr<qz::qzPowerStatusReader> mPowerStatusReader;
  std::optional<qz::qzPowerStatus> mPowerStatusOverride;
  std::unique_ptr<ScreenPicker> mScreenPicker;
  std::unique_ptr<of::ofVisualStateTable> mVisualStateTable;
  std::unique_ptr<VisualStateUpdater> mVisualStateUpdater;
  std::unique_ptr<SceneGraphAnalyzer> mSceneGraphAnalyzer;
  std::unique_ptr<of::ofGeometryManager> mGeometryManager;
  // Owned by the screenshot fill sub-pipeline.
  kv::ScreenshotOcclusionResultsPass* mScreenshotOcclusionPass = nullptr;
  std::unique_ptr<qz::qzResourceController> mResourceController;
  // Run and deleted by the resource controller.
  ofLoader::ResourceRequestClient* mResourceRequestClient = nullptr;
  std::unique_ptr<MaterialManager> mMaterialManager;
  std::unique_ptr<VisualStateComposer> mComposer;
  std::unique_ptr<SearchResultController> mSearchResultController;
  std::unique_ptr<qz::qzCutPlaneManager> mCutPlaneManager;
  // The software engine's feed; the engine's rendering context points at it.
  std::unique_ptr<SoftEngineSceneUpdater> mSoftEngineSceneUpdater;
  // The software engine's request client, which no resource controller
  // runs: the display owns it (mResourceRequestClient points at it).
  std::unique_ptr<ofLoader::ResourceRequestClient> mSoftwareRequestClient;
  std::unique_ptr<qz::qzQtAnnotationRenderer> mViewAnnotationRenderer;
  std::unique_ptr<qz::qzGLAnnotationRenderer> mGLAnnotationRenderer;
  // Nothing creates one: the request client gets null.
  ofLoader::ResourceRequestClientStatisticCollector* mStatisticCollector = nullptr;
  kv::tGIIDVector mHiddenGeometricIds;
  std::unique_ptr<kv::OcclusionManager> mOcclusionManager;
  std::vector<of::ofFillGBufferHighDefPass*> mHighDefPasses;
  std::vector<of::ofFillGBufferLowDefPass*> mLowDefPasses;
  bool mDoNotCutSelection = false;
  bool mUpdateRequested = true;
  bool mAllowPulseHighlight = true;
  bool mHiddenVisibleSpace = false;
};

} // namespace kv::client
