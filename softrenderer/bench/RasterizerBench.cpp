// Frame 0 of the triangle rasteriser (the clear of the depth and identifier
// buffers, then the transform and tile stages of one renderScene) at
// 1920 x 1080 on 1, 8 and 15 threads, with tiles of 128 and 64 pixels,
// beside Mesa's llvmpipe drawing the same triangles through OSMesa (fixed
// function, glClear, depth test, back faces culled as ours are, one draw
// call per part, thread count Mesa's default) and Embree casting one primary
// ray per pixel. Both rasterisers do the same work inside the timing: clear,
// cull, depth-test every triangle. The frames' CPU column counts every
// thread of the process.
//
// Scenes: "Sphere", one bumpy sphere of 2 M triangles; "Parts", 20,000
// parts of 200 triangles on a grid (4 M); "Casing", the same parts inside a
// closed box that hides them (the occlusion culling's best case);
// "Sphere1.3M", a bumpy sphere of 1.3 M triangles.

#include "BenchSceneSupport.h"

#include <qzSoftwareRenderer/srDrawBuffer.h>
#include <qzSoftwareRenderer/srRasterizer.h>
#include <qzSoftwareRenderer/srStandardSceneHierarchyUpdater.h>

#include <qzSystem/qzSystemInit.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace {

using srbench::initializeOnce;
using srbench::sphere;
using srbench::tVec;
constexpr std::uint32_t kWidth = 1920, kHeight = 1080;

/// One frame's scene, flattened once, with its camera and draw buffer.
struct tScene {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  qz::qzPointer<qz::qzCamera> camera = new qz::qzCamera();
  sr::srStandardSceneHierarchyUpdater updater;
  sr::srSceneHierarchy flat;
  sr::srDrawBuffer buffer;

  explicit tScene(const std::string& name) {
    initializeOnce();
    updater.setCurrentScene(root.get());
    if (name == "Sphere" || name == "Sphere1.3M") {
      root->attachChild(name == "Sphere" ? sphere(1000, 1000, true) : sphere(650, 1000, true));
      look(tVec(0, 0, 3));
    } else {
      // 20,000 parts of 200 triangles sharing one mesh, on a 200 x 100 grid.
      qz::qzPointer<qz::qzGeometry> part = sphere(10, 10, false);
      for (int i = 0; i < 20000; ++i) {
        auto* g = new qz::qzGeometry(part->getVertexBuffer().get(), part->getIndexBuffer().get());
        g->editLocalTransform(true).SetTranslate(tVec(float(i % 200) - 99.5f, float(i / 200) - 49.5f, 0.0f));
        g->editLocalTransform(true).SetUniformScale(0.45f);
        root->attachChild(g);
      }
      if (name == "Casing") {
        // A closed shell of radius 150 around the grid.
        qz::qzGeometry* casing = sphere(8, 16, false);
        casing->editLocalTransform(true).SetUniformScale(150.0f);
        root->attachChild(casing);
        look(tVec(0, 0, 230));
      } else {
        look(tVec(0, 0, 150));
      }
    }
    root->UpdateGS(true);
    updater.updateSceneHierarchy(flat, nullptr, nullptr);
    buffer.setTilePixelSize(128);
    buffer.setScreenSize(kWidth, kHeight);
  }
  ~tScene() { updater.setCurrentScene(nullptr); }

  void setTileSize(std::uint32_t size) {
    if (buffer.getTilePixelSize() != size) buffer.setTilePixelSize(size);
  }

  void look(const tVec& eye) {
    camera->SetFrame(eye, tVec(0, 0, -1), tVec(0, 1, 0), tVec(1, 0, 0));
    camera->SetFrustum(45.0f, float(kWidth) / float(kHeight), 0.5f, 1000.0f);
    camera->updateMatrices();
  }
};

tScene& scene(const std::string& name) {
  static std::map<std::string, std::unique_ptr<tScene>> scenes;
  auto& s = scenes[name];
  if (!s) s = std::make_unique<tScene>(name);
  return *s;
}

const char* const kScenes[] = {"Sphere", "Parts", "Casing", "Sphere1.3M"};

std::array<float, 16> rowMajor(const Wm4::Matrix4<float>& m) {
  std::array<float, 16> out;
  for (int i = 0; i < 16; ++i) out[std::size_t(i)] = m(i / 4, i % 4);
  return out;
}

void Frame0(benchmark::State& state) {
  tScene& s = scene(kScenes[state.range(0)]);
  s.setTileSize(std::uint32_t(state.range(2)));
  sr::srRasterizer rasterizer;
  rasterizer.setNoThreads(std::uint32_t(state.range(1)));
  rasterizer.setCamera(s.camera.get());
  rasterizer.setDrawBuffer(&s.buffer);
  rasterizer.setSceneHierarchy(&s.flat);
  for (auto _ : state) {
    s.buffer.clearBuffers(sr::srScreenBuffer::DEPTH | sr::srScreenBuffer::IDENTIFIER);
    s.buffer.clearTileHierarchies();
    rasterizer.renderScene();
  }
  state.SetLabel(std::string(kScenes[state.range(0)]) + ", " + std::to_string(s.buffer.getNoTilesX() * s.buffer.getNoTilesY()) +
                 " tiles");
}
BENCHMARK(Frame0)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 8, 15}, {128, 64}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

/// One frame through the current OSMesa context: the scene's world-to-clip
/// matrix and each part's placement as fixed-function matrices, vertex
/// arrays from the buffers.
void drawLlvmpipe(tScene& s) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  // Row-major for row vectors is column-major for column vectors.
  glLoadMatrixf(rowMajor(s.camera->getViewProjection()).data());
  glMatrixMode(GL_MODELVIEW);
  for (const auto& instance : s.flat.editInstances()) {
    const auto& model = s.flat.getSrcModel(instance.srcModel);
    Wm4::Matrix4<float> h;
    instance.worldTransformation->GetHomogeneous(h);
    glLoadMatrixf(rowMajor(h).data());
    glVertexPointer(3, GL_FLOAT, model.vertexBuffer->GetVertexSizeByte(),
                    model.vertexBuffer->getDataByte() + model.vertexBuffer->GetAttributes().GetPositionOffsetByte());
    glDrawElements(GL_TRIANGLES, model.indexBuffer->GetIndexQuantity(), GL_UNSIGNED_INT, model.indexBuffer->getData());
  }
  glFinish();
}

std::vector<float> depthImage() {
  std::vector<float> depth(std::size_t(kWidth) * kHeight);
  glReadPixels(0, 0, kWidth, kHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
  return depth;
}

/// The same triangles through Mesa's llvmpipe, depth test on and back faces
/// culled (counter-clockwise fronts, as ours). The scenes are closed
/// surfaces, so culling must leave the depth image as it is without it, but
/// for a few pixels of the spheres' seams: checked once before the timing,
/// or culling the wrong faces would pass for speed.
void Frame0Llvmpipe(benchmark::State& state) {
  tScene& s = scene(kScenes[state.range(0)]);
  OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
  std::vector<std::uint8_t> pixels(std::size_t(kWidth) * kHeight * 4);
  if (!context || !OSMesaMakeCurrent(context, pixels.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
    state.SkipWithError("no OSMesa context");
    return;
  }
  glViewport(0, 0, kWidth, kHeight);
  glEnable(GL_DEPTH_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  drawLlvmpipe(s);
  const std::vector<float> unculled = depthImage();
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  drawLlvmpipe(s);
  const std::vector<float> culled = depthImage();
  std::size_t changed = 0;
  for (std::size_t i = 0; i < culled.size(); ++i) changed += culled[i] != unculled[i];
  if (changed > culled.size() / 1000) state.SkipWithError("culling changed the image: wrong faces culled");
  for (auto _ : state) drawLlvmpipe(s);
  OSMesaDestroyContext(context);
  state.SetLabel(kScenes[state.range(0)]);
}
BENCHMARK(Frame0Llvmpipe)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

/// One primary ray per pixel (rtcIntersect1), rows split over the threads;
/// parts are Embree instances of one mesh.
void Frame0EmbreeRays(benchmark::State& state) {
  tScene& s = scene(kScenes[state.range(0)]);
  const auto threads = std::uint32_t(state.range(1));
  RTCDevice device = rtcNewDevice(("threads=" + std::to_string(threads)).c_str());
  RTCScene top = rtcNewScene(device);
  std::map<const void*, RTCScene> meshes;
  for (const auto& instance : s.flat.editInstances()) {
    const auto& model = s.flat.getSrcModel(instance.srcModel);
    RTCScene& mesh = meshes[model.vertexBuffer];
    if (!mesh) {
      mesh = rtcNewScene(device);
      RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
      const int n = model.vertexBuffer->GetVertexQuantity();
      auto* v = static_cast<float*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 12, std::size_t(n)));
      for (int k = 0; k < n; ++k)
        for (int a = 0; a < 3; ++a) v[3 * k + a] = model.vertexBuffer->Position3(k)[a];
      const int t = model.indexBuffer->GetIndexQuantity() / 3;
      auto* idx = static_cast<int*>(
          rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 12, std::size_t(t)));
      std::copy(model.indexBuffer->getData(), model.indexBuffer->getData() + 3 * t, idx);
      rtcCommitGeometry(g);
      rtcAttachGeometry(mesh, g);
      rtcReleaseGeometry(g);
      rtcCommitScene(mesh);
    }
    RTCGeometry placed = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_INSTANCE);
    rtcSetGeometryInstancedScene(placed, mesh);
    Wm4::Matrix4<float> h;
    instance.worldTransformation->GetHomogeneous(h);
    // Column-major 4 x 3 of the column-vector form: the rows of h.
    float m[12];
    for (int c = 0; c < 4; ++c)
      for (int r = 0; r < 3; ++r) m[3 * c + r] = h(c, r);
    rtcSetGeometryTransform(placed, 0, RTC_FORMAT_FLOAT3X4_COLUMN_MAJOR, m);
    rtcCommitGeometry(placed);
    rtcAttachGeometry(top, placed);
    rtcReleaseGeometry(placed);
  }
  rtcCommitScene(top);
  const qz::qzCamera& camera = *s.camera;
  auto castRows = [&](std::uint32_t first, std::uint32_t step, std::uint64_t* hits) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    for (std::uint32_t y = first; y < kHeight; y += step)
      for (std::uint32_t x = 0; x < kWidth; ++x) {
        const float fx = (float(x) - 0.5f) / float(kWidth), fy = (float(y) - 0.5f) / float(kHeight);
        const float r = (1 - fx) * camera.GetRMin() + fx * camera.GetRMax();
        const float u = (1 - fy) * camera.GetUMin() + fy * camera.GetUMax();
        const tVec d = camera.GetDVector() * camera.GetDMin() + camera.GetRVector() * r + camera.GetUVector() * u;
        RTCRayHit hit{};
        hit.ray.org_x = camera.GetLocation()[0];
        hit.ray.org_y = camera.GetLocation()[1];
        hit.ray.org_z = camera.GetLocation()[2];
        hit.ray.dir_x = d[0];
        hit.ray.dir_y = d[1];
        hit.ray.dir_z = d[2];
        hit.ray.tfar = INFINITY;
        hit.ray.mask = 0xFFFFFFFFu;
        hit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(top, &context, &hit);
        *hits += hit.hit.geomID != RTC_INVALID_GEOMETRY_ID;
      }
  };
  std::uint64_t hits = 0;
  for (auto _ : state) {
    std::vector<std::thread> workers;
    std::vector<std::uint64_t> counts(threads, 0);
    for (std::uint32_t t = 1; t < threads; ++t) workers.emplace_back(castRows, t, threads, &counts[t]);
    castRows(0, threads, &counts[0]);
    for (auto& w : workers) w.join();
    for (auto c : counts) hits += c;
  }
  benchmark::DoNotOptimize(hits);
  for (auto& [key, mesh] : meshes) rtcReleaseScene(mesh);
  rtcReleaseScene(top);
  rtcReleaseDevice(device);
  state.SetLabel(kScenes[state.range(0)]);
}
BENCHMARK(Frame0EmbreeRays)
    ->ArgsProduct({{0, 1, 2, 3}, {1, 8, 15}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
