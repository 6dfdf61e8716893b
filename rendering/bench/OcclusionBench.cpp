// The three visibility tests on the same 10,000 boxes, half of them behind
// an occluder: the hierarchical depth-buffer test (one frame, read back the
// next), GPU occlusion queries (every box drawn in its own query, results
// waited for), and frustum culling alone. Runs on the X display of the
// process (xvfb-run -a here, so Mesa's llvmpipe).
#include "GBufferDepth.h"
#include "GLTestContext.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzHBZOcclusion.h>
#include <qzRendering/qzOcclusionQueryObject.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzHardwareRendererInterface.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzRendererInterface.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzStatisticsCollector.h>

#include <qzSystem/qzStampGenerator.h>
#include <qzSystem/qzSystemInit.h>

#include <GL/glew.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

// Compares the cost and the visible count of three visibility tests over one shared set of boxes.
// Setup creates the GL renderer, a camera looking down -z, an occluder depth buffer and the boxes,
// stored both as test data for the GPU methods and as scene items for the culler. Each benchmark
// fetches it through setup() and skips itself unless mReady is set. The depth-buffer test reads
// its answer an iteration late, the queries read theirs in the same iteration, and the culler
// works without the occluder.
constexpr int kBoxes = 10000;
constexpr int kWidth = 512, kHeight = 256;

class BenchItem : public qz::qzGeometry {};

/// The renderer, the camera, the depth of an occluder at distance 50 as the
/// G-buffer leaves it, and the boxes between 5 and 95 in front of the camera.
struct Setup {
  // Becomes true only at the end of the constructor, so an early return for a missing context or
  // depth buffer leaves it false.
  bool mReady = false;
  // Declared ahead of mRenderer, which is given its address, so it is destroyed after the
  // renderer.
  qz::qzStatisticsCollector mStatistics;
  std::unique_ptr<qz::qzGLRenderer> mRenderer;
  qz::qzCamera mCamera;
  qz::qzOpenGLPassRenderingContext mContext;
  qz::qzPointer<qz::FrameBufferObject> mDepth;
  // mData keeps the addresses of these elements, so the vector must not be resized once the boxes
  // are registered.
  std::vector<qz::qzHBZ_AABB> mBoxes;
  qz::qzTestData mData;
  qz::qzPointer<qz::qzNode> mScene;

  // Reads the shader catalogue, as in the tests, until the text-format
  // library brings the system's own material driver.
  qztest::XmlMaterialDriver mDriver;

  Setup() {
    std::string error;
    // The context has to be current before the renderer is made and initialised, as that work
    // issues GL calls.
    if (!qztest::GLTestContext::makeCurrent(&error)) return;
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&mDriver, true);
    qz::initializeQzRendering();
    mRenderer = std::make_unique<qz::qzGLRenderer>(&mStatistics);
    qz::qzRendererInterface::SetHardwareRenderer(mRenderer.get());
    mRenderer->getShaderManager()->parseXML("./resources/xml/qzDMShaders.xml");
    mRenderer->initializeHardwareRenderer();
    mCamera.SetFrame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    mCamera.SetFrustum(60.0f, 2.0f, 1.0f, 100.0f);
    mCamera.updateMatrices();
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.setCamera(&mCamera);
    mContext.setViewport(Wm4::Vector2<int>(kWidth, kHeight), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(kWidth, kHeight));
    mDepth = qztest::makeGBufferDepth(kWidth, kHeight);
    if (!mDepth) return;
    // Projects a point 50 units ahead, divides by w and maps -1..1 to the 0..1 range of the depth
    // buffer. With near 1 and far 100 in the usual GL projection this gives about 0.98, then about
    // 0.99 in the buffer.
    const Wm4::Vector4<float> clip = Wm4::Vector4<float>(0.0f, 0.0f, -50.0f, 1.0f) * mCamera.getViewProjection();
    qztest::clearDepthOf(*mDepth, clip[2] / clip[3] * 0.5f + 0.5f);

    std::mt19937 random(7);
    // The occluder depth of 50 is the midpoint of 5 to 95, which puts about half of the boxes
    // behind it.
    std::uniform_real_distribution<float> depthOf(5.0f, 95.0f), across(-0.9f, 0.9f);
    // Sized in full before any address is taken in the loop below.
    mBoxes.resize(kBoxes);
    mScene = new qz::qzNode();
    for (qz::qzHBZ_AABB& box : mBoxes) {
      const float z = depthOf(random);
      // At distance z the view reaches about 1.15 z sideways and 0.57 z up (tangent of 30 degrees,
      // aspect 2). Scaled by at most 0.9, each centre stays inside the frustum: at z = 10, x lies
      // within 10.35 and y within 5.13.
      box.mCentre = Wm4::Vector3<float>(across(random) * z * 1.15f, across(random) * z * 0.57f, -z);
      box.mExtent = Wm4::Vector3<float>(0.3f, 0.3f, 0.3f);
      mData.editStaticBoxes(true).push_back(&box);
      auto* item = new BenchItem();
      // The item has no vertices; its world bound is written directly, so the culler tests the
      // same box as the GPU methods.
      item->editWorldBound().setCenter(box.mCentre);
      item->editWorldBound().setBoxExtent(box.mExtent);
      mScene->attachChild(item);
    }
    mReady = true;
  }
};

// Built on the first call and then shared, so all three benchmarks see the same boxes and camera.
Setup& setup() {
  static Setup instance;
  return instance;
}

void BM_HBZOcclusion(benchmark::State& state) {
  Setup& s = setup();
  if (!s.mReady) return state.SkipWithError("no GL context (run under xvfb-run -a)");
  qz::qzHBZOcclusion tester;
  qz::qzHBZTestData data(s.mData, tester.getResultsWidth());
  tester.registerHBZTestData(&data);
  int visible = 0;
  for (auto _ : state) {
    const std::uint8_t* bytes = nullptr;
    int count = 0, stride = 0;
    // Asked for before the new test starts, so it yields the previous iteration's result. While
    // there is none, bytes stays null and visible keeps its value.
    tester.getResult(bytes, count, stride, nullptr, nullptr);
    if (bytes) {
      visible = 0;
      // Results lie stride bytes apart; a nonzero byte means visible.
      for (int i = 0; i < kBoxes; ++i) visible += bytes[i * stride] != 0;
    }
    tester.beginTests(&s.mContext);
    tester.testVisibility(255, 0, data, s.mDepth->getBoundDepthTexture(), &s.mContext);
    tester.endTest(&s.mContext);
    // Waits for the GPU, so that the test's cost falls inside the iteration that issued it.
    glFinish();
  }
  state.counters["visible"] = visible;
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_HBZOcclusion)->Unit(benchmark::kMillisecond);

void BM_OcclusionQueries(benchmark::State& state) {
  Setup& s = setup();
  if (!s.mReady) return state.SkipWithError("no GL context (run under xvfb-run -a)");
  qz::qzOcclusionQueryObject queries(1);
  qz::qzOcclusionQueriesTestData data(s.mData);
  std::vector<std::uint32_t> all(kBoxes);
  // The range selects boxes by index; listing 0 to 9999 puts every box to the test.
  for (std::uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const qz::qzOcclusionQueryObject::tBoxRange range(all.begin(), all.end());
  qz::StampGenerator stamps;
  int visible = 0;
  for (auto _ : state) {
    queries.beginTests(&s.mContext);
    queries.testVisibility(&s.mContext, data, range, 0);
    queries.endTest(&s.mContext, stamps.generateStamp());
    visible = 0;
    // One passed sample is enough to count a box as visible. Fetching the results here puts the
    // wait for the queries inside the timing.
    for (const qz::OcclusionQueryResult& result : queries.getResult(nullptr, nullptr)) visible += result.mSamples > 0;
  }
  state.counters["visible"] = visible;
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_OcclusionQueries)->Unit(benchmark::kMillisecond);

void BM_FrustumOnly(benchmark::State& state) {
  Setup& s = setup();
  // Culling itself needs no GL, but the boxes and the camera are set up only after the context and
  // the depth buffer succeed.
  if (!s.mReady) return state.SkipWithError("no GL context (run under xvfb-run -a)");
  qz::qzCuller culler;
  for (auto _ : state) {
    culler.SetCamera(&s.mCamera);
    culler.ComputeVisibleSet(s.mScene.get(), nullptr, false);
    benchmark::DoNotOptimize(culler.GetVisibleSet().data());
  }
  // Boxes behind the occluder are included, so this count is expected to be well above that of the
  // other two tests.
  state.counters["visible"] = double(culler.GetVisibleSet().size());
  state.SetItemsProcessed(state.iterations() * kBoxes);
}
BENCHMARK(BM_FrustumOnly)->Unit(benchmark::kMillisecond);

} // namespace
