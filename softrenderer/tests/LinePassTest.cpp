#include <qzSoftwareRenderer/qzGenericLineBatchBuilderInterface.h>
#include <qzSoftwareRenderer/qzLineBatchBuilder.h>
#include <qzSoftwareRenderer/qzSoftwareRendererEngine.h>
#include <qzSoftwareRenderer/qzSoftwareRendererPassLineRasterization.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzDynamic2DGrid.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzLine.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPoint.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzSelectionCube.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace qz;

namespace {

qzLine* makeLine(qzLine::DrawMethod method = qzLine::DM_PLAIN) {
  auto* line = new qzLine(2, 2, false);
  line->setVertexPosition(0, Wm4::Vector3<float>(0, 0, 0));
  line->setVertexPosition(1, Wm4::Vector3<float>(1, 0, 0));
  line->setIndex(0, 0);
  line->setIndex(1, 1);
  line->setDrawMethod(method);
  return line;
}

/// Takes every polyline, ahead of the standard builder.
struct LinesOnly : qzGenericLineBatchBuilderInterface {
  bool checkSpatial(const qzSpatial* spatial) override { return spatial->IsDerived(qzLine::TYPE); }
  sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(qzSpatial*) override {
    ++built;
    sr::srLineRasterizer::tGenericLineSet set;
    set.color = 0xFF123456u;
    return set;
  }
  int built = 0;
};

struct LinePass : ::testing::Test {
  LinePass() {
    context = engine.editSoftwareContext();
    context->scene = scene.get();
    context->camera = camera.get();
    pass->setCurrentContext(context);
  }
  ~LinePass() override {
    context->scene = nullptr;
    context->camera = nullptr;
  }
  /// One frame; `changed` raises a structural dirtiness bit first, else
  /// the scene reports nothing.
  void frame(bool changed) {
    scene->Clean_Flags();
    if (changed) scene->setDirtyUp(qzSpatial::SF_WORLD_BOUND);
    ASSERT_EQ((scene->getDirtinessFlags() & qzSoftwareRendererPassLineRasterization::sSearchBits) != 0, changed);
    pass->run();
  }

  qzSoftwareRendererEngine engine;
  qzSoftwareRenderingContext* context;
  qzPointer<qzScene> scene = new qzScene();
  qzPointer<qzCamera> camera = new qzCamera();
  qzPointer<qzSoftwareRendererPassLineRasterization> pass = new qzSoftwareRendererPassLineRasterization("standard");
};

} // namespace

TEST(LineBatchBuilder, LineSetsOfLinesPointsAndSelectionCubes) {
  qzLineBatchBuilder builder;
  qzPointer<qzLine> line = makeLine(qzLine::DM_DASHED_DEPTH);
  line->setColor(Wm4::ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f));
  line->setWidth(3.0f);
  ASSERT_TRUE(builder.checkSpatial(line.get()));
  sr::srLineRasterizer::tGenericLineSet set = builder.buildLineSetFromSpatial(line.get());
  EXPECT_EQ(set.dashLength, 6.0f);
  EXPECT_EQ(set.mode, 0);
  EXPECT_EQ(set.width, 3.0f);
  EXPECT_EQ(set.color, 0xFFFF8000u);
  EXPECT_EQ(set.vertexBuffer, line->getVertexBuffer().get());
  EXPECT_EQ(set.indexBuffer, line->getIndexBuffer().get());
  EXPECT_EQ(set.transformation, &line->getWorldTransform());
  EXPECT_FALSE(set.isStrip);

  struct Case {
    qzLine::DrawMethod method;
    float dash;
    std::int32_t mode;
  } methods[] = {{qzLine::DM_PLAIN, 0, 2},         {qzLine::DM_DASHED, 6, 1}, {qzLine::DM_DASHED_DEPTH, 6, 0},
                 {qzLine::DM_BACK_FACED, 0, 2},    {qzLine::DM_VERTEX_COLOR, 0, 1},
                 {qzLine::DrawMethod(17), 0, 1}};
  for (const Case& c : methods) {
    line->setDrawMethod(c.method);
    set = builder.buildLineSetFromSpatial(line.get());
    EXPECT_EQ(set.dashLength, c.dash) << c.method;
    EXPECT_EQ(set.mode, c.mode) << c.method;
  }

  qzPointer<qzPoint> point = new qzPoint(3);
  point->setVisibleColor(Wm4::ColorRGB(0.25f, 0.25f, 0.25f));
  ASSERT_TRUE(builder.checkSpatial(point.get()));
  set = builder.buildLineSetFromSpatial(point.get());
  EXPECT_EQ(set.color, 0xFF404040u);
  EXPECT_EQ(set.indexBuffer, nullptr);
  EXPECT_EQ(set.mode, 2);
  EXPECT_EQ(set.width, point->getWidth());

  qzPointer<qzSelectionCube> cube = new qzSelectionCube();
  ASSERT_TRUE(builder.checkSpatial(cube.get()));
  set = builder.buildLineSetFromSpatial(cube.get());
  EXPECT_EQ(set.width, 2.0f);
  EXPECT_EQ(set.dashLength, 6.0f);
  EXPECT_EQ(set.mode, 0);
  EXPECT_EQ(set.indexBuffer, cube->getEdgeBuffer().get());

  qzPointer<qzNode> node = new qzNode();
  EXPECT_FALSE(builder.checkSpatial(node.get()));
}

TEST(LineBatchBuilder, ColourPacking) {
  struct Case {
    float r, g, b, a;
    std::uint32_t word;
  } cases[] = {{1, 0.5f, 0.25f, 1, 0xFFFF8040u}, {0, 0, 0, 0, 0u}, {2, 0.999f, 0.0039f, 0.5f, 0x80FFFF00u},
               // Negative components pack as 0.
               {-0.5f, -1, 0, -2, 0u},
               // Colours come from files: a NaN component packs as 0 and leaves the other bytes alone.
               {1, 1, std::nanf(""), 1, 0xFFFFFF00u}, {std::nanf(""), 0, 0, 1, 0xFF000000u}};
  for (const Case& c : cases) EXPECT_EQ(qzLineBatchBuilder::PackColor(c.r, c.g, c.b, c.a), c.word) << c.r;
}

TEST_F(LinePass, SearchesOnStructuralChangesAndSkipsHiddenObjectsAtOnce) {
  qzPointer<qzLine> line = makeLine();
  qzPointer<qzPoint> point = new qzPoint(2);
  qzPointer<qzNode> hidden = new qzNode();
  qzPointer<qzLine> hiddenLine = makeLine();
  hidden->attachChild(hiddenLine.get());
  hidden->setCullingMode(qzSpatial::CULL_ALWAYS);
  scene->attachChild(line.get());
  scene->attachChild(point.get());
  scene->attachChild(hidden.get());

  // The first frame searches, whatever the scene reports: another engine
  // may have cleaned its flags already.
  frame(false);
  ASSERT_EQ(pass->getFoundLines().size(), 2u);
  frame(true);
  ASSERT_EQ(pass->getFoundLines().size(), 2u);
  EXPECT_EQ(pass->getFoundLines()[0].spatial.get(), line.get());
  EXPECT_EQ(pass->getLineSets().size(), 2u);

  // Hiding or ignoring a found object takes effect without a new search.
  line->setCullingMode(qzSpatial::CULL_ALWAYS);
  frame(false);
  EXPECT_EQ(pass->getLineSets().size(), 1u);
  line->setCullingMode(qzSpatial::CULL_DYNAMIC);
  frame(false);
  EXPECT_EQ(pass->getLineSets().size(), 2u);
  point->forceIgnore(true, false, false);
  frame(false);
  EXPECT_EQ(pass->getLineSets().size(), 1u);
  point->forceIgnore(false, false, false);

  // A line attached between reports is drawn only after the next one.
  qzPointer<qzLine> late = makeLine();
  scene->attachChild(late.get());
  frame(false);
  EXPECT_EQ(pass->getLineSets().size(), 2u);
  frame(true);
  EXPECT_EQ(pass->getLineSets().size(), 3u);
}

TEST_F(LinePass, AddedBuildersTakePrecedenceAndFoundObjectsOutliveTheirScene) {
  auto* lines = new LinesOnly();
  pass->addBatchBuilder(lines);
  pass->addBatchBuilder(nullptr);
  EXPECT_EQ(pass->editCurrentBatchBuilders().size(), 2u);
  qzLine* line = makeLine();
  scene->attachChild(line);
  qzPointer<qzSelectionCube> cube = new qzSelectionCube();
  scene->attachChild(cube.get());
  frame(true);
  ASSERT_EQ(pass->getFoundLines().size(), 2u);
  EXPECT_EQ(pass->getFoundLines()[0].builderIndex, 1u);
  EXPECT_EQ(pass->getFoundLines()[1].builderIndex, 0u);
  EXPECT_EQ(lines->built, 1);
  EXPECT_EQ(pass->getLineSets()[0].color, 0xFF123456u);

  // The scene drops its only reference to the line without a structural
  // report: the pass still holds one, so the next frame reads a live object.
  ASSERT_TRUE(scene->removeChild(line));
  frame(false);
  EXPECT_EQ(lines->built, 2);
  frame(true);
  EXPECT_EQ(pass->getFoundLines().size(), 1u);
}

TEST_F(LinePass, DynamicGridsAreRefreshedForTheDrawnCamera) {
  qzPointer<qzDynamic2DGrid> grid = new qzDynamic2DGrid();
  scene->attachChild(grid.get());
  // The grid lies in its local plane x = 0; the camera looks down on it.
  camera->SetFrame(Wm4::Vector3<float>(5, 0, 0), Wm4::Vector3<float>(-1, 0, 0), Wm4::Vector3<float>(0, 0, 1),
                   Wm4::Vector3<float>(0, 1, 0));
  camera->SetFrustum(40.0f, 1.0f, 0.5f, 100.0f);
  camera->updateMatrices();
  ASSERT_TRUE(grid->getSegments().empty());
  frame(true);
  ASSERT_EQ(pass->getLineSets().size(), 1u);
  EXPECT_FALSE(grid->getSegments().empty());
  EXPECT_EQ(pass->getLineSets()[0].vertexBuffer, grid->getVertexBuffer().get());
}

namespace {
/// Takes one given object, of a type the standard builder knows nothing of.
struct OneObject : qzGenericLineBatchBuilderInterface {
  explicit OneObject(const qzSpatial* target) : target(target) {}
  bool checkSpatial(const qzSpatial* spatial) override { return spatial == target; }
  sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(qzSpatial* spatial) override {
    EXPECT_EQ(spatial, target);
    ++built;
    return {};
  }
  const qzSpatial* target;
  int built = 0;
};
} // namespace

// Builders put in front through the writable list shift the indices the
// last search recorded: until the next search, an object goes only to a
// builder that takes it (the standard one would read a plain node as a
// point).
TEST_F(LinePass, BuildersMovedBetweenSearchesAreAskedOnlyForObjectsTheyTake) {
  qzPointer<qzNode> node = new qzNode();
  scene->attachChild(node.get());
  auto* custom = new OneObject(node.get());
  pass->addBatchBuilder(custom);
  frame(true);
  ASSERT_EQ(pass->getFoundLines().size(), 1u);
  EXPECT_EQ(custom->built, 1);

  auto& builders = pass->editCurrentBatchBuilders();
  builders.insert(builders.begin(), new LinesOnly());
  frame(false);
  EXPECT_TRUE(pass->getLineSets().empty());
  frame(true);
  EXPECT_EQ(custom->built, 2);
  EXPECT_EQ(pass->getFoundLines()[0].builderIndex, 2u);
}
