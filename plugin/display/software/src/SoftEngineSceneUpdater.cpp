#include <LumerisPlugin/SoftEngineSceneUpdater.h>

#include <LumerisPlugin/GeometryBVHWrapper.h>
#include <LumerisPlugin/InstancesBVH.h>
#include <LumerisPlugin/KevraneDisplay.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/LowDefInstanceStates.h>
#include <LumerisPlugin/LowDefModel.h>
#include <LumerisPlugin/SoftEngineLoadSelector.h>
#include <LumerisPlugin/SoftMaterialTable.h>
#include <LumerisPlugin/SoftRendererDBData.h>
#include <LumerisPlugin/SoftRendererGeometryFetcher.h>

#include "SoftFeedValues.h"

#include <KalKernel/qzDMIApplication.h>

#include <LiveGenGraphics/ResourceRequestClient.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzCommonAddOns/qzGenericBVH.h>
#include <qzCommonAddOns/qzLinearGenericBVHBuilder.h>
#include <qzInverseKinematicsLib/qz2SATState.h>
#include <qzRendering/qzMaterialStateTable.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericTransformation.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>

#include <array>
#include <chrono>
#include <cstring>
#include <future>
#include <system_error>

namespace kv::client {

namespace {

constexpr std::uint32_t kFullDefinition = sr::srSceneHierarchy::tInstanceData::drawn;
constexpr std::uint32_t kNoInstanceMaterial = sr::srSceneHierarchy::tInstanceData::materialMask;
constexpr std::uint32_t kLowDefMaterialWord = 0xFFFFFFFFu;
constexpr std::uint32_t kGhostMaterialWord = 0xC0000000u;
constexpr std::uint32_t kGhostMaterial = 0x808080u;

/// The plug-in's open build, its cache and the display's retriever.
class PluginBuildSource : public SoftEngineSceneUpdater::BuildSource {
public:
  explicit PluginBuildSource(KevranePlugin* plugin) : mPlugin(plugin) {}
  const of::ofDMUInfo* getBuild() const override { return mPlugin->getDMUInfo(); }
  const of::ofGeometricDbCache* getCache() const override { return mPlugin->getGeometricDbCache(); }
  ofLoader::GeometricDataRetrieverInterface* getRetriever() const override {
    KevraneDisplay* display = mPlugin->editKevraneDisplay();
    ofLoader::ResourceRequestClient* client = display ? display->editOFResourceRequestClient() : nullptr;
    return client ? client->getDataRetriever(true) : nullptr;
  }

private:
  KevranePlugin* mPlugin;
};

sr::srSceneHierarchy::tMaterialData MaterialOf(std::uint64_t packed) {
  return {{std::uint32_t(packed), std::uint32_t(packed >> 32)}};
}

/// The record of a wrapper; per-triangle object ids only when asked for.
sr::srSceneHierarchy::tSrcModelData SourceModelOf(const GeometryBVHWrapper& wrapper, bool triangleMaterials,
                                                  bool triangleIds) {
  sr::srSceneHierarchy::tSrcModelData record{};
  record.vertexBuffer = wrapper.getVertexBuffer();
  record.indexBuffer = wrapper.getIndexBuffer();
  record.triangleBVH = &wrapper.getBVH();
  record.corners = GeometryBVHWrapper::dataOf(wrapper.getCornerTable());
  record.vertexRemap = GeometryBVHWrapper::dataOf(wrapper.getSlotTable());
  record.triangleMaterials = triangleMaterials ? GeometryBVHWrapper::dataOf(wrapper.getMaterialTable()) : nullptr;
  record.triangleIdentifiers = triangleIds ? GeometryBVHWrapper::dataOf(wrapper.getObjectIdTable()) : nullptr;
  return record;
}

/// The wrapper's slot positions, for the record SourceModelOf makes of it.
sr::srSceneHierarchy::tSrcModelPositions PositionsOf(const GeometryBVHWrapper& wrapper) {
  return {GeometryBVHWrapper::dataOf(wrapper.getSlotTable()), wrapper.getVertexBuffer(), wrapper.getSlotPositions()};
}

/// Empties both scenes of source models, instances and hierarchy; true
/// when either held something.
bool ClearScene(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost) {
  bool held = false;
  for (sr::srSceneHierarchy* scene : {&main, ghost}) {
    if (!scene) continue;
    held = held || scene->getNoSrcModels() != 0 || scene->getNoInstances() != 0 || scene->getSceneBVH() != nullptr;
    scene->editSrcModels().clear();
    scene->editSrcModelPositions().clear();
    scene->editInstances().clear();
    scene->setSceneBVH(nullptr);
  }
  return held;
}

qzBBox RootBoxOf(const GeometryBVHWrapper& wrapper) {
  const qzGenericBVH& bvh = wrapper.getBVH();
  return bvh.getNoNodes() > 0 ? bvh.getNode(0).getBBox() : qzBBox();
}

} // namespace

struct SoftEngineSceneUpdaterData {
  const of::ofDMUInfo* build = nullptr;
  of::ofGeometryManager* geometryManager = nullptr;
  of::ofVisualStateTable* visualStates = nullptr;
  const qz::qzMaterialStateTable* materialStates = nullptr;
  kal::qzDMIApplication* application = nullptr;
  std::unique_ptr<PluginBuildSource> pluginSource;
  const SoftEngineSceneUpdater::BuildSource* source = nullptr;
  SoftMaterialTable* softMaterials = nullptr;
  qz::qzSoftwareRendererEngine* engine = nullptr;

  LowDefModel lowDef;
  qz::qzGenericTransformation<float> identity;
  LowDefInstanceStates lowDefStates;

  std::unique_ptr<SoftRendererDBData> dbData;
  std::unique_ptr<SoftRendererDBData::AsynchronousDBDataLoader> dbLoader;
  std::unique_ptr<InstancesBVH> instances;
  std::unique_ptr<InstancesBVH::Builder> instancesBuilder;
  bool instancesBuilderStarted = false;
  InstancesBVH filteredInstances;
  SoftEngineLoadSelector selector;
  std::unique_ptr<SoftRendererGeometryFetcher> fetcher;
  std::unique_ptr<SoftRendererGeometryFetcher::Builder> fetcherBuilder;
  bool fetcherBuilderStarted = false;

  LowDefModel::tHierarchyParameters lowDefParameters;
  std::uint32_t maxTriangles = SoftEngineLoadSelector::kDefaultMaxTriangles;
  std::uint32_t maxInstances = SoftEngineLoadSelector::kDefaultMaxInstances;
  std::vector<std::uint64_t> scratch64;
  std::vector<std::uint32_t> scratch32;

  std::unique_ptr<qz2SATState> drawnNow, drawnBefore, setA, setB, setD, setC, covered;
  std::vector<qzBBox> drawnBoxes;
  std::vector<std::int32_t> sourceModelIndex;
  qzGenericBVH mainBVH;
  qzGenericBVH ghostBVH;
  qzLinearGenericBVHBuilder bvhBuilder;

  std::array<float, 9> camera{};
  bool cameraMoved = false;
  bool statesChanged = false;
  /// The coverage test of the low-definition model, run on a thread of its
  /// own: it reads the model, its base wrapper and the database boxes and
  /// writes the covered set, none of which the GUI thread changes or reads
  /// until it is over (the instance-hierarchy builder, which reads the
  /// covered set, starts after it).
  std::future<void> coverage;
  bool coverageDone = false;
  std::uint32_t selections = 0;
  /// What the last filter of each low-definition copy read (none kept
  /// after a rebuild), so that a filter with the same inputs, which would
  /// write the copy again as it is, is left out; and this call's.
  std::vector<std::uint64_t> drawnKey, ghostKey, key;
  bool drawnKeyKept = false;
  bool ghostKeyKept = false;

  SoftEngineSceneUpdaterData() { bvhBuilder.setMaxPrimitivesPerLeaf(1); }

  /// True when this call's key differs from the kept one (or none is
  /// kept); it is kept in its place.
  bool keyChanged(std::vector<std::uint64_t>& kept, bool& held) {
    const bool changed = !held || key != kept;
    kept.swap(key);
    held = true;
    return changed;
  }

  /// Waits for a coverage test still running and forgets it (not done).
  void endCoverage() {
    if (coverage.valid()) coverage.wait();
    coverage = std::future<void>();
  }

  /// Starts the coverage test unless it is done or running; true once it
  /// is done. A thread that cannot be started gives the test here.
  bool pollCoverage() {
    if (coverageDone) return true;
    if (!coverage.valid()) {
      const auto test = [model = &lowDef, boxes = &dbData->getBBoxes(), set = covered.get()] {
        model->testLowDefCoverage(*boxes, *set);
      };
      try {
        coverage = std::async(std::launch::async, test);
      } catch (const std::system_error&) {
        test();
        coverageDone = true;
        return true;
      }
    }
    if (coverage.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    coverage.get();
    coverageDone = true;
    return true;
  }

  std::uint32_t instanceSlots() const {
    if (dbLoader) return dbLoader->getNoInstanceSlots();
    return dbData ? dbData->getNoInstanceSlots() : 0;
  }

  /// One primitive per box, the box centres, the union as the total box.
  void buildOver(const std::vector<qzBBox>& boxes, qzGenericBVH& bvh) {
    const std::uint32_t count = std::uint32_t(boxes.size());
    bvhBuilder.noItems = count;
    bvhBuilder.itemBBoxes = boxes;
    bvhBuilder.items.resize(count);
    bvhBuilder.itemCenters.resize(count);
    bvhBuilder.sceneBBox = qzBBox();
    for (std::uint32_t i = 0; i < count; ++i) {
      bvhBuilder.items[i] = i;
      bvhBuilder.itemCenters[i] = (boxes[i].getMinPoint() + boxes[i].getMaxPoint()) * 0.5f;
      bvhBuilder.sceneBBox.selfUnion(boxes[i]);
    }
    bvhBuilder.build(bvh, nullptr, 10);
  }
};

SoftEngineSceneUpdater::SoftEngineSceneUpdater() : mData(std::make_unique<SoftEngineSceneUpdaterData>()) {}

SoftEngineSceneUpdater::~SoftEngineSceneUpdater() { reset(); }

bool SoftEngineSceneUpdater::shouldUpdate() { return true; }

qz::qzObject* SoftEngineSceneUpdater::getObjectFromId(std::uint32_t) const { return nullptr; }

void SoftEngineSceneUpdater::setGeometryManager(of::ofGeometryManager* manager) { mData->geometryManager = manager; }

void SoftEngineSceneUpdater::setApplication(kal::qzDMIApplication* application) {
  mData->application = application;
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  mData->pluginSource = plugin ? std::make_unique<PluginBuildSource>(plugin) : nullptr;
  mData->source = mData->pluginSource.get();
}

void SoftEngineSceneUpdater::setBuildSource(const BuildSource* source) { mData->source = source; }

void SoftEngineSceneUpdater::setEngine(qz::qzSoftwareRendererEngine* engine) { mData->engine = engine; }

void SoftEngineSceneUpdater::setVisualStateTable(of::ofVisualStateTable* table) { mData->visualStates = table; }

void SoftEngineSceneUpdater::clearBuild() { reset(); }

void SoftEngineSceneUpdater::setMaterialStateTable(const qz::qzMaterialStateTable* table) {
  mData->materialStates = table;
}

void SoftEngineSceneUpdater::setSoftMaterialTable(SoftMaterialTable* table) { mData->softMaterials = table; }

void SoftEngineSceneUpdater::setLoadingBudgets(std::uint32_t maxTriangles, std::uint32_t maxInstances) {
  mData->maxTriangles = maxTriangles;
  mData->maxInstances = maxInstances;
  mData->selector.setLoadingBudgets(maxTriangles, maxInstances);
}

std::uint32_t SoftEngineSceneUpdater::getMaxLoadedTriangles() const { return mData->maxTriangles; }
std::uint32_t SoftEngineSceneUpdater::getMaxLoadedInstances() const { return mData->maxInstances; }

bool SoftEngineSceneUpdater::isLoading() const { return mData->fetcher && mData->fetcher->isLoading(); }

const std::vector<std::uint32_t>& SoftEngineSceneUpdater::getSelectedInstances() const {
  return mData->selector.getSelectedInstances();
}

std::uint32_t SoftEngineSceneUpdater::getNoSelections() const { return mData->selections; }

SoftMaterialTable* SoftEngineSceneUpdater::softMaterialTable() const { return mData->softMaterials; }

std::uint32_t SoftEngineSceneUpdater::selectionMaterialIndex() const {
  const SoftMaterialTable* table = softMaterialTable();
  return table ? table->getCount() : 0;
}

void SoftEngineSceneUpdater::reset() {
  SoftEngineSceneUpdaterData& d = *mData;
  if (d.fetcher && d.fetcher->holdsMapLock()) d.fetcher->unlockMap();
  // The builders join in their destructors; the coverage test reads the
  // model, the database data and the covered set dropped below.
  d.endCoverage();
  d.dbLoader.reset();
  d.fetcherBuilder.reset();
  d.instancesBuilder.reset();
  d.fetcherBuilderStarted = false;
  d.instancesBuilderStarted = false;
  d.fetcher.reset();
  d.dbData.reset();
  for (auto* set : {&d.drawnNow, &d.drawnBefore, &d.setA, &d.setB, &d.setD, &d.setC, &d.covered}) set->reset();
  d.instances.reset();
  d.filteredInstances.setBVH(nullptr);
  d.filteredInstances.editInstanceIds().clear();
  d.build = nullptr;
  d.lowDef.reset();
  d.lowDefStates.setDrawnNow(nullptr);
  d.identity = qz::qzGenericTransformation<float>();
  d.camera = {};
  d.cameraMoved = false;
  d.statesChanged = false;
  d.coverageDone = false;
  d.drawnKeyKept = false;
  d.ghostKeyKept = false;
}

void SoftEngineSceneUpdater::pollBuilders(bool& newInstanceHierarchy) {
  SoftEngineSceneUpdaterData& d = *mData;
  if (!d.fetcher) {
    if (!d.fetcherBuilderStarted) {
      d.fetcherBuilderStarted = true;
      d.fetcherBuilder = std::make_unique<SoftRendererGeometryFetcher::Builder>(
          d.source ? d.source->getRetriever() : nullptr, d.dbData.get());
    }
    if (d.fetcherBuilder && d.fetcherBuilder->isDone()) {
      d.fetcher = d.fetcherBuilder->takeResult();
      d.fetcherBuilder.reset();
    }
  }
  if (!d.fetcher) return;
  if (!d.instances) {
    if (!d.instancesBuilderStarted && d.coverageDone) {
      d.instancesBuilderStarted = true;
      d.instancesBuilder = std::make_unique<InstancesBVH::Builder>(d.dbData->getCache(), d.covered.get());
    }
    if (d.instancesBuilder && d.instancesBuilder->isDone()) {
      d.instances.reset(d.instancesBuilder->takeResult());
      d.instancesBuilder.reset();
      newInstanceHierarchy = d.instances != nullptr;
    }
  }
}

bool SoftEngineSceneUpdater::updateSceneHierarchy(sr::srSceneHierarchy& main, sr::srSceneHierarchy* ghost,
                                                  std::vector<qz::qzRenderableSpatial*>*) {
  SoftEngineSceneUpdaterData& d = *mData;
  if (!d.source) return true;
  const of::ofDMUInfo* build = d.source->getBuild();
  if (build != d.build) {
    reset();
    d.build = build;
  }
  // The flat scene may still point into what the reset freed (a closed
  // build, or clearBuild); the engine draws it after this call.
  if (!build) return !ClearScene(main, ghost);

  // Database data.
  if (!d.dbData) {
    if (d.dbLoader) {
      if ((d.dbData = d.dbLoader->takeData())) d.dbLoader.reset();
    } else {
      d.dbLoader = std::make_unique<SoftRendererDBData::AsynchronousDBDataLoader>(d.source->getCache());
    }
  }
  const std::uint32_t slotCount = d.instanceSlots();

  // Camera motion: any difference, an unordered one included.
  bool cameraMoved = false;
  if (d.engine) {
    if (const qz::qzCamera* camera = d.engine->getCamera()) {
      const Wm4::Vector3<float> vectors[3] = {camera->GetLocation(), camera->GetDVector(), camera->GetUVector()};
      for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 3; ++k) {
          float& kept = d.camera[std::size_t(3 * v + k)];
          if (!(kept == vectors[v][k])) cameraMoved = true;
          kept = vectors[v][k];
        }
    }
  }

  for (auto* set : {&d.drawnNow, &d.drawnBefore, &d.setA, &d.setB, &d.setD, &d.setC, &d.covered})
    if (!*set) *set = std::make_unique<qz2SATState>(slotCount);

  bool statesChanged = false;
  qz::qzGeometry* lowDefModel = d.geometryManager ? d.geometryManager->getLowDefModel() : nullptr;
  if (lowDefModel != d.lowDef.getModel()) {
    // A coverage test still running reads the model replaced here.
    d.endCoverage();
    d.lowDef.rebuild(lowDefModel, d.lowDefParameters, d.scratch64, d.scratch32, d.lowDefStates, d.visualStates,
                     d.setA.get(), d.setB.get(), d.setD.get(), d.setC.get());
    // The welded copy, which draws the same, becomes the build's model: the
    // manager lets the unwelded one go (once its save, which holds it too,
    // has ended, its memory goes back), and the next frame finds it current.
    if (qz::qzGeometry* welded = d.lowDef.getModel(); welded != lowDefModel)
      d.geometryManager->replaceLowDefModel(welded);
    d.coverageDone = false;
    d.drawnKeyKept = false;
    d.ghostKeyKept = false;
    statesChanged = true;
  }

  if (SoftMaterialTable* table = softMaterialTable(); table && table->isDirty()) {
    table->clearDirty();
    std::vector<sr::srSceneHierarchy::tMaterialData>& materials = main.editMaterials();
    materials.clear();
    for (std::uint64_t packed : table->getEntries()) materials.push_back(MaterialOf(packed));
  }

  if (d.dbData) {
    // The instance-hierarchy builder reads the covered set while it runs,
    // and starts once the coverage test is over. The test runs beside the
    // frames: the low-definition model is drawn without it.
    if (!d.instancesBuilder) d.pollCoverage();
    bool newInstanceHierarchy = false;
    pollBuilders(newInstanceHierarchy);
    if (SoftRendererGeometryFetcher* fetcher = d.fetcher.get()) {
      // No newly loaded geometry enters the drawn set while the camera moves.
      if (cameraMoved && !fetcher->holdsMapLock()) fetcher->lockMap();
      if (!cameraMoved && fetcher->holdsMapLock()) fetcher->unlockMap();
      if (d.visualStates && (d.visualStates->visibilityStateChanged() || newInstanceHierarchy)) {
        statesChanged = true;
        if (d.instances) d.instances->filterByVisualStates(d.filteredInstances, d.visualStates);
      } else if (!d.visualStates && newInstanceHierarchy) {
        statesChanged = true;
        d.instances->filterByVisualStates(d.filteredInstances, nullptr);
      }
      // The GUI thread takes the eviction lock before the map lock, never
      // the other way: no eviction window while the camera moves (the
      // loader could not insert then anyway).
      if (fetcher->isEvicting() && !fetcher->holdsMapLock()) fetcher->unlockEviction();

      qz::qzSoftwareRenderingContext* context = d.engine ? d.engine->editSoftwareContext() : nullptr;
      if (!cameraMoved && !statesChanged && context && context->camera && (d.cameraMoved || d.statesChanged)) {
        const sr::srDrawBuffer* buffer = context->drawBuffer;
        if (buffer && buffer->getTilePixelSize() > 0) {
          const std::uint32_t tile = buffer->getTilePixelSize();
          d.selector.setIdBuffer(buffer->getIdentifierChannel(), buffer->getNoTilesX() * tile,
                                 buffer->getNoTilesY() * tile);
        } else {
          d.selector.setIdBuffer(nullptr, 0, 0);
        }
        d.selector.selectForLoading(&d.filteredInstances, d.dbData->getSourceModels(),
                                    d.dbData->getTriangleCounts(), *context->camera);
        fetcher->requestSourceModels(d.selector.getSelectedSourceModels());
        ++d.selections;
      }
      if (!fetcher->holdsEvictionLock()) {
        // Only on the first call with this fetcher can the map lock be held
        // here (a moving camera): it is let go around the wait, which must
        // not hold it either.
        const bool heldMap = fetcher->holdsMapLock();
        if (heldMap) fetcher->unlockMap();
        fetcher->waitEvictionEnd();
        fetcher->lockEviction();
        if (heldMap) fetcher->lockMap();
      }
    }
  }

  bool fillChanged = false;
  const GeometryBVHWrapper* drawnCopy = d.lowDef.getDrawn();
  if (!drawnCopy) {
    // No low-definition model: nothing to draw the build with.
    ClearScene(main, ghost);
    std::swap(d.drawnNow, d.drawnBefore);
    d.cameraMoved = cameraMoved;
    d.statesChanged = statesChanged;
    return true;
  }
  if (d.dbData && d.fetcher) {
    fillChanged = fullFill(main);
  } else {
    minimalFill(main);
  }
  main.setSceneBVH(&d.mainBVH);

  if (statesChanged || fillChanged) {
    d.lowDefStates.setDrawnNow(d.drawnNow.get());
    if (statesChanged) d.lowDefStates.updateLowDefStates();
    // A state change that moves no instance between the sets (a new
    // instance hierarchy, visibility set again to what it was) would
    // rewrite a copy as it is: that filter is left out.
    const std::uint32_t selection = selectionMaterialIndex();
    d.lowDefStates.drawnFilterKey(d.materialStates, selection, d.key);
    const bool drawnDue = d.keyChanged(d.drawnKey, d.drawnKeyKept);
    bool ghostDue = false;
    if (statesChanged && d.lowDef.getGhost()) {
      d.lowDefStates.ghostFilterKey(d.key);
      ghostDue = d.keyChanged(d.ghostKey, d.ghostKeyKept);
    }
    // The two copies are rewritten at the same time: each walk writes its
    // own copy and only reads the base, the states and the tables.
    const auto filterDrawn = [&] {
      d.lowDefStates.filterDrawnCopy(*d.lowDef.getBase(), *d.lowDef.getDrawn(), d.materialStates, selection);
    };
    const auto filterGhost = [&] { d.lowDefStates.filterGhostCopy(*d.lowDef.getBase(), *d.lowDef.getGhost()); };
    if (drawnDue && ghostDue)
      soft::runTogether(filterGhost, filterDrawn);
    else if (drawnDue)
      filterDrawn();
    else if (ghostDue)
      filterGhost();
  }
  // After the filters: the ghost copy's first filter that keeps a triangle
  // gives it a corner table of its own.
  if (ghost) fillGhost(*ghost);

  std::swap(d.drawnNow, d.drawnBefore);
  d.cameraMoved = cameraMoved;
  d.statesChanged = statesChanged;
  if (statesChanged || fillChanged) return false;
  return !isLoading();
}

void SoftEngineSceneUpdater::minimalFill(sr::srSceneHierarchy& main) {
  SoftEngineSceneUpdaterData& d = *mData;
  const GeometryBVHWrapper& drawn = *d.lowDef.getDrawn();
  main.editSrcModels().assign(1, SourceModelOf(drawn, true, true));
  main.editSrcModelPositions().assign(1, PositionsOf(drawn));
  main.editInstances().assign(1, {0, 0, 0, kLowDefMaterialWord, &d.identity});
  d.drawnBoxes.assign(1, RootBoxOf(drawn));
  d.buildOver(d.drawnBoxes, d.mainBVH);
}

void SoftEngineSceneUpdater::fillGhost(sr::srSceneHierarchy& ghost) {
  SoftEngineSceneUpdaterData& d = *mData;
  const GeometryBVHWrapper* copy = d.lowDef.getGhost();
  if (!copy) copy = d.lowDef.getDrawn();
  ghost.editSrcModels().assign(1, SourceModelOf(*copy, false, false));
  ghost.editSrcModelPositions().assign(1, PositionsOf(*copy));
  ghost.editInstances().assign(1, {0, 0, 0, kGhostMaterialWord, &d.identity});
  ghost.editMaterials().assign(1, MaterialOf(kGhostMaterial));
  d.buildOver({RootBoxOf(*copy)}, d.ghostBVH);
  ghost.setSceneBVH(&d.ghostBVH);
}

bool SoftEngineSceneUpdater::fullFill(sr::srSceneHierarchy& main) {
  SoftEngineSceneUpdaterData& d = *mData;
  const SoftRendererDBData& data = *d.dbData;
  SoftRendererGeometryFetcher& fetcher = *d.fetcher;
  const std::vector<std::uint32_t>& models = d.selector.getSelectedSourceModels();
  const std::vector<std::uint32_t>& instances = d.selector.getSelectedInstances();

  std::vector<sr::srSceneHierarchy::tSrcModelData>& sources = main.editSrcModels();
  std::vector<sr::srSceneHierarchy::tInstanceData>& placed = main.editInstances();
  sources.assign(models.size() + 1, sr::srSceneHierarchy::tSrcModelData{});
  std::vector<sr::srSceneHierarchy::tSrcModelPositions>& positions = main.editSrcModelPositions();
  positions.assign(models.size() + 1, sr::srSceneHierarchy::tSrcModelPositions{});
  placed.resize(instances.size() + 1);
  d.drawnBoxes.clear();
  const GeometryBVHWrapper& drawn = *d.lowDef.getDrawn();
  sources[0] = SourceModelOf(drawn, true, true);
  positions[0] = PositionsOf(drawn);
  placed[0] = {0, 0, 0, kLowDefMaterialWord, &d.identity};
  d.drawnBoxes.push_back(RootBoxOf(drawn));

  d.sourceModelIndex.assign(data.getNoSourceModelSlots(), -1);
  const bool lockHere = !fetcher.holdsMapLock();
  if (lockHere) fetcher.lockMap();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const std::uint32_t model = models[i];
    const GeometryBVHWrapper* geometry = fetcher.findGeometry(model);
    if (!geometry || model >= d.sourceModelIndex.size()) continue;
    d.sourceModelIndex[model] = std::int32_t(i + 1);
    // An empty material table gives no pointer.
    sources[i + 1] = SourceModelOf(*geometry, true, false);
    positions[i + 1] = PositionsOf(*geometry);
  }
  if (lockHere) fetcher.unlockMap();

  qz2SATState& drawnNow = *d.drawnNow;
  drawnNow.clear(false);
  const std::uint32_t slotCount = data.getNoInstanceSlots();
  const std::uint32_t selection = selectionMaterialIndex();
  std::size_t written = 1;
  for (const std::uint32_t instance : instances) {
    if (instance == 0 || instance >= slotCount) continue;
    const std::uint8_t state = d.visualStates ? d.visualStates->getState(instance) : 0;
    if (!(state & 0x02) && (state & 0x05)) continue;
    const std::uint32_t model = data.getSourceModelOfInstance(instance);
    if (model >= d.sourceModelIndex.size() || d.sourceModelIndex[model] < 0) continue;
    std::uint32_t material = kNoInstanceMaterial;
    std::uint16_t index = 0;
    if (!(state & 0x20) && d.materialStates && d.materialStates->getMaterialIndex(instance, index)) material = index;
    if (state & 0x02) material = selection;
    placed[written++] = {std::uint32_t(d.sourceModelIndex[model]), instance, (state & 0x80) ? 1u : 0u,
                         (material & kNoInstanceMaterial) | kFullDefinition, &data.getTransformation(instance)};
    d.drawnBoxes.push_back(data.getBBox(instance));
    drawnNow.setTrue(instance);
  }
  placed.resize(written);
  d.buildOver(d.drawnBoxes, d.mainBVH);

  const std::uint32_t words = drawnNow.getNoDataChunks();
  return words != 0 &&
         std::memcmp(drawnNow.getData(), d.drawnBefore->getData(), std::size_t(words) * sizeof(std::uint64_t)) != 0;
}

} // namespace kv::client
