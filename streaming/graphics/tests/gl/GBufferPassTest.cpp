#include <LiveGenGraphics/ofFillGBufferHighDefPass.h>
#include <LiveGenGraphics/ofFillGBufferLowDefPass.h>
#include <LiveGenGraphics/ofGeometryManager.h>
#include <LiveGenGraphics/ofLowDefModelBuilder.h>
#include <LiveGenGraphics/ofRequest.h>
#include <LiveGenGraphics/ofRequestContentGeometryLoading.h>
#include <LiveGenGraphics/ofRequestContentMatrixUpdatingBatch.h>
#include <LiveGenGraphics/ofVisualStateTable.h>

#include "ofGraphicsTestAccess.h"
#include "GLTestContext.h"
#include "PassTestSupport.h"
#include "GraphicsTestSupport.h"
#include "LowDefSupport.h"
#include "LiveGenTestSupport.h"
#include "QzLogCapture.h"
#include "QzTestSupport.h"
#include "XmlMaterialDriver.h"

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

namespace {

using of::ofFillGBufferHighDefPass;
using of::ofFillGBufferLowDefPass;
using of::ofGeometryManager;
using ofLoader::Request;

constexpr int kSize = 64;

/// The passes with their steps reachable, their pipeline inputs set by the
/// test, and the ids each draw reports.
struct HighDefPass : ofFillGBufferHighDefPass {
  using ofFillGBufferHighDefPass::ofFillGBufferHighDefPass;
  void frame(qz::qzOpenGLPassRenderingContext& context) {
    setCurrentContext(&context);
    begin(false);
    run();
    end(false, false, false);
  }
  void onDrawInstances(const std::uint32_t* ids, std::uint32_t count, bool error) override {
    calls.push_back({std::vector<std::uint32_t>(ids, ids + count), error});
  }
  struct Call {
    std::vector<std::uint32_t> ids;
    bool error;
  };
  std::vector<Call> calls;
  using ofFillGBufferHighDefPass::mDrawingTransparentItems;
  using ofFillGBufferHighDefPass::mGBufferDescriptor;
  using ofFillGBufferHighDefPass::mGBufferDescriptorUpdate;
};

struct LowDefPass : ofFillGBufferLowDefPass {
  using ofFillGBufferLowDefPass::ofFillGBufferLowDefPass;
  void frame(qz::qzOpenGLPassRenderingContext& context) {
    setCurrentContext(&context);
    begin(false);
    run();
    end(false, false, false);
  }
  using ofFillGBufferLowDefPass::mDrawingTransparentItems;
  using ofFillGBufferLowDefPass::mFirstPassRenderable;
};

/// A quad of 0.8 x 0.8 at the origin in the drawing layout (material 5).
qz::qzPointer<qz::qzGeometry> quad(bool lowDefinition = false) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  if (lowDefinition) layout.SetFogChannels(1);
  layout.SetTCoordChannels(0, 1);
  qz::qzPointer<qz::qzVertexBuffer> vertices = new qz::qzVertexBuffer(layout, 4);
  const float corners[4][2] = {{0, 0}, {0.8f, 0}, {0.8f, 0.8f}, {0, 0.8f}};
  for (int k = 0; k < 4; ++k) {
    vertices->Position3(k) = {corners[k][0], corners[k][1], 0.f};
    vertices->Normal3(k) = {0.f, 0.f, 1.f};
    const float material = 5.f;
    std::memcpy(vertices->getDataByte() + k * vertices->GetVertexSizeByte() + layout.GetTCoordOffsetByte(0),
                &material, 4);
  }
  qz::qzPointer<qz::qzIndexBuffer> indices = new qz::qzIndexBuffer(6, qz::qzIndexBuffer::IBT_32);
  const int order[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(indices->getData(), order, sizeof order);
  return new qz::qzGeometry(vertices.get(), indices.get());
}

/// Instances at x = id with the given x scale (-1 mirrors about the
/// quad's own x extent).
of::ofGeometryManager::InstancesOfSourceModel placed(const std::vector<std::uint32_t>& ids, float scale) {
  auto set = graphicstest::instances(ids);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    set.mMatrices[k * 16] = scale;
    if (scale < 0) set.mMatrices[k * 16 + 12] += 0.8f;
  }
  return set;
}

/// A real OpenGL engine (GL renderer, state texture), the shipped shader
/// catalogue, and a build of three instances of one source model: 1 and 3
/// direct, 2 mirrored.
class GBufferPassTest : public passtest::GLPassTest {
protected:
  void SetUp() override {
    setUpEngine("ofGBufferHighDef", 2.4f, 0.4f, kSize);
    if (HasFatalFailure()) return;
    graphicstest::writeBuildTables(temp.path(), {1, 1, 1}, 1);
    ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
    table = std::make_unique<of::ofVisualStateTable>(engine.get());
  }
  void TearDown() override {
    manager.reset();
    table.reset();
    tearDownEngine();
    of::impl::ForceHardwareInstancingUnsupported(false);
  }

  void makeManager(bool instancing) {
    of::impl::ForceHardwareInstancingUnsupported(!instancing);
    manager = std::make_unique<ofGeometryManager>(*table, 0);
    manager->setDMU(cache, graphicstest::buildAt(temp.path()), false);
    table->initializeVisualStateTable(cache.getMaxGeomId());
    manager->setHardwareInstancingEnabled(instancing);
    std::vector<std::uint32_t> none;
    auto* content = new ofLoader::RequestContentGeometryLoading(0, none, of::ofBuildProperties::NF_xyz32, 0);
    const auto geometry = quad();
    content->mVertices = geometry->getVertexBuffer();
    content->mIndices = geometry->getIndexBuffer();
    Request(nullptr, manager.get(), 1, Request::LOAD, content, nullptr).finalizeRequest(nullptr);
    auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
    batch->mEntries.push_back({1, placed({1, 3}, 1.f), placed({2}, -1.f)});
    Request(nullptr, manager.get(), 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr).finalizeRequest(nullptr);
    manager->updateController(&context);
  }
  void setStates(const std::map<std::uint32_t, std::uint8_t>& states) {
    for (const auto& [id, bits] : states) table->updateState({id}, 0xFF, bits);
    table->updateTable();
  }

  /// The G-buffer of the low-definition pass, cleared.
  void clearGBuffer(LowDefPass& lowDef) {
    lowDef.setCurrentContext(&context);
    lowDef.getFrameBuffer()->setDescriptorTextureSize(kSize, kSize);
    ASSERT_TRUE(lowDef.getFrameBuffer()->beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT));
    lowDef.getFrameBuffer()->endCapture();
  }

  /// The ids of the INSTANCE_ID image (base 2048), pixel by pixel.
  std::vector<std::uint32_t> instanceIds(qz::FrameBufferObject& frameBuffer) {
    const std::vector<float> pixels = passtest::readAttachment(frameBuffer, 1, kSize, -1.f);
    std::vector<std::uint32_t> ids;
    for (std::size_t p = 0; p < pixels.size(); p += 4)
      ids.push_back(std::uint32_t(std::lround(pixels[p] + 2048.f * pixels[p + 1] + 4194304.f * pixels[p + 2])));
    return ids;
  }
  static std::map<std::uint32_t, int> histogram(const std::vector<std::uint32_t>& ids) {
    std::map<std::uint32_t, int> counts;
    for (std::uint32_t id : ids) ++counts[id];
    return counts;
  }

  /// One frame of the high-definition pass over a cleared G-buffer; the
  /// material channel of the first target (material mod 2048) pixel by
  /// pixel in `materials` when asked.
  std::vector<std::uint32_t> drawHighDef(HighDefPass& pass, bool transparent,
                                         std::vector<float>* materials = nullptr) {
    LowDefPass lowDef("lowdef", *manager, table.get(), false, true);
    clearGBuffer(lowDef);
    bool update = true;
    pass.mGBufferDescriptor = &lowDef.getFrameBuffer()->editDescriptor();
    pass.mGBufferDescriptorUpdate = &update;
    pass.mDrawingTransparentItems = &transparent;
    pass.frame(context);
    if (materials) {
      const std::vector<float> first =
          passtest::readAttachment(*lowDef.getFrameBuffer(), 0, kSize, -1.f);
      materials->clear();
      for (std::size_t p = 3; p < first.size(); p += 4) materials->push_back(first[p]);
    }
    return instanceIds(*lowDef.getFrameBuffer());
  }

  qztest::ScopedTempDir temp;
  of::ofGeometricDbCache cache;
  std::unique_ptr<of::ofVisualStateTable> table;
  std::unique_ptr<ofGeometryManager> manager;
};

TEST(GBufferPassVariants, NamesSpellTheirKeys) {
  struct Case { bool lowDef; std::uint32_t key; const char* name; const char* defines; };
  const Case cases[] = {
      {false, 0, "ofGBufferHighDef_noInstancing", ""},
      {false, 2 | 4 | 32, "ofGBufferHighDef_instancing_transparent_optimizedVBO",
       "#define ENABLE_INSTANCING\n#define TRANSPARENT\n#define OPTIMIZED_VBO\n"},
      {false, 1 | 8 | 16, "ofGBufferHighDefDrawCutPlaneEdges_noInstancing_cutplanes_groupedcutplanes",
       "#define CUT_PLANES\n#define CUT_PLANES_GROUPED\n"},
      {true, 2 | 8 | 32, "ofGBufferLowDef_Opaque_cutplanes_optimizedVBO", "#define CUT_PLANES\n#define OPTIMIZED_VBO\n"},
      {true, 2 | 32, "ofGBufferLowDef_Opaque_cutplanes_noVT_optimizedVBO",
       "#define CUT_PLANES\n#define NO_VISUAL_TABLE\n#define OPTIMIZED_VBO\n"},
      {true, 1 | 8 | 16, "ofGBufferLowDef_Transparent_onlyLowDef", "#define TRANSPARENT\n#define ONLY_LOW_DEF\n"},
  };
  for (const Case& c : cases) {
    std::string defines;
    EXPECT_EQ(c.lowDef ? ofFillGBufferLowDefPass::VariantName(c.key, &defines)
                       : ofFillGBufferHighDefPass::VariantName(c.key, &defines),
              c.name);
    EXPECT_EQ(defines, c.defines) << c.name;
  }
}

TEST_F(GBufferPassTest, InstancedAndBatchedDrawsGiveTheSameInstanceIds) {
  std::vector<std::uint32_t> images[2][2];
  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing ? "instanced" : "batched");
    makeManager(instancing);
    ASSERT_EQ(manager->isHardwareInstancingEnabled(), instancing);
    // 1 hidden, 3 transparent, 2 (mirrored) opaque.
    setStates({{1, of::ST_HIDE_STATE_VALUE | of::ST_USE_VERTEX_MATERIAL},
               {3, of::ST_TRANSPARENT_STATE_VALUE | of::ST_USE_VERTEX_MATERIAL}});
    for (const bool transparent : {false, true}) {
      HighDefPass pass("highdef", *manager, *table, false);
      images[instancing][transparent] = drawHighDef(pass, transparent);
      const auto counts = histogram(images[instancing][transparent]);
      EXPECT_EQ(counts.count(1), 0u) << "hidden";
      EXPECT_EQ(counts.count(transparent ? 2 : 3), 0u) << "the other sub-pass";
      EXPECT_GT(counts.count(transparent ? 3 : 2) ? counts.at(transparent ? 3 : 2) : 0, 20)
          << "drawn, the mirrored one with clockwise front faces under back-face culling";
      GLint front = 0;
      glGetIntegerv(GL_FRONT_FACE, &front);
      EXPECT_EQ(front, GL_CCW) << "restored";
    }
    manager.reset();
  }
  EXPECT_EQ(images[1][0], images[0][0]);
  EXPECT_EQ(images[1][1], images[0][1]);
}

TEST_F(GBufferPassTest, ASetIsOneInstancedDrawOfAllItsInstances) {
  makeManager(true);
  setStates({{1, of::ST_TRANSPARENT_STATE_VALUE}, {3, of::ST_TRANSPARENT_STATE_VALUE}});
  HighDefPass pass("highdef", *manager, *table, false);
  drawHighDef(pass, false);
  // The direct set holds 1 and 3, both transparent: only the mirrored set
  // (2) is drawn.
  ASSERT_EQ(pass.calls.size(), 1u);
  EXPECT_EQ(pass.calls[0].ids, (std::vector<std::uint32_t>{2}));
  makeManager(true);
  setStates({{1, of::ST_TRANSPARENT_STATE_VALUE}});
  HighDefPass second("highdef", *manager, *table, false);
  drawHighDef(second, false);
  ASSERT_EQ(second.calls.size(), 2u);
  EXPECT_EQ(second.calls[0].ids, (std::vector<std::uint32_t>{3}));
  EXPECT_FALSE(second.calls[0].error);
  EXPECT_EQ(second.getDrawCallCount(), 2u) << "one per set";
  // States 4 and 6 trade places between the sub-passes.
  setStates({{1, of::ST_TRANSPARENT_STATE_VALUE}, {3, of::ST_TRANSPARENT_STATE_VALUE | of::ST_SELECTED_STATE_VALUE}});
  HighDefPass opaque("highdef", *manager, *table, false), transparent("highdef", *manager, *table, false);
  drawHighDef(opaque, false);
  drawHighDef(transparent, true);
  ASSERT_FALSE(opaque.calls.empty());
  ASSERT_FALSE(transparent.calls.empty());
  EXPECT_EQ(opaque.calls[0].ids, (std::vector<std::uint32_t>{3}));
  EXPECT_EQ(transparent.calls[0].ids, (std::vector<std::uint32_t>{1}));
}

TEST_F(GBufferPassTest, EachFrameDrawsTheStatesOfThatFrame) {
  // An opaque and a ghost pass over one manager for six frames: the
  // instanced draws keep their per-instance buffers between frames and
  // share them between the two sub-passes, the batched ones read the state
  // texture; both must show each frame's states in each sub-pass.
  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing ? "instanced" : "batched");
    makeManager(instancing);
    HighDefPass opaque("highdef", *manager, *table, false), ghost("ghost", *manager, *table, false);
    ghost.enableGhost(true);
    using Drawn = std::map<std::uint32_t, float>; // id drawn -> its material channel
    struct Frame {
      std::map<std::uint32_t, std::uint8_t> states;
      Drawn opaque, ghost;
    };
    const std::uint8_t material = of::ST_USE_VERTEX_MATERIAL, see = of::ST_TRANSPARENT_STATE_VALUE;
    const Frame frames[] = {
        {{{1, material}, {2, material}, {3, material}}, {{1, 5.f}, {2, 5.f}, {3, 5.f}}, {}},
        // 1 loses its vertex material, 3 is hidden.
        {{{1, 0}, {3, of::ST_HIDE_STATE_VALUE | material}}, {{1, 0.f}, {2, 5.f}}, {}},
        // 3 back, 1 hidden: the shown instances change places in the set.
        {{{1, of::ST_HIDE_STATE_VALUE}, {3, material}}, {{2, 5.f}, {3, 5.f}}, {}},
        // 1 back, 3 moves to the ghosts.
        {{{1, 0}, {3, std::uint8_t(see | material)}}, {{1, 0.f}, {2, 5.f}}, {{3, 5.f}}},
        // The mirrored 2 to the ghosts, 3 selected back among the opaque.
        {{{2, std::uint8_t(see | material)}, {3, std::uint8_t(see | of::ST_SELECTED_STATE_VALUE | material)}},
         {{1, 0.f}, {3, 5.f}},
         {{2, 5.f}}},
        // No ghost left: the ghost pass leaves early.
        {{{2, material}, {3, material}}, {{1, 0.f}, {2, 5.f}, {3, 5.f}}, {}},
        // A hidden ghost.
        {{{2, std::uint8_t(see | of::ST_HIDE_STATE_VALUE | material)}}, {{1, 0.f}, {3, 5.f}}, {}},
    };
    const auto drawn = [&](HighDefPass& pass) {
      std::vector<float> materials;
      const std::vector<std::uint32_t> ids = drawHighDef(pass, false, &materials);
      std::map<std::uint32_t, std::set<float>> seen;
      for (std::size_t p = 0; p < ids.size(); ++p)
        if (ids[p] != 0) seen[ids[p]].insert(materials[p]);
      Drawn result;
      for (const auto& [id, materials] : seen) {
        EXPECT_EQ(materials.size(), 1u) << "one material for instance " << id;
        result[id] = *materials.begin();
      }
      return result;
    };
    for (std::size_t f = 0; f < std::size(frames); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      setStates(frames[f].states);
      EXPECT_EQ(drawn(opaque), frames[f].opaque) << "opaque";
      EXPECT_EQ(drawn(ghost), frames[f].ghost) << "ghost";
      // The counts are the frame's, also after a run that left early (the
      // ghost test's reuse of the opaque depth pyramid relies on them).
      if (!table->hasTransparentItems()) {
        EXPECT_EQ(ghost.getDrawCallCount(), 0u);
        EXPECT_EQ(ghost.getDrawnInstanceCount(), 0u);
      }
      if (!frames[f].ghost.empty()) {
        EXPECT_NE(ghost.getDrawCallCount(), 0u);
      }
    }
    manager.reset();
  }
}

TEST_F(GBufferPassTest, ASetWhollyHiddenIsNotDrawnAndComesBackWhereItWas) {
  // The direct set (1 and 3) is wholly hidden for a frame, then 1 comes
  // back: the instanced draw skips the set, is still told its ids, and the
  // frame after draws 1 where the batched path draws it.
  struct Frame {
    std::map<std::uint32_t, std::uint8_t> states;
    std::uint32_t instancedDrawCalls;
  };
  const Frame frames[] = {
      {{{1, of::ST_HIDE_STATE_VALUE}, {3, of::ST_HIDE_STATE_VALUE}}, 1},
      {{{1, 0}}, 2},
  };
  std::vector<std::uint32_t> images[2][std::size(frames)];
  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing ? "instanced" : "batched");
    makeManager(instancing);
    HighDefPass pass("highdef", *manager, *table, false);
    for (std::size_t f = 0; f < std::size(frames); ++f) {
      SCOPED_TRACE("frame " + std::to_string(f));
      setStates(frames[f].states);
      pass.calls.clear();
      images[instancing][f] = drawHighDef(pass, false);
      ASSERT_EQ(pass.calls.size(), 2u);
      EXPECT_EQ(pass.calls[0].ids, (std::vector<std::uint32_t>{1, 3}))
          << "hidden ones are told as before";
      EXPECT_EQ(pass.calls[1].ids, (std::vector<std::uint32_t>{2}));
      if (instancing) {
        EXPECT_EQ(pass.getDrawCallCount(), frames[f].instancedDrawCalls);
      }
    }
    manager.reset();
  }
  const auto first = histogram(images[1][0]), second = histogram(images[1][1]);
  EXPECT_EQ(first.count(1) + first.count(3), 0u);
  EXPECT_GT(second.count(1) ? second.at(1) : 0, 20);
  EXPECT_EQ(second.count(3), 0u);
  for (std::size_t f = 0; f < std::size(frames); ++f)
    EXPECT_EQ(images[1][f], images[0][f]) << "frame " << f;
}

TEST_F(GBufferPassTest, ScratchArraysGrowToASetLargerThanTheBuildAnnounces) {
  makeManager(false);
  HighDefPass pass("highdef", *manager, *table, false);
  {
    qztest::LogCapture log;
    drawHighDef(pass, false);
    drawHighDef(pass, false);
    EXPECT_EQ(log.count("ofFillGBufferHighDefPass temp buffers use 204B of memory"), 1)
        << "3 instances (the build's largest count) of 68 bytes, once";
  }
  // Five placements where the cache said three: drawn, after one growth.
  auto* batch = new ofLoader::RequestContentMatrixUpdatingBatch();
  batch->mEntries.push_back({1, placed({1, 2, 3, 1, 2}, 1.f), placed({}, 1.f)});
  Request(nullptr, manager.get(), 0, Request::MATRIX_UPDATING_BATCH, batch, nullptr).finalizeRequest(nullptr);
  qztest::LogCapture log;
  pass.calls.clear();
  drawHighDef(pass, false);
  EXPECT_EQ(log.count("ofFillGBufferHighDefPass temp buffers use 340B of memory"), 1);
  ASSERT_EQ(pass.calls.size(), 1u);
  EXPECT_EQ(pass.calls[0].ids.size(), 5u);
}

TEST_F(GBufferPassTest, AnAnnouncedInstanceCountBeyondTheBuildSizesNoScratch) {
  // The header word after the largest geometry id: the largest instance
  // count of one source model, as a downloaded file states it.
  {
    std::fstream file(temp.path() + "/AABBAndIdsTable.bin", std::ios::binary | std::ios::in | std::ios::out);
    ASSERT_TRUE(file);
    const std::uint32_t huge = 0xFFFFFFFFu;
    file.seekp(8);
    file.write(reinterpret_cast<const char*>(&huge), sizeof huge);
  }
  ASSERT_TRUE(cache.loadGeometricDbCache(temp.path()));
  ASSERT_EQ(cache.getMaxInstancePerSourceModel(), 0xFFFFFFFFu);
  makeManager(false);
  HighDefPass pass("highdef", *manager, *table, false);
  qztest::LogCapture log;
  drawHighDef(pass, false);
  EXPECT_EQ(log.count("ofFillGBufferHighDefPass temp buffers use 204B of memory"), 1)
      << "no set can be larger than the build's 3 geometry ids";
  ASSERT_EQ(pass.calls.size(), 2u);
}

TEST_F(GBufferPassTest, EdgeModeAndTheGBufferShape) {
  makeManager(true);
  HighDefPass edges("edges", *manager, *table, true);
  drawHighDef(edges, false);
  EXPECT_TRUE(edges.calls.empty()) << "no enabled cut plane: nothing drawn";
  EXPECT_EQ(edges.getEdgeFrameBuffer()->getBuildCount(), 0u) << "no capture started";

  // A G-buffer of three colour attachments leaves the pass undescribed.
  HighDefPass pass("highdef", *manager, *table, false);
  qz::FBODescriptor three;
  three.editColorDescriptors().resize(3);
  three.setDepthDescriptor(qz::FBOColorDescriptor());
  bool update = true, transparent = false;
  pass.mGBufferDescriptor = &three;
  pass.mGBufferDescriptorUpdate = &update;
  pass.mDrawingTransparentItems = &transparent;
  pass.frame(context);
  EXPECT_TRUE(pass.getFrameBuffer()->getDescriptor().getColorDescriptors().empty());
  EXPECT_EQ(pass.getFrameBuffer()->getDescriptor().getDepthDescriptor(), nullptr);
}

TEST_F(GBufferPassTest, EdgeModeDrawsTheCrossingsOfInstancesThatStraddleAPlane) {
  makeManager(true);
  // A plane at x = 2.4 crosses the mirrored quad of 2 (at x 2 to 2.8); the
  // bounding sphere of 1 (x = 1, radius 1) does not reach it.
  qz::qzPointer<qz::qzCutPlane> plane = new qz::qzCutPlane();
  plane->editWorldTransform(false).SetTranslate({2.4f, 0.f, 0.f});
  plane->setCutPlaneEnabled(true);
  scene->attachChild(plane.get());
  manager->updateController(&context);
  ASSERT_TRUE(manager->hasEnabledCutPlane());
  const of::SourceModel* record = manager->getSourceModel(1);
  ASSERT_EQ(record->mInstances.mCutPlaneStates, (std::vector<std::uint8_t>{2, 1}));

  HighDefPass edges("edges", *manager, *table, true);
  drawHighDef(edges, false);
  ASSERT_EQ(edges.calls.size(), 2u);
  EXPECT_EQ(edges.calls[0].ids, (std::vector<std::uint32_t>{3})) << "1 straddles no plane";
  EXPECT_EQ(edges.calls[1].ids, (std::vector<std::uint32_t>{2}));
  qz::FrameBufferObject& target = *edges.getEdgeFrameBuffer();
  target.lockTextures();
  const bool hasImage = target.getBoundTexture(0).isValid();
  target.releaseTextures();
  ASSERT_TRUE(hasImage);
  const std::vector<float> pixels = passtest::readAttachment(target, 0, kSize, 0.f);
  int lit = 0;
  for (std::size_t p = 0; p < pixels.size(); p += 4) lit += pixels[p] > 0.5f ? 1 : 0;
  EXPECT_GT(lit, 3) << "the line where the quad of 2 crosses x = 2.4";

  manager->setDrawCutPlaneEdges(false);
  HighDefPass off("edges", *manager, *table, true);
  drawHighDef(off, false);
  EXPECT_TRUE(off.calls.empty());
  scene->removeChild(plane.get());
}

TEST_F(GBufferPassTest, AnInstanceThatIgnoresTheCutPlanesIsDrawnWhole) {
  // A plane at x = 1.4 through the quad of 1 (x 1 to 1.8); the state's top
  // bit lets 1 ignore it, in the instanced records as in the state texture.
  std::vector<std::uint32_t> images[2][2];
  for (const bool instancing : {true, false}) {
    SCOPED_TRACE(instancing ? "instanced" : "batched");
    makeManager(instancing);
    qz::qzPointer<qz::qzCutPlane> plane = new qz::qzCutPlane();
    plane->editWorldTransform(false).SetTranslate({1.4f, 0.f, 0.f});
    plane->setCutPlaneEnabled(true);
    scene->attachChild(plane.get());
    manager->updateController(&context);
    ASSERT_TRUE(manager->hasEnabledCutPlane());
    HighDefPass pass("highdef", *manager, *table, false);
    for (const bool ignore : {false, true}) {
      setStates({{1, std::uint8_t(ignore ? of::ST_IGNORE_CUT_PLANE | of::ST_USE_VERTEX_MATERIAL : 0)}});
      images[instancing][ignore] = drawHighDef(pass, false);
    }
    const auto cut = histogram(images[instancing][0]), whole = histogram(images[instancing][1]);
    ASSERT_GT(whole.count(1), 0u);
    EXPECT_GT(whole.at(1), cut.count(1) ? cut.at(1) : 0) << "the part beyond the plane comes back";
    scene->removeChild(plane.get());
    manager.reset();
  }
  EXPECT_EQ(images[1][0], images[0][0]);
  EXPECT_EQ(images[1][1], images[0][1]);
}

/// The baked model of the build: the quad at each of the three instances,
/// with the manager holding it.
class LowDefModelTest : public GBufferPassTest {
protected:
  void SetUp() override {
    GBufferPassTest::SetUp();
    if (HasFatalFailure()) return;
    graphicstest::CoarseMesh mesh{
        0, {{0, 0, 0, 0, 0, 1}, {0.8f, 0, 0, 0, 0, 1}, {0.8f, 0.8f, 0, 0, 0, 1}, {0, 0.8f, 0, 0, 0, 1}}, {0, 1, 2, 0, 2, 3}};
    std::ofstream(temp.file("ld.ofgeom"), std::ios::binary) << graphicstest::ofgeomBytes({{1, {mesh}}});
    std::filesystem::create_directories(temp.file("b"));
    const of::ofBuildProperties properties = graphicstest::propertiesWith("Raw");
    of::UniversalQebDriver writer(of::UniversalQebDriver::Compressors);
    writer.configureUniversalDriver(of::ofBuildProperties::CL_Raw, {}, {});
    of::ofLowDefModelBuilder builder(cache, properties);
    ASSERT_TRUE(builder.buildLowDefGemetricModelUtf8(temp.file("ld.ofgeom"), writer.editMeshDriver(),
                                                     temp.file("b/lowDef.qub"), 0, false))
        << builder.getLastError();
    makeManager(true);
    ASSERT_NE(manager->getLowDefModel(), nullptr);
  }
};

TEST_F(LowDefModelTest, ACopyOutsideTheViewIsLeftOutAndTheOthersDrawAsTheyDid) {
  setStates({{1, of::ST_USE_VERTEX_MATERIAL}, {2, of::ST_USE_VERTEX_MATERIAL}, {3, of::ST_USE_VERTEX_MATERIAL}});
  LowDefPass pass("lowdef", *manager, table.get(), false, true);
  clearGBuffer(pass);
  pass.frame(context);
  const auto whole = histogram(instanceIds(*pass.getFrameBuffer()));
  ASSERT_GT(whole.count(1), 0u);
  ASSERT_GT(whole.count(3), 0u);
  // Half the view to the right (32 pixels at the quads' depth): the first
  // copy leaves the view, the third is drawn the same, 32 pixels to the left,
  // from a range that no longer starts at the first index.
  camera->SetFrame({2.4f + 5.f * std::tan(22.5f * 3.14159265f / 180.f), 0.4f, 5.f}, {0.f, 0.f, -1.f},
                   {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
  camera->updateMatrices();
  clearGBuffer(pass);
  pass.frame(context);
  const auto shifted = histogram(instanceIds(*pass.getFrameBuffer()));
  EXPECT_EQ(shifted.count(1), 0u);
  EXPECT_GT(shifted.count(2), 0u);
  ASSERT_GT(shifted.count(3), 0u);
  EXPECT_EQ(shifted.at(3), whole.at(3));
}

/// A field of small squares facing the camera at z in [-2, 1], spread a
/// little beyond the view (the default camera's 45 degrees at z = 5 over
/// 64 pixels: about 15 pixels a unit at z = 0), from a twentieth of a pixel
/// to three pixels across, so that many fall between pixel centres, many
/// cover one, and some straddle the view's sides; instance ids 1, 2, ... in
/// the layout the low-definition builder writes. With 16-bit indices the
/// pass cannot cut the model and draws it whole.
qz::qzPointer<qz::qzGeometry> tinyField(bool wideIndices) {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetNormalChannels(3);
  layout.SetFogChannels(1);
  layout.SetTCoordChannels(0, 1);
  constexpr int kSquares = 3000;
  auto* vertices = new qz::qzVertexBuffer(layout, 4 * kSquares);
  auto* indices = new qz::qzIndexBuffer(6 * kSquares, wideIndices ? qz::qzIndexBuffer::IBT_32 : qz::qzIndexBuffer::IBT_16);
  std::uint32_t seed = 12345;
  const auto uniform = [&seed](float low, float high) {
    seed = seed * 1664525u + 1013904223u;
    return low + (high - low) * float(seed >> 8) / float(1u << 24);
  };
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int s = 0; s < kSquares; ++s) {
    const float x = uniform(-0.5f, 5.3f), y = uniform(-2.5f, 3.3f), z = uniform(-2.f, 1.f);
    const float side = std::exp(uniform(std::log(0.003f), std::log(0.2f)));
    const float id = float(s + 1), material = 5.f;
    for (int k = 0; k < 4; ++k) {
      const int v = 4 * s + k;
      vertices->Position3(v) = {x + side * corners[k][0], y + side * corners[k][1], z};
      vertices->Normal3(v) = {0.f, 0.f, 1.f};
      std::byte* at = vertices->getDataByte() + v * vertices->GetVertexSizeByte();
      std::memcpy(at + layout.GetFogOffsetByte(), &id, 4);
      std::memcpy(at + layout.GetTCoordOffsetByte(0), &material, 4);
    }
    for (int k = 0; k < 6; ++k) {
      const int v = 4 * s + order[k];
      if (wideIndices)
        indices->getData()[6 * s + k] = v;
      else
        reinterpret_cast<std::uint16_t*>(indices->getData())[6 * s + k] = std::uint16_t(v);
    }
  }
  return new qz::qzGeometry(vertices, indices);
}

/// The low-definition pass's targets, byte for byte: colour, ids, depth
/// and stencil.
struct FillTargets {
  std::vector<float> color, ids;
  std::vector<std::uint32_t> depth;
};

TEST_F(GBufferPassTest, LeavingOutTheCopiesThatCoverNoPixelCentreChangesNoByteOfTheFill) {
  // The same field cut into copies and drawn whole; no state table, so
  // every copy the pass sends is drawn.
  const auto cut = tinyField(true), whole = tinyField(false);
  const auto fill = [&](qz::qzGeometry& model) {
    ofGeometryManager fieldManager(*table, 0);
    EXPECT_TRUE(fieldManager.setDMU(cache, graphicstest::buildAt(temp.path()), false, &model));
    LowDefPass pass("lowdef", fieldManager, nullptr, false, true);
    clearGBuffer(pass);
    pass.frame(context);
    FillTargets targets;
    targets.color = passtest::readAttachment(*pass.getFrameBuffer(), 0, kSize, -1.f);
    targets.ids = passtest::readAttachment(*pass.getFrameBuffer(), 1, kSize, -1.f);
    targets.depth.assign(std::size_t(kSize) * kSize, 0xDEADBEEFu);
    pass.getFrameBuffer()->lockTextures();
    glBindTexture(GL_TEXTURE_2D, pass.getFrameBuffer()->getBoundDepthTexture().getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, targets.depth.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    pass.getFrameBuffer()->releaseTextures();
    return targets;
  };
  const auto sameBytes = [](const auto& a, const auto& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0;
  };
  struct View {
    const char* name;
    bool perspective;
    float direction[3]; ///< unnormalised; up is kept in the y-z plane
    bool wireframe = false;
  } views[] = {
      {"perspective, head on", true, {0.f, 0.f, -1.f}},
      {"perspective, oblique: copies stretched near the sides", true, {0.35f, -0.25f, -1.f}},
      {"orthographic", false, {0.f, 0.f, -1.f}},
      {"orthographic, oblique", false, {-0.2f, 0.3f, -1.f}},
      // A line a pixel wide lights pixels whose centres its box misses.
      {"perspective, oblique, wireframe", true, {0.35f, -0.25f, -1.f}, true},
  };
  for (const View& view : views) {
    SCOPED_TRACE(view.name);
    context.mWireframe = view.wireframe;
    float d[3] = {view.direction[0], view.direction[1], view.direction[2]};
    const float dl = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (float& c : d) c /= dl;
    // right = d x (0, 1, 0), up = right x d.
    float r[3] = {-d[2], 0.f, d[0]};
    const float rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
    r[0] /= rl, r[2] /= rl;
    const float u[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
    camera->SetFrame({2.4f, 0.4f, 5.f}, {d[0], d[1], d[2]}, {u[0], u[1], u[2]}, {r[0], r[1], r[2]});
    camera->setPerspective(view.perspective);
    if (view.perspective)
      camera->SetFrustum(45.f, 1.f, 1.f, 100.f);
    else
      camera->SetFrustum(-2.07f, 2.07f, -2.07f, 2.07f, 1.f, 100.f);
    camera->updateMatrices();
    const FillTargets drawn = fill(*cut), reference = fill(*whole);
    // The selection leaves copies out, and the whole draw shows many
    // copies (most of them below a pixel) on its 4096 pixels.
    of::ofLowDefDrawRanges ranges;
    ranges.build(*cut);
    ranges.select(camera->getView() * camera->getProjection(), kSize, kSize);
    EXPECT_LT(ranges.selectedIndexCount(), std::uint64_t(cut->getIndexBuffer()->GetIndexQuantity()));
    std::set<float> ids;
    for (std::size_t p = 0; p < reference.ids.size(); p += 4) ids.insert(reference.ids[p] + 2048.f * reference.ids[p + 1]);
    EXPECT_GT(ids.size(), 200u);
    EXPECT_TRUE(sameBytes(drawn.color, reference.color));
    EXPECT_TRUE(sameBytes(drawn.ids, reference.ids));
    EXPECT_TRUE(sameBytes(drawn.depth, reference.depth));
    int differing = 0;
    for (std::size_t p = 0; p < drawn.ids.size(); p += 4) differing += drawn.ids[p] != reference.ids[p];
    EXPECT_EQ(differing, 0) << "pixels of other ids";
  }
}

TEST_F(LowDefModelTest, LowDefinitionIsDroppedWhereItsHighDefinitionIsDrawn) {
  for (const bool onlyLowDef : {false, true}) {
    SCOPED_TRACE(onlyLowDef ? "only low definition" : "with high definition");
    setStates({{1, of::ST_USE_VERTEX_MATERIAL},
               {2, of::ST_HIDELOWDEF | of::ST_USE_VERTEX_MATERIAL},
               {3, of::ST_HIDE_STATE_VALUE}});
    LowDefPass pass("lowdef", *manager, table.get(), onlyLowDef, true);
    clearGBuffer(pass);
    pass.frame(context);
    EXPECT_TRUE(pass.isRenderable());
    EXPECT_NE(pass.getDrawCallCount(), 0u);
    const auto counts = histogram(instanceIds(*pass.getFrameBuffer()));
    EXPECT_GT(counts.count(1), 0u);
    EXPECT_EQ(counts.count(2) != 0, onlyLowDef);
    EXPECT_EQ(counts.count(3), 0u) << "hidden";
  }
  // Nothing to draw: still renderable, the G-buffer as it was.
  LowDefPass empty("lowdef", *manager, table.get(), false, true);
  empty.setStaticEnabled(false);
  clearGBuffer(empty);
  empty.frame(context);
  EXPECT_TRUE(empty.isRenderable());
  EXPECT_EQ(histogram(instanceIds(*empty.getFrameBuffer())).size(), 1u) << "only the cleared 0";
  EXPECT_EQ(empty.getDrawCallCount(), 0u);

  // Without a table every triangle is drawn, the name says "_noVT".
  LowDefPass untabled("lowdef", *manager, nullptr, false, true);
  clearGBuffer(untabled);
  untabled.frame(context);
  EXPECT_NE(shaders->get("ofGBufferLowDef_Opaque_noVT"), nullptr);
  EXPECT_GT(histogram(instanceIds(*untabled.getFrameBuffer())).count(3), 0u);
  // The draw count is the last run's: one that draws nothing says 0.
  EXPECT_NE(untabled.getDrawCallCount(), 0u);
  untabled.setStaticEnabled(false);
  untabled.frame(context);
  EXPECT_EQ(untabled.getDrawCallCount(), 0u);

  // A ghost pass that drew, then a frame without a ghost, where it leaves
  // before drawing: its count is that frame's.
  LowDefPass ghost("ghost", *manager, table.get(), false, true);
  ghost.enableGhost(true);
  setStates({{1, std::uint8_t(of::ST_TRANSPARENT_STATE_VALUE | of::ST_USE_VERTEX_MATERIAL)}});
  clearGBuffer(ghost);
  ghost.frame(context);
  EXPECT_NE(ghost.getDrawCallCount(), 0u);
  setStates({{1, of::ST_USE_VERTEX_MATERIAL}});
  ghost.frame(context);
  EXPECT_EQ(ghost.getDrawCallCount(), 0u);

  // A second pass whose first did not draw, and that returns early itself.
  setStates({});
  bool firstRenderable = false, transparentSubPass = true;
  LowDefPass second("second", *manager, table.get(), false, false);
  second.mFirstPassRenderable = &firstRenderable;
  second.mDrawingTransparentItems = &transparentSubPass;
  second.frame(context);
  EXPECT_FALSE(second.isRenderable());
  EXPECT_EQ(second.getDrawCallCount(), 0u);
}

} // namespace
