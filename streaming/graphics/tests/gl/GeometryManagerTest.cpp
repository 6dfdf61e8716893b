/*
 * Tests a geometry manager against a real GL renderer, checking how it turns finished load, unload
 * and matrix-batch requests into records that can be drawn. The fixture writes a small build to a
 * temporary directory, loads its tables into a cache and shares one visual state table with the
 * managers the tests create. Tests bypass any request queue: the helpers build a request and
 * finalise it at once, so its effect can be checked on the next line. Per-frame work, such as
 * finding cut planes and uploading the dynamic low definition, happens only when a test calls the
 * frame helper. Expected byte counts follow from the vertex layout and index width chosen for the
 * test geometry.
 */
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "ofGraphicsTestAccess.h"
#include "GLTestContext.h"
#include "GraphicsTestSupport.h"
#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"

#include <LiveGenCore/UniversalQebDriver.h>
#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>

#include <qzSceneGraph/qzCoreMeshDriver.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace {

using of::ofGeometryManager;
using ofLoader::Request;

// The layout is three position and three normal channels, which the tests count as 24 bytes per
// vertex; an index takes 4 bytes, or 2 when wide is false. So triangles(4, 6, false) accounts for
// 4 * 24 + 6 * 2 = 108 bytes. Only the counts matter to the tests, and no vertex or index values
// are filled in here.
qz::qzPointer<qz::qzGeometry> triangles(int vertexCount, int indexCount, bool wide = true) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  return new qz::qzGeometry(new qz::qzVertexBuffer(layout, vertexCount),
                            new qz::qzIndexBuffer(indexCount, wide ? qz::qzIndexBuffer::IBT_32
                                                                   : qz::qzIndexBuffer::IBT_16));
}

/// A GL renderer installed on the test context, and a build of three source
/// models (geometries 1..5 of models 1, 1, 2, 3, 3) with its tables.
class GeometryManagerTest : public ::testing::Test {
protected:
  // The order matters: the rendering library is initialised first, then the renderer is created,
  // installed as the current one and only then initialised. Everything after the GL check may not
  // run, which is why TearDown tests the renderer pointer.
  void SetUp() override {
    QZ_REQUIRE_GL();
    // The GPU requests that put buffers on the card.
    qz::initializeQzRendering();
    renderer = std::make_unique<qz::qzGLRenderer>(nullptr);
    qz::qzRendererInterface::SetHardwareRenderer(renderer.get());
    renderer->initializeHardwareRenderer();
    // The list gives the source model of each geometry in turn, so geometries 1 and 2 belong to
    // model 1, geometry 3 to model 2, and geometries 4 and 5 to model 3. Tests use model ids for
    // loads and geometry ids for instances.
    graphicstest::writeBuildTables(temp.path(), {1, 1, 2, 3, 3}, 3);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    // This is the directory where the low definition model is looked for. It starts empty, so a
    // test that wants the model has to write lowDef.qub itself.
    std::filesystem::create_directories(temp.file("b"));
  }
  // GoogleTest calls TearDown even when SetUp was skipped or stopped by a fatal assertion. A null
  // renderer means that nothing was initialised, so there is nothing to undo; otherwise the steps
  // of SetUp are undone in reverse.
  void TearDown() override {
    if (!renderer) return;
    renderer->finalizeHardwareRenderer();
    qz::qzRendererInterface::SetHardwareRenderer(nullptr);
    qz::terminateQzRendering();
  }
  // Returns a manager with its build set and the state table sized for the highest geometry id in
  // the cache. The result of setDMU is ignored because it is false when there is no low definition
  // file, while the source model records are still made. The manager lives in the test body, so it
  // is destroyed before TearDown removes the renderer and before the table it was given.
  std::unique_ptr<ofGeometryManager> made(std::uint32_t format = 0) {
    auto manager = std::make_unique<ofGeometryManager>(table, format);
    manager->setDMU(cache, graphicstest::buildAt(temp.path()), false);
    table.initializeVisualStateTable(cache.getMaxGeomId());
    return manager;
  }
  /// What a finalised load, unload or batch does to the manager.
  void load(ofGeometryManager& manager, std::uint32_t id,
            const qz::qzPointer<qz::qzGeometry>& geometry) {
    std::vector<std::uint32_t> none;
    auto* content =
        new ofLoader::RequestContentGeometryLoading(0, none, of::ofBuildProperties::NF_xyz32, 0);
    // A null geometry leaves the content without buffers, which is how the tests stand for a load
    // that failed.
    if (geometry) {
      content->mVertices = geometry->getVertexBuffer();
      content->mIndices = geometry->getIndexBuffer();
    }
    Request(nullptr, &manager, id, Request::LOAD, content, nullptr).finalizeRequest(nullptr);
  }
  void unload(ofGeometryManager& manager, std::uint32_t id) {
    Request(nullptr, &manager, id, Request::UNLOAD, nullptr, nullptr).finalizeRequest(nullptr);
  }
  // Sends a batch with a single entry, which replaces the whole instance set of one source model
  // rather than adding to it. Two empty lists therefore remove its instances. The model id travels
  // in the entry, so the request's own id is just 0.
  void place(ofGeometryManager& manager, std::uint32_t id, const std::vector<std::uint32_t>& direct,
             const std::vector<std::uint32_t>& mirrored = {}) {
    auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
    batch->mEntries.push_back(
        {id, graphicstest::instances(direct), graphicstest::instances(mirrored)});
    Request(nullptr, &manager, 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr)
        .finalizeRequest(nullptr);
  }
  // Runs one controller update with the fixture's scene in the context; cut planes attached to
  // that scene are found this way.
  void frame(ofGeometryManager& manager) {
    qz::qzOpenGLPassRenderingContext context;
    context.mScene = scene.get();
    manager.updateController(&context);
  }

  // Members are built in this order and destroyed in reverse, so the registry exists before, and
  // outlives, the cache, the table and the scene.
  livegentest::Registry registry;
  qztest::ScopedTempDir temp;
  std::unique_ptr<qz::qzGLRenderer> renderer;
  of::ofGeometricDbCache cache;
  of::ofVisualStateTable table{nullptr};
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
};

// Support is probed while the manager is being constructed, so each block sets its condition first
// and then builds a new manager. Each block also has its own log capture, which keeps the line
// counts apart.
TEST_F(GeometryManagerTest, InstancingIsProbedOnTheRendererAndCanBeTurnedOff) {
  {
    qztest::LogCapture log;
    ofGeometryManager manager(table, 0);
    EXPECT_TRUE(manager.isHardwareInstancingSupported()) << "llvmpipe has the three extensions";
    EXPECT_TRUE(manager.isHardwareInstancingEnabled());
    EXPECT_EQ(log.count("Geometry hardware instancing is supported"), 1);
    manager.setHardwareInstancingEnabled(false);
    manager.setHardwareInstancingEnabled(false);
    EXPECT_EQ(log.count("Geometry hardware instancing is disable"), 1)
        << "a line only when the flag changes";
  }
  of::impl::ForceHardwareInstancingUnsupported(true);
  {
    qztest::LogCapture log;
    ofGeometryManager manager(table, 0);
    EXPECT_FALSE(manager.isHardwareInstancingSupported());
    // Asking for instancing on an unsupported renderer is ignored: the flag stays off and no line
    // says that it was enabled.
    manager.setHardwareInstancingEnabled(true);
    EXPECT_FALSE(manager.isHardwareInstancingEnabled());
    EXPECT_EQ(log.count("Geometry hardware instancing is not supported"), 1);
    EXPECT_EQ(log.count("Geometry hardware instancing is enable"), 0);
  }
  // The override outlives the block above, so it is lifted here; otherwise the next block would
  // fail for the wrong reason and later tests would inherit it.
  of::impl::ForceHardwareInstancingUnsupported(false);
  {
    // A driver that lacks an entry point: named in one line, then unsupported.
    const auto divisor = __glewVertexAttribDivisor;
    // GLEW keeps its entry points in global function pointers, so clearing one imitates a driver
    // without it. It is put back right after the constructor, before the checks, because other GL
    // code in the process uses the same pointer.
    __glewVertexAttribDivisor = nullptr;
    qztest::LogCapture log;
    ofGeometryManager manager(table, 0);
    __glewVertexAttribDivisor = divisor;
    EXPECT_FALSE(manager.isHardwareInstancingSupported());
    EXPECT_EQ(log.count("Missing function pointers ( glVertexAttribDivisor ) for hardware instancing"), 1);
    EXPECT_EQ(log.count("Geometry hardware instancing is not supported"), 1);
  }
}

TEST_F(GeometryManagerTest, SetDMUMakesARecordPerSourceModelAndReadsTheLowDefinitionModel) {
  // Sizes are divided by 1024 and cut to a whole number: 264264 / 1024 is about 258.07, giving
  // 258k. Below 1024 the plain number is printed with no suffix.
  EXPECT_EQ(ofGeometryManager::FormatSize(264264), "258k");
  EXPECT_EQ(ofGeometryManager::FormatSize(1023), "1023");
  EXPECT_EQ(ofGeometryManager::FormatSize(0), "0");
  {
    // The baked model: one geometry in a raw container, as the cache
    // builder writes it.
    of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors);
    writer.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
    ASSERT_TRUE(writer.editMeshDriver()->saveMeshes({triangles(3, 3).get()},
                                                    temp.file("b/lowDef.qub"), nullptr, {}, false));
  }
  qztest::LogCapture log;
  ofGeometryManager manager(table, 0);
  EXPECT_TRUE(manager.setDMU(cache, graphicstest::buildAt(temp.path()), true));
  // Records are indexed directly by model id and ids start at 1, so three models need four slots,
  // and slot 0 yields null.
  EXPECT_EQ(manager.getSourceModelCount(), 4u);
  EXPECT_EQ(manager.getSourceModel(0), nullptr);
  ASSERT_NE(manager.getSourceModel(3), nullptr);
  // Models 1 and 3 each have two geometries and model 2 has one, so the largest count is 2.
  EXPECT_EQ(manager.getMaxInstancePerSourceModel(), 2u);
  EXPECT_EQ(log.count("ofGeometryManager use 1kB of memory"), 1) << "4 x 264 = 1056 bytes";
  ASSERT_NE(manager.getLowDefModel(), nullptr);
  EXPECT_EQ(manager.getLowDefModel()->GetName(), "LowDefModel");

  // With the file gone, setDMU returns false but still makes the records. Its last argument
  // decides whether the missing model is logged as critical, so the same call is made with false
  // and then with true.
  std::filesystem::remove(temp.file("b/lowDef.qub"));
  EXPECT_FALSE(manager.setDMU(cache, graphicstest::buildAt(temp.path()), false));
  EXPECT_EQ(manager.getLowDefModel(), nullptr);
  EXPECT_EQ(manager.getSourceModelCount(), 4u) << "streaming works without the model";
  EXPECT_FALSE(log.has(qz::CRITICAL, "", "Fail to load low def model"));
  EXPECT_FALSE(manager.setDMU(cache, graphicstest::buildAt(temp.path()), true));
  EXPECT_TRUE(log.has(qz::CRITICAL, "",
                      "ofGeometryManager. Fail to load low def model from : " + temp.file("b")));

  of::ofGeometricDbCache empty;
  // A cache that was never loaded leaves no records at all, and the four from the earlier calls
  // are dropped.
  EXPECT_FALSE(manager.setDMU(empty, graphicstest::buildAt(temp.path()), true));
  EXPECT_EQ(manager.getSourceModelCount(), 0u);
}

TEST_F(GeometryManagerTest, VideoMemoryFollowsTheBuffersExactlyAndASecondBuildStartsAtZero) {
  auto manager = made();
  auto a = triangles(10, 30), b = triangles(4, 6, false);
  // Worked out, a is 240 + 120 = 360 bytes and b is 96 + 12 = 108. The narrow indices of b make
  // sure that the index width is taken into account.
  const std::uint64_t aBytes = 10 * 24 + 30 * 4, bBytes = 4 * 24 + 6 * 2;
  qztest::LogCapture log;
  load(*manager, 1, a);
  load(*manager, 2, b);
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(), aBytes + bBytes);
  EXPECT_TRUE(a->getVertexBuffer()->isGPUResident()) << "the finalisation put it on the card";
  unload(*manager, 1);
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(), bBytes);
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(1), 0u);
  load(*manager, 1, triangles(5, 3));
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(), bBytes + 5 * 24 + 3 * 4);
  // The returned figures are not needed here. The call is made for the desync line it could log,
  // which the last check of this test expects never to appear.
  manager->getStatistics();

  // Setting a build again, even the same one, discards the loaded records, so the running total
  // has to return to zero with them. Loading b afterwards must give exactly 108, with nothing
  // carried over.
  manager->setDMU(cache, graphicstest::buildAt(temp.path()), false);
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(), 0u)
      << "the records' buffers went with them";
  load(*manager, 3, b);
  EXPECT_EQ(manager->getSourceModelMemoryConsumption(), bBytes);
  manager->getStatistics();
  EXPECT_EQ(
      log.count(
          "Desync between VRAM occupation actually in use and its value cumulated over time !"),
      0);
}

TEST_F(GeometryManagerTest, InstancesMakeALoadedRecordDrawableAndHideTheirLowDefinition) {
  auto manager = made();
  load(*manager, 1, triangles(3, 3));
  EXPECT_TRUE(manager->getDrawableSourceModelGeometries().empty()) << "buffers without instances";
  EXPECT_TRUE(manager->getLoadingErrorSourceModelGeometries().empty());
  // Clears the flags raised by the load, so the exact comparison below sees only what the batch
  // raised.
  manager->setGeometryUpdateFlagsConsumed();
  place(*manager, 1, {1}, {2});
  ASSERT_EQ(manager->getDrawableSourceModelGeometries().size(), 1u);
  // When buffers arrive first, gaining instances raises InstancesReplaced alone, although the
  // record enters the drawable list. BecameDrawable is checked further down for the opposite
  // order, where the buffers come last.
  EXPECT_EQ(manager->getGeometryUpdateFlags(), ofGeometryManager::GUF_InstancesReplaced);
  for (std::uint32_t id = 0; id <= 5; ++id)
    EXPECT_EQ((table.getState(id) & of::ST_HIDELOWDEF) != 0, id == 1 || id == 2) << id;

  place(*manager, 3, {4, 5});
  load(*manager, 3, triangles(3, 3));
  const auto& drawable = manager->getDrawableSourceModelGeometries();
  ASSERT_EQ(drawable.size(), 2u);
  EXPECT_LT(drawable[0], drawable[1]) << "kept in record order";
  EXPECT_NE(manager->getGeometryUpdateFlags() & ofGeometryManager::GUF_BecameDrawable, 0);

  // Geometry 2 moves from the mirrored set to the direct one while geometry 1 leaves. The old set
  // must be released before the new one is marked, or geometry 2 would end up showing its low
  // definition over the loaded model.
  place(*manager, 1, {2});
  EXPECT_EQ(table.getState(1) & of::ST_HIDELOWDEF, 0)
      << "the former instance shows its low definition again";
  EXPECT_NE(table.getState(2) & of::ST_HIDELOWDEF, 0);
  bool loaded = false;
  std::vector<std::uint32_t> ids;
  manager->debugGetSourceModelInfo(3, loaded, ids);
  EXPECT_TRUE(loaded);
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{4, 5}));
  // Unloading takes away the buffers, so the low definition of its instances has to show again
  // even though no batch removed them.
  unload(*manager, 3);
  EXPECT_EQ(table.getState(4) & of::ST_HIDELOWDEF, 0);
  EXPECT_NE(manager->getGeometryUpdateFlags() & ofGeometryManager::GUF_StoppedBeingDrawable, 0);
}

TEST_F(GeometryManagerTest, AFailedLoadIsAnErrorOnlyWithInstances) {
  auto manager = made();
  load(*manager, 2, nullptr);
  EXPECT_TRUE(manager->getLoadingErrorSourceModelGeometries().empty())
      << "no instances: listed nowhere";
  place(*manager, 2, {3});
  ASSERT_EQ(manager->getLoadingErrorSourceModelGeometries().size(), 1u);
  EXPECT_EQ(manager->getLoadingErrorSourceModelGeometries().front()->mId, 2u);
  EXPECT_TRUE(manager->getDrawableSourceModelGeometries().empty());
  // A later successful load moves the record from the error list to the drawable one without
  // placing its instances again, so they were kept through the failure.
  load(*manager, 2, triangles(3, 3));
  EXPECT_TRUE(manager->getLoadingErrorSourceModelGeometries().empty());
  EXPECT_EQ(manager->getDrawableSourceModelGeometries().size(), 1u);
}

TEST_F(GeometryManagerTest, InstancesAreClassifiedAgainstTheEnabledCutPlanes) {
  auto manager = made();
  load(*manager, 3, triangles(3, 3));
  // Ids 2 and 4 are picked for their positions along x, not for their model: the table lists
  // geometry 2 under model 1, and the batch is applied all the same.
  place(*manager, 3, {2, 4});
  frame(*manager);
  EXPECT_FALSE(manager->hasEnabledCutPlane());
  // This pointer is reused after later frames and batches. That works as long as setDMU is not
  // called again, since it rebuilds the records.
  const of::SourceModel* record = manager->getSourceModel(3);
  EXPECT_EQ(record->mInstances.mCutPlaneStates, (std::vector<std::uint8_t>{2, 2}))
      << "no plane: none straddles";

  qz::qzPointer<qz::qzCutPlane> plane = new qz::qzCutPlane();
  // The plane lies 0.5 from the instance at x = 2 and 1.5 from the one at x = 4. State 1 marks an
  // instance that straddles an enabled plane, and state 2 one that does not.
  plane->editWorldTransform(false).SetTranslate({2.5f, 0.f, 0.f});
  plane->setCutPlaneEnabled(true);
  scene->attachChild(plane.get());
  frame(*manager);
  EXPECT_TRUE(manager->hasEnabledCutPlane());
  EXPECT_FALSE(manager->hasGroupedCutPlane());
  ASSERT_EQ(manager->getCutPlaneList().size(), 1u);
  EXPECT_EQ(record->mInstances.mCutPlaneStates, (std::vector<std::uint8_t>{1, 2}))
      << "the sphere at x = 2 reaches the plane at 2.5, the one at 4 does not";

  place(*manager, 3, {});
  // Capacity is checked rather than size because clearing a vector empties it but keeps its
  // allocation.
  EXPECT_EQ(record->mInstances.mCutPlaneStates.capacity(), 0u) << "an empty set frees its bytes";
}

// The plane hangs below a very deep chain of nodes. A search that called itself once per level
// could exhaust the stack here, so this guards the way the scene is walked.
TEST_F(GeometryManagerTest, ACutPlaneBelowAMillionLevelsIsFound) {
  auto manager = made();
  qz::qzPointer<qz::qzCutPlane> plane = new qz::qzCutPlane();
  plane->setCutPlaneEnabled(true);
  qztest::appendChain(scene, qztest::kDeepChainLevels)->attachChild(plane.get());
  frame(*manager);
  EXPECT_TRUE(manager->hasEnabledCutPlane());
  ASSERT_EQ(manager->getCutPlaneList().size(), 1u);
}

// Record 1 has only mirrored instances, so it counts as loaded but not as used, while record 2
// counts as both. Triangles are indices divided by three: 9 / 3 + 3 / 3 = 4 loaded and 1 used.
// Vertex bytes loaded are (6 + 3) * 24 = 216, and index bytes used are 3 * 4 = 12.
TEST_F(GeometryManagerTest, StatisticsCountMirroredOnlySetsAsLoadedNotUsed) {
  auto manager = made();
  load(*manager, 1, triangles(6, 9));
  place(*manager, 1, {}, {1, 2});
  load(*manager, 2, triangles(3, 3));
  place(*manager, 2, {3});
  const auto s = manager->getStatistics();
  EXPECT_EQ(s.mLoadedSourceModelCount, 2u);
  EXPECT_EQ(s.mUsedSourceModelCount, 1u);
  EXPECT_EQ(s.mLoadedTriangleCount, 4u);
  EXPECT_EQ(s.mUsedTriangleCount, 1u);
  EXPECT_EQ(s.mUsedInstanceCount, 1u);
  EXPECT_EQ(s.mLoadedVertexBytes, 9u * 24);
  EXPECT_EQ(s.mUsedIndexBytes, 3u * 4);
}

// A new dynamic model is withheld until its buffers are resident, which the test gives two frames
// to happen. Passing null removes the model at once, with no frame in between.
TEST_F(GeometryManagerTest, DynamicLowDefinitionIsUploadedOverFrames) {
  auto manager = made();
  manager->updateDynamicLowDef(triangles(3, 3), nullptr);
  EXPECT_EQ(manager->getDynamicLowDefModel(true), nullptr) << "drawn once on the card";
  frame(*manager);
  frame(*manager);
  ASSERT_NE(manager->getDynamicLowDefModel(true), nullptr);
  EXPECT_TRUE(manager->getDynamicLowDefModel(true)->getIndexBuffer()->isGPUResident());
  manager->updateDynamicLowDef(nullptr, nullptr);
  EXPECT_EQ(manager->getDynamicLowDefModel(true), nullptr);
}

} // namespace
