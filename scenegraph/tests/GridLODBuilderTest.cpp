/*
 * Tests a line grid that follows the camera, the builder that puts meshes under level-of-detail
 * nodes, and two uses of geometry by other scene objects: removing a cut plane and measuring how
 * deep a light sees. The grid tests refresh from cameras at chosen points and read back levels,
 * segments and buffers, and one of them registers a counting renderer to tell a rewrite from a
 * refresh that did nothing. The other tests share a single triangle, whose corner depths the light
 * test relies on. Mesh, geometry and node are handed to a smart pointer or a parent node, which
 * keeps them alive for the checks.
 */
#include "SceneTestSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCutPlane.h>
#include <qzSceneGraph/qzCutPlaneManager.h>
#include <qzSceneGraph/qzDynamic2DGrid.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzLODBuilder.h>
#include <qzSceneGraph/qzLODNode.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qztest {
namespace {

using qz::qzCamera;
using qz::qzDynamic2DGrid;
using qz::qzLODBuilder;
using qz::qzLODNode;
using qz::qzNode;
using qz::qzPointer;
using qz::qzTriMesh;
using V = Wm4::Vector3<float>;

// The z values matter to the light test: seen from the origin down -z the corners lie at depths 1,
// 3 and -2. Each call returns a new buffer, so no two meshes share one.
qz::qzVertexBuffer* triangleVertices() {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  auto* vertices = new qz::qzVertexBuffer(layout, 3);
  vertices->Position3(0) = V(0, 0, -1);
  vertices->Position3(1) = V(1, 0, -3);
  vertices->Position3(2) = V(0, 1, 2);
  return vertices;
}

qz::qzIndexBuffer* triangleIndices() {
  auto* indices = new qz::qzIndexBuffer(3, qz::qzIndexBuffer::IBT_32);
  for (int i = 0; i < 3; ++i) (*indices)[i] = i;
  return indices;
}

/// Counts the GPU copies dropped, which the grid does each time it rewrites
/// its buffers.
class CountingRenderer : public NullDrawingRenderer {
public:
  // Registers itself globally for its own lifetime. The destructor sets null rather than the
  // previous renderer, so two of these must not overlap.
  CountingRenderer() { qz::qzRendererInterface::SetHardwareRenderer(this); }
  ~CountingRenderer() override { qz::qzRendererInterface::SetHardwareRenderer(nullptr); }
  void initializeHardwareRenderer() override {}
  // Reports success without loading anything, so the count moves on deletions alone.
  bool loadGPUData(qz::qzDynamicLoadingResource*, bool) override { return true; }
  bool deleteGPUData(qz::qzDynamicLoadingResource*) override {
    ++deletes;
    return true;
  }
  int deletes = 0;
};

qzCamera cameraAt(V location) {
  qzCamera camera;
  camera.SetLocation(location);
  return camera;
}

// ------------------------------------------------------------------ grid

TEST(Dynamic2DGrid, BaseAndLevelCount) {
  struct Case {
    unsigned base, levels, expectedBase;
    std::size_t expectedLevels;
  };
  // A base below 2 is raised to 2 and a level count of 0 to 1; values already in range, such as 5
  // and 3, pass through unchanged.
  for (const Case& c : {Case{0, 8, 2, 8}, Case{1, 8, 2, 8}, Case{2, 0, 2, 1}, Case{5, 3, 5, 3}}) {
    qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid(c.base, c.levels);
    EXPECT_EQ(grid->getBase(), c.expectedBase);
    EXPECT_EQ(grid->getLevels().size(), c.expectedLevels);
    // Before any refresh the buffers already hold 10 entries, with the indices counting up from 0.
    EXPECT_EQ(grid->getVertexBuffer()->GetVertexQuantity(), 10);
    EXPECT_EQ((*grid->getIndexBuffer())[9], 9);
  }
}

TEST(Dynamic2DGrid, LevelsFollowTheHeightAndLinesFadeToTheBorder) {
  CountingRenderer renderer;
  qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid();
  grid->UpdateGS(true);
  const int built = renderer.deletes;  // the line's own vertex setters drop GPU copies too
  qzCamera inPlane = cameraAt(V(0, 3, 4));  // height (local x) 0
  grid->refreshGeometry(&inPlane);
  // Neither a camera in the grid's plane nor a null one may produce segments or touch the buffers.
  grid->refreshGeometry(nullptr);
  EXPECT_TRUE(grid->getSegments().empty());
  EXPECT_EQ(renderer.deletes, built);

  // Height 7: 0.1 h = 0.7, so the finest spacing is 2^0 and the coarsest 2^7.
  qzCamera camera = cameraAt(V(7, 0.3f, -0.2f));
  grid->refreshGeometry(&camera);
  const auto& levels = grid->getLevels();
  EXPECT_EQ(levels.front().spacing, 128.0f);
  EXPECT_EQ(levels.back().spacing, 1.0f);
  for (const auto& level : levels) EXPECT_GT(level.extent, 0.0f);
  const auto& segments = grid->getSegments();
  ASSERT_FALSE(segments.empty());
  float middleAlpha = 0.0f;
  for (const auto& s : segments) {
    EXPECT_EQ(s.alpha1, 0.0f);  // the border end
    // A segment either starts on a diagonal of its square, where |x| equals |y|, or ends on one of
    // the two middle axes.
    EXPECT_TRUE(std::fabs(s.x1) == std::fabs(s.y1) || s.x2 == 0.0f || s.y2 == 0.0f);
    EXPECT_GE(s.alpha2, 0.0f);
    EXPECT_LE(s.alpha2, 1.0f);
    middleAlpha = std::max(middleAlpha, s.alpha2);
  }
  EXPECT_GT(middleAlpha, 0.9f);  // lines near the middle axis are almost opaque
  // One rewriting refresh adds exactly two deletions to the baseline taken after construction.
  EXPECT_EQ(renderer.deletes, built + 2);

  const qz::qzVertexBuffer& vertices = *grid->getVertexBuffer();
  const int ends = int(2 * segments.size());
  EXPECT_GE(vertices.GetVertexQuantity(), ends);
  // The vertex buffer gets a quarter of spare room, in integer division: 41 segments have 82 ends
  // and give 82 + 20 = 102 vertices.
  EXPECT_EQ(vertices.GetVertexQuantity(), ends + ends / 4);
  // Segments are relative to the point below the camera. The vertex adds the camera's y of 0.3 and
  // z of -0.2 back, and its x stays 0 because the grid lies in that plane.
  EXPECT_EQ(vertices.Position3(0), V(0, segments[0].x1 + 0.3f, segments[0].y1 - 0.2f));
  EXPECT_EQ(vertices.Color4(0, 1)[3], segments[0].alpha2);

  // The same camera again changes nothing and rewrites nothing.
  const qz::qzVertexBuffer* before = grid->getVertexBuffer();
  grid->refreshGeometry(&camera);
  EXPECT_EQ(renderer.deletes, built + 2);
  EXPECT_EQ(grid->getVertexBuffer().get(), before);
}

TEST(Dynamic2DGrid, FewerSegmentsLeaveDegenerateIndices) {
  qzCamera low = cameraAt(V(7, 0, 0)), high = cameraAt(V(10, 0.5f, 0.5f));
  qzPointer<qzDynamic2DGrid> a = new qzDynamic2DGrid(), b = new qzDynamic2DGrid();
  a->refreshGeometry(&low);
  b->refreshGeometry(&high);
  ASSERT_NE(a->getSegments().size(), b->getSegments().size());
  // Which height yields more segments is measured, not assumed, because the test only works when
  // the larger set comes first and leaves a tail behind.
  const bool lowHasMore = a->getSegments().size() > b->getSegments().size();
  qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid();
  grid->refreshGeometry(lowHasMore ? &low : &high);
  grid->refreshGeometry(lowHasMore ? &high : &low);
  const int ends = int(2 * grid->getSegments().size());
  const qz::qzIndexBuffer& indices = *grid->getIndexBuffer();
  ASSERT_GT(indices.GetIndexQuantity(), ends);
  EXPECT_EQ(indices[ends - 1], ends - 1);
  // Indices past the last segment must be 0, so each leftover pair draws a line from vertex 0 to
  // itself. Otherwise the old, longer set would still be drawn there.
  for (int i = ends; i < indices.GetIndexQuantity(); ++i) ASSERT_EQ(indices[i], 0) << i;
}

TEST(Dynamic2DGrid, AFootPointFarOutKeepsEachLevelWithinOneSpacing) {
  // Far from the origin the offsets must still be remainders of the foot
  // point: a rounded remainder many spacings long made the line loops step
  // through numbers too large to count by one, and a frame took seconds.
  qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid(3, 3);
  for (const float height : {1000.0f, 77.0f, 0.001f}) {
    for (const float far : {3.14159e20f, 1.1e30f, 1.2345e35f}) {
      // Floats near 3.14e20 are 2^45, about 3.5e13, apart, so adding 1 to such a coordinate does
      // not change it.
      qzCamera camera = cameraAt(V(height, far, -far / 3.0f));
      grid->refreshGeometry(&camera);
      for (const auto& level : grid->getLevels()) {
        // A remainder is smaller than its divisor but may have either sign, hence the absolute
        // value.
        EXPECT_LT(std::fabs(level.offsetX), level.spacing) << height << " " << far;
        EXPECT_LT(std::fabs(level.offsetY), level.spacing) << height << " " << far;
      }
      // The number of lines must stay bounded however far out the camera is.
      EXPECT_LT(grid->getSegments().size(), 10000u);
    }
  }
}

TEST(Dynamic2DGrid, LevelsLargerThanTheFloatRangeDrawNothing) {
  // The coarse squares of a camera this high pass the float range; counting
  // their lines from -inf to +inf never ended.
  qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid();
  qzCamera camera = cameraAt(V(3e38f, 0.5f, 0.25f));
  grid->refreshGeometry(&camera);
  // Confirms that the coarsest level really overflowed; without that the loop below would prove
  // nothing.
  EXPECT_FALSE(std::isfinite(grid->getLevels().front().extent));
  for (const auto& s : grid->getSegments())
    ASSERT_TRUE(std::isfinite(s.x1) && std::isfinite(s.y1) && std::isfinite(s.alpha2));
}

// ------------------------------------------------------------------ level-of-detail builder

/// Puts the mesh at level 0 and an empty node at level 1.
struct TwoLevels : qzLODBuilder::SimplifyFunctor {
  // Attaching the mesh here also takes it away from its former parent. The count is mutable
  // because this operator is const.
  void operator()(qzLODNode& node, qzTriMesh& mesh) const override {
    ++calls;
    node.attachLODChild(0, &mesh);
    node.attachLODChild(1, new qzNode());
  }
  mutable int calls = 0;
};

TEST(LODBuilder, MeshesBecomeLevelNodesAndTheirControllersMove) {
  qzPointer<qzNode> root = new qzNode();
  qzPointer<qzTriMesh> mesh = new qzTriMesh(triangleVertices(), triangleIndices());
  // This empty node takes slot 0, so finding the LOD node at index 1 shows that it took over the
  // mesh's own slot.
  root->attachChild(new qzNode());
  root->attachChild(mesh);
  std::vector<qzPointer<TestController>> controllers;
  // With three controllers, a loop that skips entries while the list shrinks would leave one
  // behind; the checks below also fix their order.
  for (int i = 0; i < 3; ++i) {
    controllers.emplace_back(new TestController());
    mesh->AttachController(controllers.back());
  }
  qzPointer<qzTriMesh> hidden = new qzTriMesh(triangleVertices(), triangleIndices());
  auto* ignored = new qzNode();
  ignored->attachChild(hidden);
  // The builder must still reach meshes below an ignored node, which is why two calls are
  // expected.
  ignored->forceIgnore(true, false, false);
  root->attachChild(ignored);

  TwoLevels simplify;
  qzLODBuilder::BuildLOD(root, simplify);
  EXPECT_EQ(simplify.calls, 2);
  auto* lod = dynamic_cast<qzLODNode*>(root->getChild(1));
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->getChild(0), mesh.get());
  EXPECT_EQ(mesh->GetControllerQuantity(), 0);
  ASSERT_EQ(lod->GetControllerQuantity(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(lod->GetController(i), controllers[std::size_t(i)].get());
    EXPECT_EQ(controllers[std::size_t(i)]->GetObject(), lod);
  }
  EXPECT_NE(dynamic_cast<qzLODNode*>(ignored->getChild(0)), nullptr);

  // A mesh already inside a LOD node, or without a parent, stays.
  qzLODBuilder::BuildLOD(mesh.get(), simplify);
  EXPECT_EQ(simplify.calls, 2);
  qzPointer<qzTriMesh> alone = new qzTriMesh(triangleVertices(), triangleIndices());
  qzLODBuilder::BuildLOD(alone.get(), simplify);
  EXPECT_EQ(alone->getParent(), nullptr);
}

// ------------------------------------------------------------------ geometry-side of lights and cut planes

TEST(CutPlaneManager, RemovingAPlaneCleansTheExcludedFlagsOfGeometry) {
  qzPointer<qz::qzScene> scene = new qz::qzScene();
  auto* geometry = new qz::qzGeometry(triangleVertices(), triangleIndices());
  // Plane ids are single bits: removing id 4 turns 7 into 3 here and 5 into 1 on the hidden
  // geometry, which must be cleaned although it is ignored.
  geometry->setExcludedCutPlaneFlags(7);
  geometry->setOccluder(true);
  auto* hidden = new qz::qzGeometry(triangleVertices(), triangleIndices());
  hidden->setExcludedCutPlaneFlags(5);
  hidden->forceIgnore(true, false, false);
  scene->attachChild(geometry);
  scene->attachChild(hidden);
  qz::qzCutPlaneManager manager;
  std::vector<qzPointer<qz::qzCutPlane>> planes;
  for (int i = 0; i < 3; ++i) planes.emplace_back(manager.createCutplane());
  manager.removeCutPlane(4, scene);
  EXPECT_EQ(geometry->getExcludedCutPlaneFlags(), 3);
  EXPECT_TRUE(geometry->isOccluder());
  EXPECT_EQ(hidden->getExcludedCutPlaneFlags(), 1);
  // The freed id is handed out again. A geometry still carrying bit 4 would therefore be excluded
  // from this new plane as well.
  const qzPointer<qz::qzCutPlane> again = manager.createCutplane();
  EXPECT_EQ(again->getCutPlaneId(), 4);
}

TEST(Light, BoundingGeometryGivesTheVisibleDepth) {
  SceneRegistry registry;
  // Loading has to create the geometry again from the stream, which needs its factory.
  qz::qzGeometry::RegisterFactory();
  qzPointer<qz::qzLight> light = new qz::qzLight(qz::qzLight::LT_SPOT);
  light->setPosition(V(0, 0, 0));
  qzPointer<qz::qzGeometry> geometry = new qz::qzGeometry(triangleVertices(), triangleIndices());
  light->setBoundingVolume(geometry, true);  // looking down -z
  EXPECT_EQ(light->getMaxVisibleDepth(), 3.0f);
  // From z = -10 the corners lie at depths -9, -7 and -12, so the largest is negative and the
  // result stops at 0. The volume is set again so that the depth is measured from the new
  // position.
  light->setPosition(V(0, 0, -10));
  light->setBoundingVolume(geometry, true);  // all behind the light
  EXPECT_EQ(light->getMaxVisibleDepth(), 0.0f);
  EXPECT_EQ(light->getBoundingVolume(), geometry.get());

  qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion(6, 32));
  stream.InsertTopLevel(light);
  const std::string bytes = saveToString(stream);
  ASSERT_FALSE(bytes.empty());
  qzBaseStream reader;
  // Writer and reader are set to the same stream version, so the bytes are read in the layout they
  // were saved in.
  reader.SetVersion(qz::qzStreamVersion(6, 32));
  ASSERT_TRUE(reader.Load(bytes.data(), bytes.size()));
  auto* loaded = dynamic_cast<qz::qzLight*>(reader.GetObjectAt(0));
  ASSERT_NE(loaded, nullptr);
  ASSERT_NE(loaded->getBoundingVolume(), nullptr);
  EXPECT_EQ(loaded->getBoundingVolume()->getVertexBuffer()->GetVertexQuantity(), 3);
  EXPECT_EQ(loaded->getMaxVisibleDepth(), 0.0f);
}

} // namespace
} // namespace qztest
