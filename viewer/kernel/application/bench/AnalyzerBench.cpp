// The near/far walk of the scene-graph analyzer over a model of 10^5 and
// 10^6 triangle-mesh leaves in three levels (groups on a circle around the
// eye, 30 % of them inside the view), beside OpenSceneGraph's cull
// traversal computing near and far from bounding volumes on an equal tree.
// The figure that counts is the ratio of the two times.

#include "TestHost.h"

#include <KalKernel/AnalyseContext.h>
#include <KalKernel/kalGUIPlugin.h>
#include <KalKernel/kalSceneGraphAnalyzer.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Matrix>
#include <osg/Viewport>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderStage>
#include <osgUtil/StateGraph>

#include <QSettings>

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using V3 = Wm4::Vector3<float>;

// The read-only form: the read-write one of this benchmark version can
// clobber a floating-point value under GCC.
template <class T> void keep(const T& value) { benchmark::DoNotOptimize(value); }

// Both trees are built from these constants, so a change here moves the two benchmarks together. A
// model has kGroups * kSubgroups = 1000 subgroups, and the leaf count is divided by that.
constexpr int kGroups = 100;
constexpr int kSubgroups = 10;
constexpr float kCircle = 1000.0f;
constexpr float kFovY = 60.0f;
// Horizontal field of 108 degrees: 30 % of the circle.
const float kAspect = std::tan(54.0f * 3.14159265f / 180.0f) / std::tan(30.0f * 3.14159265f / 180.0f);

// Where leaf l of subgroup s of group g sits: groups on a circle, subgroups
// and leaves in small clusters around them.
V3 leafCenter(int g, int s, int l) {
  // The half step keeps groups clear of the view axis and of the side planes at 54 degrees. Group
  // 14 sits at 14.5 * 3.6 = 52.2 degrees and group 15 at 55.8, so 15 groups on each side of the
  // axis, 30 of 100, are in view.
  const float angle = 2.0f * 3.14159265f * (g + 0.5f) / kGroups;
  // Subgroups form a grid of five by two: s = 7 adds 6 in x and, by integer division, 3 in y. The
  // leaf periods 7, 11 and 13 repeat together after 1001 leaves, so up to 1000 leaves of a
  // subgroup have distinct centres.
  const float x = kCircle * std::cos(angle) + 3.0f * (s % 5) + 0.2f * (l % 7);
  const float y = kCircle * std::sin(angle) + 3.0f * (s / 5) + 0.2f * (l % 11);
  return V3(x, y, 0.1f * (l % 13));
}

// The member order matters: app must exist before renderer, which is constructed with its address,
// and it is destroyed after it.
struct OurModel {
  explicit OurModel(int leaves) : renderer(&app) {
    app.renderer = &renderer;
    // Integer division: 100000 leaves give 100 per subgroup. A count that is not a multiple of
    // 1000 is rounded down, and one below 1000 builds no leaves.
    const int perSubgroup = leaves / (kGroups * kSubgroups);
    qz::qzNode* root = renderer.getModelRoot();
    for (int g = 0; g < kGroups; ++g) {
      auto* group = new qz::qzNode();
      qz::qzBoundingVolume groupBound;
      for (int s = 0; s < kSubgroups; ++s) {
        auto* subgroup = new qz::qzNode();
        qz::qzBoundingVolume subBound;
        for (int l = 0; l < perSubgroup; ++l) {
          // The mesh gets null arguments; its world bound is written by hand below.
          auto* leaf = new qz::qzTriMesh(nullptr, nullptr);
          leaf->editWorldBound().setCenter(leafCenter(g, s, l));
          leaf->editWorldBound().setBoxExtent(V3(0.1f, 0.1f, 0.1f));
          subBound.growToContain(leaf->getWorldBound());
          subgroup->attachChild(leaf);
        }
        // Bounds are written from the leaves upwards, each parent after its children have been
        // merged, because the culling of a whole branch depends on its bound enclosing them.
        subgroup->editWorldBound() = subBound;
        groupBound.growToContain(subBound);
        group->attachChild(subgroup);
      }
      group->editWorldBound() = groupBound;
      root->attachChild(group);
    }
    // Eye, view direction, up and right: looking along +x with z up, right is direction x up = (0,
    // -1, 0). The view must stay equal to the lookAt and perspective matrices of the OSG
    // benchmark.
    camera.SetFrame(V3(0, 0, 0), V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0));
    camera.SetFrustum(kFovY, kAspect, 1.0f, 10000.0f);
  }
  kaltest::TestApplication app;
  kal::qzDMRenderer renderer;
  qz::qzCamera camera;
};

// Calls computeBBox directly, so every iteration walks the model without going through
// updateController. The model is built before the timed loop and outlives the analyzer, which
// holds a pointer to its app.
void BM_AnalyzerWalk(benchmark::State& state) {
  OurModel model(static_cast<int>(state.range(0)));
  kal::kalSceneGraphAnalyzer analyzer(&model.app);
  kal::AnalyseContext* context = analyzer.editContext();
  for (auto _ : state) {
    analyzer.computeBBox(context, &model.camera);
    float nearValue = 0, farValue = 0;
    context->computeNearFar(nearValue, farValue, -1.0f);
    keep(farValue);
  }
  // The loop's results are local to an iteration, so the values of the last walk are fetched
  // again, untimed. Leaf centres in view have depths from about 613 to 1013, a check on the
  // counters.
  float nearValue = 0, farValue = 0;
  context->computeNearFar(nearValue, farValue, -1.0f);
  state.counters["near"] = nearValue;
  state.counters["far"] = farValue;
  // Counts all requested leaves, including those in culled branches, so the rate is per model leaf
  // and not per visited leaf.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

osg::ref_ptr<osg::Group> osgModel(int leaves) {
  const int perSubgroup = leaves / (kGroups * kSubgroups);
  osg::ref_ptr<osg::Group> root = new osg::Group;
  for (int g = 0; g < kGroups; ++g) {
    osg::ref_ptr<osg::Group> group = new osg::Group;
    for (int s = 0; s < kSubgroups; ++s) {
      osg::ref_ptr<osg::Group> subgroup = new osg::Group;
      for (int l = 0; l < perSubgroup; ++l) {
        const V3 c = leafCenter(g, s, l);
        osg::ref_ptr<osg::Geometry> geometry = new osg::Geometry;
        // The geometry has no vertices, so this initial bound is what gives it an extent: 0.1 to
        // each side of the centre.
        geometry->setInitialBound(osg::BoundingBox(c[0] - 0.1f, c[1] - 0.1f, c[2] - 0.1f, c[0] + 0.1f,
                                                   c[1] + 0.1f, c[2] + 0.1f));
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(geometry);
        subgroup->addChild(geode);
      }
      group->addChild(subgroup);
    }
    root->addChild(group);
  }
  // OSG computes bounds lazily and caches them; asking the root here fills the whole tree, so that
  // the first timed traversal does not pay for it.
  root->getBound();
  return root;
}

void BM_OsgCullNearFar(benchmark::State& state) {
  osg::ref_ptr<osg::Group> root = osgModel(static_cast<int>(state.range(0)));
  osg::ref_ptr<osgUtil::CullVisitor> cull = new osgUtil::CullVisitor;
  osg::ref_ptr<osgUtil::StateGraph> graph = new osgUtil::StateGraph;
  osg::ref_ptr<osgUtil::RenderStage> stage = new osgUtil::RenderStage;
  osg::ref_ptr<osg::Viewport> viewport = new osg::Viewport(0, 0, 1280, 720);
  stage->setViewport(viewport);
  osg::ref_ptr<osg::RefMatrix> projection =
      new osg::RefMatrix(osg::Matrix::perspective(kFovY, kAspect, 1.0, 10000.0));
  osg::ref_ptr<osg::RefMatrix> modelView =
      new osg::RefMatrix(osg::Matrix::lookAt(osg::Vec3(0, 0, 0), osg::Vec3(1, 0, 0), osg::Vec3(0, 0, 1)));
  double nearValue = 0, farValue = 0;
  for (auto _ : state) {
    // The visitor, state graph and stage are reused, so what the previous traversal left in them
    // is cleared first. This cost is part of the measured time.
    cull->reset();
    graph->clean();
    stage->reset();
    cull->setStateGraph(graph);
    cull->setRenderStage(stage);
    cull->setComputeNearFarMode(osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);
    // Near and far planes do not cull, as they are the result sought. The mode is set before the
    // matrices are pushed, because the visitor builds its culling planes from it during the
    // pushes.
    cull->setCullingMode(osg::CullSettings::VIEW_FRUSTUM_SIDES_CULLING);
    cull->pushViewport(viewport);
    cull->pushProjectionMatrix(projection);
    cull->pushModelViewMatrix(modelView, osg::Transform::ABSOLUTE_RF);
    root->accept(*cull);
    // Pops mirror the pushes in reverse. The planes are read afterwards, since popping the
    // projection ends the visitor's near/far work.
    cull->popModelViewMatrix();
    cull->popProjectionMatrix();
    cull->popViewport();
    nearValue = cull->getCalculatedNearPlane();
    farValue = cull->getCalculatedFarPlane();
    keep(nearValue);
    keep(farValue);
  }
  state.counters["near"] = nearValue;
  state.counters["far"] = farValue;
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Both sizes are multiples of 1000, giving 100 and 1000 leaves per subgroup. Keep the arguments of
// the two benchmarks equal, or their times cannot be compared.
BENCHMARK(BM_AnalyzerWalk)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OsgCullNearFar)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
