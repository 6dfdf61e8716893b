#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <qzSoftwareRenderer/srSceneHierarchyUpdaterInterface.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace kal {
class qzDMIApplication;
}

namespace of {
class ofDMUInfo;
class ofGeometricDbCache;
class ofGeometryManager;
class ofVisualStateTable;
} // namespace of

namespace ofLoader {
class GeometricDataRetrieverInterface;
}

namespace qz {
class qzEngineInterface;
class qzMaterialStateTable;
class qzSoftwareRendererEngine;
} // namespace qz

namespace kv::client {

class SoftMaterialTable;
struct SoftEngineSceneUpdaterData;

/// Feeds the software engine's flat scene from the open build: the whole
/// build through its low-definition model (a drawn copy and a ghost copy
/// split by the visual states) and, on top of it, the full-definition
/// geometry of the instances that matter most for the current view, loaded
/// in the background within a triangle and an instance budget. Instances
/// drawn at full definition leave the drawn low-definition copy.
///
/// Per build it starts four one-shot threads (database data, fetcher, the
/// low-definition coverage test, then the instance hierarchy, which reads
/// what the test found) and the fetcher's loader; each result is polled
/// once per frame and taken when ready, nothing ever waits for loading. The
/// loading selection runs once, on the first still frame after a camera
/// motion or a visual-state change.
///
/// Threads: every operation runs on the thread of the engine's scene-update
/// pass (the GUI thread). The preparation of a new low-definition model
/// and the rewrites of its two filtered copies run in parts on threads that
/// end before the call returns. The managers, tables, application and engine are
/// not owned and must outlive the updater; the display clears the rendering
/// context's link to it before deleting it.
class LUMERISPLUGIN_EXPORT SoftEngineSceneUpdater : public sr::srSceneHierarchyUpdaterInterface {
public:
  /// Where the updater reads the open build. The plug-in's (set by
  /// setApplication) reads the plug-in's build, geometric database cache
  /// and the display's streamed-geometry retriever; tests give their own.
  class BuildSource {
  public:
    virtual ~BuildSource() = default;
    /// Null when no build is open.
    virtual const of::ofDMUInfo* getBuild() const = 0;
    virtual const of::ofGeometricDbCache* getCache() const = 0;
    /// Null when none is set up; called on the GUI thread.
    virtual ofLoader::GeometricDataRetrieverInterface* getRetriever() const = 0;
  };

  SoftEngineSceneUpdater();
  /// Resets (stops and joins every thread of the feed) first.
  virtual ~SoftEngineSceneUpdater();
  SoftEngineSceneUpdater(const SoftEngineSceneUpdater&) = delete;
  SoftEngineSceneUpdater& operator=(const SoftEngineSceneUpdater&) = delete;

  /// True: the engine calls updateSceneHierarchy on every frame.
  bool shouldUpdate() override;
  /// False when the scene changed or geometry is still loading.
  bool updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost,
                            std::vector<qz::qzRenderableSpatial*>* visited) override;
  /// Null for every id: picking in the software engine goes by id.
  qz::qzObject* getObjectFromId(std::uint32_t identifier) const override;

  void setGeometryManager(of::ofGeometryManager* manager);
  /// Also finds the plug-in, whose build becomes the build source.
  void setApplication(kal::qzDMIApplication* application);
  /// Replaces the plug-in's build source (not owned; null: none).
  void setBuildSource(const BuildSource* source);
  void setEngine(qz::qzSoftwareRendererEngine* engine);
  void setVisualStateTable(of::ofVisualStateTable* table);
  void setMaterialStateTable(const qz::qzMaterialStateTable* table);
  /// The software material table to copy when dirty (not owned). Without
  /// one the application's material manager's table is used.
  void setSoftMaterialTable(SoftMaterialTable* table);
  void setLoadingBudgets(std::uint32_t maxTriangles, std::uint32_t maxInstances);
  std::uint32_t getMaxLoadedTriangles() const;
  std::uint32_t getMaxLoadedInstances() const;

  /// Forgets the build: stops and joins every thread of the feed and drops
  /// its data. The display calls it before the build's cache goes; the
  /// next update starts again from the build source.
  void clearBuild();

  /// True while the fetcher's loader is busy or has a request waiting.
  bool isLoading() const;

  /// The selected instances (ids) of the last loading selection, in order.
  const std::vector<std::uint32_t>& getSelectedInstances() const;
  /// Loading selections run since the updater was made.
  std::uint32_t getNoSelections() const;

private:
  void reset();
  bool fullFill(sr::srSceneHierarchy& main);
  void minimalFill(sr::srSceneHierarchy& main);
  void fillGhost(sr::srSceneHierarchy& ghost);
  void pollBuilders(bool& newInstanceHierarchy);
  std::uint32_t selectionMaterialIndex() const;
  SoftMaterialTable* softMaterialTable() const;

  std::unique_ptr<SoftEngineSceneUpdaterData> mData;
};

} // namespace kv::client
