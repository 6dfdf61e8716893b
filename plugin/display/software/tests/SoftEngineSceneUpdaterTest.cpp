#include <LumerisPlugin/SoftEngineSceneUpdater.h>
#include <LumerisPlugin/SoftMaterialTable.h>

#include "FrameRecordingView.h"
#include "SoftFeedTestBuild.h"
#include "SoftFeedTestMeshes.h"

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofDMUInfo.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRenderingContext.h>
#include <qzSoftwareRenderer/srFastMath.h>
#include <qzSoftwareRenderer/srSceneHierarchy.h>

#include <filesystem>
#include <set>

namespace {

using kv::client::SoftEngineSceneUpdater;
using tInstance = sr::srSceneHierarchy::tInstanceData;

/// The low-definition model of the build: instance i (1 to 3) is a small
/// triangle at the low corner of its box (x = i), which does not cover
/// the box; instance 4 is two triangles spanning its whole box (covered).
qz::qzGeometry* LowDefModelOfTheBuild() {
  std::vector<softfeedtest::Vertex> vertices;
  std::vector<std::int32_t> indices;
  for (int id = 1; id <= 3; ++id) {
    const float x = float(id);
    const std::int32_t base = std::int32_t(vertices.size());
    vertices.push_back({x, 0, 0.5f, float(id), 3});
    vertices.push_back({x + 0.2f, 0, 0.5f, float(id), 3});
    vertices.push_back({x, 0.2f, 0.5f, float(id), 3});
    indices.insert(indices.end(), {base, base + 1, base + 2});
  }
  const std::int32_t base = std::int32_t(vertices.size());
  vertices.push_back({4, 0, 0, 4, 3});
  vertices.push_back({5, 0, 1, 4, 3});
  vertices.push_back({5, 1, 1, 4, 3});
  vertices.push_back({4, 1, 0, 4, 3});
  indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  return new qz::qzGeometry(softfeedtest::makeVertices(vertices), softfeedtest::makeIndices(indices));
}

/// Every position table the flat scene hands out holds its record's
/// vertices read through the remap: the table belongs to what is drawn.
/// The number of tables checked.
std::uint32_t expectTablesMatchTheirRecords(const sr::srSceneHierarchy& flat) {
  std::uint32_t checked = 0;
  for (std::uint32_t m = 0; m < flat.getNoSrcModels(); ++m) {
    const float* positions = flat.getSrcModelPositions(m);
    if (!positions) continue;
    ++checked;
    const auto& model = flat.getSrcModel(m);
    const auto noCorners = 3 * std::size_t(model.indexBuffer->GetIndexQuantity() / 3);
    const auto noVertices = std::uint32_t(model.vertexBuffer->GetVertexQuantity());
    for (std::uint32_t slot = 0; slot < model.corners[noCorners]; ++slot) {
      const std::uint32_t vertex = model.vertexRemap[slot];
      EXPECT_LT(vertex, noVertices) << "model " << m << ", slot " << slot;
      if (vertex >= noVertices) continue;
      const Wm4::Vector3<float> p = model.vertexBuffer->Position3(int(vertex));
      for (int k = 0; k < 3; ++k) EXPECT_EQ(positions[3 * slot + k], p[k]) << "model " << m << ", slot " << slot;
    }
  }
  return checked;
}

struct Updater : softfeedtest::Build {
  of::ofDMUInfo build = graphicstest::buildAt(temp.path());
  of::ofVisualStateTable table{nullptr};
  std::unique_ptr<of::ofGeometryManager> manager;
  kv::client::SoftMaterialTable materials;
  softfeedtest::TestSource source;
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  qz::qzPointer<qz::qzCameraNode> cameraNode = new qz::qzCameraNode(new qz::qzCamera());
  srtest::RecordingView view;
  qz::qzSoftwareRendererEngine engine;
  SoftEngineSceneUpdater updater;

  void SetUp() override {
    softfeedtest::Build::SetUp();
    sr::srFastMath::setExactMode(true);
    writeLowDefModel(true);
    table.initializeVisualStateTable(cache.getMaxGeomId());
    manager = std::make_unique<of::ofGeometryManager>(table, 0);
    manager->setDMU(cache, build, false);
    source.build = &build;
    source.cache = &cache;
    source.retriever = &retriever;

    engine.initializeDefaultPipeline(3);
    engine.setView(&view);
    engine.setScene(scene);
    engine.setCameraNode(cameraNode);
    engine.resizeContext({64, 64});
    engine.setViewport({0, 0}, {64, 64});
    look({2.5f, 0.5f, 12});
    updater.setGeometryManager(manager.get());
    updater.setBuildSource(&source);
    updater.setEngine(&engine);
    updater.setVisualStateTable(&table);
    updater.setSoftMaterialTable(&materials);
    updater.setLoadingBudgets(1000, 10);
    engine.editSoftwareContext()->updater = &updater;
  }
  void TearDown() override {
    engine.editSoftwareContext()->updater = nullptr;
    updater.clearBuild();
    sr::srFastMath::setExactMode(false);
  }

  void writeLowDefModel(bool present) {
    std::filesystem::create_directories(temp.path() + "/b");
    const std::string file = temp.path() + "/b/lowDef.qub";
    if (!present) {
      std::filesystem::remove(file);
      return;
    }
    of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors);
    writer.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
    qz::qzPointer<qz::qzGeometry> model = LowDefModelOfTheBuild();
    ASSERT_TRUE(writer.editMeshDriver()->saveMeshes({model.get()}, file, nullptr, {}, false));
  }
  /// The camera at `at`, looking down -z.
  void look(const Wm4::Vector3<float>& at) {
    qz::qzCamera* camera = cameraNode->editCamera(true, true);
    camera->SetFrustum(60.0f, 1.0f, 0.1f, 100.0f);
    camera->SetFrame(at, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    camera->updateMatrices();
    // The node takes its frame from the camera.
    cameraNode->SetCamera(camera);
  }
  /// One viewer tick and one repaint.
  void tick() {
    engine.updateEngine();
    engine.restorePreviousFrame();
  }
  const sr::srSceneHierarchy& scene_() const { return *engine.getSceneHierarchy(); }
  /// Ticks until the feed is idle with every thread's result taken.
  bool settle() {
    return qztest::waitUntil([&] {
      tick();
      return !updater.isLoading() && scene_().getNoInstances() > 1;
    }, 10000);
  }
  std::set<std::uint32_t> fullDefinitionIds() const {
    std::set<std::uint32_t> ids;
    for (std::uint32_t i = 1; i < scene_().getNoInstances(); ++i) ids.insert(scene_().getInstance(i).identifier);
    return ids;
  }
};

// Before the database data arrives the scene is the drawn low-definition
// copy alone: one source model and entry 0 with its own triangle tables.
TEST_F(Updater, WithoutDatabaseDataOneSourceModelAndOneInstance) {
  sr::srSceneHierarchy main, ghost;
  EXPECT_FALSE(updater.updateSceneHierarchy(main, &ghost, nullptr)) << "a new low-definition model is a change";
  ASSERT_EQ(main.getNoSrcModels(), 1u);
  ASSERT_EQ(main.getNoInstances(), 1u);
  const tInstance& entry = main.getInstance(0);
  EXPECT_EQ(entry.srcModel, 0u);
  EXPECT_EQ(entry.identifier, 0u);
  EXPECT_EQ(entry.flags, 0xFFFFFFFFu);
  EXPECT_TRUE(entry.worldTransformation->IsIdentity());
  EXPECT_NE(main.getSrcModel(0).triangleBVH, nullptr);
  EXPECT_NE(main.getSrcModelPositions(0), nullptr) << "the low-definition model's positions in slot order";
  EXPECT_NE(main.getSceneBVH(), nullptr);
  ASSERT_EQ(ghost.getNoInstances(), 1u);
  EXPECT_EQ(ghost.getInstance(0).flags, 0xC0000000u);
  ASSERT_EQ(ghost.getNoMaterials(), 1u);
  EXPECT_EQ(ghost.getMaterial(0).words[0], 0x808080u);
  EXPECT_EQ(ghost.getSrcModel(0).triangleMaterials, nullptr);
  EXPECT_NE(ghost.getSrcModelPositions(0), nullptr);
}

// The build open but no low-definition model: nothing to draw, the scene
// stays empty and the call reports no change.
TEST_F(Updater, NoLowDefinitionModelLeavesTheSceneEmpty) {
  writeLowDefModel(false);
  manager->setDMU(cache, build, false);
  ASSERT_EQ(manager->getLowDefModel(), nullptr);
  sr::srSceneHierarchy main, ghost;
  for (int call = 0; call < 3; ++call) {
    EXPECT_TRUE(updater.updateSceneHierarchy(main, &ghost, nullptr));
    EXPECT_EQ(main.getNoInstances(), 0u);
    EXPECT_EQ(main.getSceneBVH(), nullptr);
    EXPECT_EQ(ghost.getNoSrcModels(), 0u);
  }
}

// A new low-definition model brings its own position tables to both
// scenes, and the loaded source models keep theirs.
TEST_F(Updater, PositionTablesFollowALowDefinitionModelChange) {
  ASSERT_TRUE(settle());
  const sr::srSceneHierarchy& ghost = *engine.editSoftwareContext()->ghostSceneHierarchy;
  EXPECT_GT(expectTablesMatchTheirRecords(scene_()), 1u);
  EXPECT_EQ(expectTablesMatchTheirRecords(ghost), 1u);
  ASSERT_NE(scene_().getSrcModelPositions(0), nullptr);
  const float before = scene_().getSrcModelPositions(0)[2];

  qz::qzPointer<qz::qzGeometry> moved = LowDefModelOfTheBuild();
  qz::qzVertexBuffer& vertices = *moved->getVertexBuffer();
  for (int v = 0; v < vertices.GetVertexQuantity(); ++v) vertices.Position3(v)[2] -= 0.25f;
  manager->setDMU(cache, build, false, moved.get());
  ASSERT_EQ(manager->getLowDefModel(), moved.get());
  ASSERT_TRUE(settle());
  EXPECT_EQ(scene_().getSrcModel(0).vertexBuffer, &vertices);
  ASSERT_NE(scene_().getSrcModelPositions(0), nullptr);
  EXPECT_EQ(scene_().getSrcModelPositions(0)[2], before - 0.25f);
  EXPECT_GT(expectTablesMatchTheirRecords(scene_()), 1u);
  EXPECT_EQ(ghost.getSrcModel(0).vertexBuffer, &vertices);
  EXPECT_EQ(expectTablesMatchTheirRecords(ghost), 1u);
}

// The ghost copy is drawn from what its filter wrote: once an instance is
// ghosted, the ghost scene's record names the copy's own corners, whose
// kept triangles are that instance's (the copy's hierarchy read through the
// corners it shared before would name other triangles).
TEST_F(Updater, AGhostedInstanceIsDrawnFromTheGhostCopysOwnCorners) {
  ASSERT_TRUE(settle());
  const sr::srSceneHierarchy& ghost = *engine.editSoftwareContext()->ghostSceneHierarchy;
  ASSERT_EQ(ghost.getNoSrcModels(), 1u);
  const auto instancesOf = [&] {
    const auto& model = ghost.getSrcModel(0);
    std::set<std::uint32_t> found;
    for (const unsigned p : softfeedtest::leafPositions(*model.triangleBVH)) {
      const std::uint32_t vertex = model.vertexRemap[model.corners[3 * p]];
      found.insert(std::uint32_t(model.vertexBuffer->Fog1(int(vertex))));
    }
    return found;
  };
  EXPECT_TRUE(instancesOf().empty()) << "nothing is ghosted yet";
  const auto& drawn = scene_().getSrcModel(0);
  const std::uint32_t ghosted = std::uint32_t(drawn.vertexBuffer->Fog1(int(drawn.vertexRemap[drawn.corners[0]])));
  ASSERT_NE(ghosted, 0u);
  const std::uint32_t* shared = ghost.getSrcModel(0).corners;
  table.setState({ghosted}, 0x04);
  table.forceUpdate();
  tick();
  EXPECT_NE(ghost.getSrcModel(0).corners, shared);
  EXPECT_EQ(instancesOf(), std::set<std::uint32_t>{ghosted});
  EXPECT_EQ(expectTablesMatchTheirRecords(ghost), 1u);
}

// A moving camera triggers no selection; the first still frame triggers
// exactly one, whose source models then load and are drawn at full
// definition within the budgets.
TEST_F(Updater, SelectionRunsOnceOnTheFirstStillFrame) {
  ASSERT_TRUE(settle());
  const std::uint32_t before = updater.getNoSelections();
  EXPECT_GE(before, 1u);
  for (int frame = 0; frame < 20; ++frame) {
    look({2.5f + 0.01f * float(frame + 1), 0.5f, 12});
    tick();
  }
  EXPECT_EQ(updater.getNoSelections(), before) << "no selection while the camera moves";
  tick();
  EXPECT_EQ(updater.getNoSelections(), before + 1);
  for (int frame = 0; frame < 5; ++frame) tick();
  EXPECT_EQ(updater.getNoSelections(), before + 1);

  ASSERT_TRUE(settle());
  const std::set<std::uint32_t> drawn = fullDefinitionIds();
  EXPECT_FALSE(drawn.empty());
  EXPECT_LE(drawn.size(), 10u);
  EXPECT_FALSE(drawn.count(0));
  for (std::uint32_t i = 1; i < scene_().getNoInstances(); ++i) {
    const tInstance& entry = scene_().getInstance(i);
    EXPECT_EQ(entry.flags & tInstance::drawn, tInstance::drawn);
    EXPECT_LT(entry.srcModel, scene_().getNoSrcModels());
    EXPECT_NE(scene_().getSrcModel(entry.srcModel).triangleBVH, nullptr);
    EXPECT_NE(scene_().getSrcModelPositions(entry.srcModel), nullptr);
  }
  EXPECT_FALSE(updater.isLoading());
}

// At full definition a selected instance (0x02) takes the selection
// material whatever its other bits; hidden instances (0x01) leave.
TEST_F(Updater, VisualStatesAtFullDefinition) {
  ASSERT_TRUE(settle());
  const std::set<std::uint32_t> drawn = fullDefinitionIds();
  ASSERT_FALSE(drawn.empty());
  const std::uint32_t selected = *drawn.begin();
  table.setState({selected}, 0x02 | 0x20 | 0x01);
  table.forceUpdate();
  tick();
  tick();
  bool found = false;
  for (std::uint32_t i = 1; i < scene_().getNoInstances(); ++i) {
    const tInstance& entry = scene_().getInstance(i);
    if (entry.identifier != selected) continue;
    found = true;
    EXPECT_EQ(entry.flags, tInstance::drawn | materials.getCount());
  }
  EXPECT_TRUE(found);

  table.resetState({selected}, 0x02 | 0x20);
  table.forceUpdate();
  tick();
  tick();
  EXPECT_FALSE(fullDefinitionIds().count(selected)) << "state 0x01 alone is not drawn";
}

// A new build drops every piece of the old one's feed: the next calls draw
// the low-definition model alone and nothing loads.
TEST_F(Updater, BuildChangeDropsAllGeometry) {
  ASSERT_TRUE(settle());
  of::ofDMUInfo other = graphicstest::buildAt(temp.path());
  source.build = &other;
  sr::srSceneHierarchy main;
  updater.updateSceneHierarchy(main, nullptr, nullptr);
  EXPECT_EQ(main.getNoInstances(), 1u);
  EXPECT_EQ(main.getNoSrcModels(), 1u);
  EXPECT_FALSE(updater.isLoading());
  source.build = nullptr;
  EXPECT_FALSE(updater.updateSceneHierarchy(main, nullptr, nullptr)) << "the scene emptied";
  EXPECT_EQ(main.getNoInstances(), 0u);
  EXPECT_TRUE(updater.updateSceneHierarchy(main, nullptr, nullptr)) << "no build: nothing to do";
}

// Builds changed, closed and cleared while the feed's threads are still
// reading (no frame waits for them): every thread is joined before what it
// reads goes, and the last build then loads as usual.
TEST_F(Updater, BuildChangesWhileTheFeedThreadsRun) {
  of::ofDMUInfo other = graphicstest::buildAt(temp.path());
  const of::ofDMUInfo* builds[] = {&build, &other, nullptr};
  for (int round = 0; round < 40; ++round) {
    source.build = builds[round % 3];
    if (round % 5 == 4) updater.clearBuild();
    for (int frame = 0; frame < round % 4; ++frame) tick();
  }
  source.build = &build;
  ASSERT_TRUE(settle());
  EXPECT_FALSE(fullDefinitionIds().empty());
}

// Closing the build frees its feed; the engine then draws a scene that
// names none of it (the address sanitizer sees any freed buffer read).
TEST_F(Updater, ClosedBuildLeavesNothingToDraw) {
  ASSERT_TRUE(settle());
  ASSERT_GT(fullDefinitionIds().size(), 0u);
  updater.clearBuild();
  source.build = nullptr;
  tick();
  tick();
  EXPECT_EQ(scene_().getNoInstances(), 0u);
  EXPECT_EQ(scene_().getNoSrcModels(), 0u);
  EXPECT_EQ(scene_().getSceneBVH(), nullptr);
  const sr::srSceneHierarchy* ghost = engine.editSoftwareContext()->ghostSceneHierarchy;
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->getNoInstances(), 0u);
}

// Camera motion, still frames, state changes and the requests they make
// against the loader thread (the thread sanitizer watches the locks).
TEST_F(Updater, AThousandFramesOfMotionAndRequests) {
  for (int frame = 0; frame < 1000; ++frame) {
    if (frame % 7 < 3) look({1.0f + 0.003f * float(frame), 0.5f, 8.0f + float(frame % 5)});
    if (frame % 50 == 25) {
      table.setState({std::uint32_t(1 + frame % 4)}, 0x04);
      table.forceUpdate();
    }
    if (frame % 50 == 45) {
      table.resetStateForAll(0xFF);
      table.forceUpdate();
    }
    if (frame == 500) updater.setLoadingBudgets(100, 2);
    tick();
    // Loads and evictions meanwhile: the tables still go with their records.
    if (frame % 50 == 0) expectTablesMatchTheirRecords(scene_());
  }
  EXPECT_TRUE(qztest::waitUntil([&] {
    tick();
    return !updater.isLoading();
  }, 10000));
}

} // namespace
