// The low-definition fill's per-frame selection over a million placed
// copies on the main thread, at a view where every copy is inside the
// view's sides and most are below a pixel (each reaches the screen-box
// test), and at one where the sides leave most out.
#include <LiveGenGraphics/ofLowDefDrawRanges.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr int kSide = 1000; // copies a row: a million in all

/// A 1000 x 1000 grid of squares of side 0.3 a unit apart in the plane
/// z = 0, one placed copy (two triangles) each.
qz::qzPointer<qz::qzGeometry> grid() {
  qz::qzAttributes layout;
  layout.SetPositionChannels(3);
  layout.SetFogChannels(1);
  const int copies = kSide * kSide;
  auto* vertices = new qz::qzVertexBuffer(layout, 4 * copies);
  auto* indices = new qz::qzIndexBuffer(6 * copies, qz::qzIndexBuffer::IBT_32);
  const float corners[4][2] = {{0.f, 0.f}, {0.3f, 0.f}, {0.3f, 0.3f}, {0.f, 0.3f}};
  const int order[6] = {0, 1, 2, 0, 2, 3};
  for (int c = 0; c < copies; ++c) {
    const float x = float(c % kSide), y = float(c / kSide), id = float(c + 1);
    for (int k = 0; k < 4; ++k) {
      const int v = 4 * c + k;
      vertices->Position3(v) = {x + corners[k][0], y + corners[k][1], 0.f};
      std::memcpy(vertices->getDataByte() + v * vertices->GetVertexSizeByte() + layout.GetFogOffsetByte(), &id, 4);
    }
    for (int k = 0; k < 6; ++k) indices->getData()[6 * c + k] = 4 * c + order[k];
  }
  return new qz::qzGeometry(vertices, indices);
}

void select(benchmark::State& state) {
  static const qz::qzPointer<qz::qzGeometry> model = grid();
  of::ofLowDefDrawRanges ranges;
  ranges.build(*model);
  // Above the grid's middle looking down: from 1500 units the whole grid is
  // in view (0.3 units are about a quarter of a pixel on 1920 x 1080); from 100 units
  // a small part of it is.
  const float height = float(state.range(0));
  qz::qzCamera camera;
  camera.SetFrame({500.f, 500.f, height}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
  camera.SetFrustum(45.f, 1920.f / 1080.f, 1.f, 10000.f);
  camera.updateMatrices();
  const Wm4::Matrix4<float> viewProjection = camera.getView() * camera.getProjection();
  // Two views in turn: the same view twice keeps its selection.
  camera.SetFrame({500.f, 500.f, height * 1.0001f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
  camera.updateMatrices();
  const Wm4::Matrix4<float> views[2] = {viewProjection, camera.getView() * camera.getProjection()};
  int turn = 0;
  for (auto _ : state) {
    ranges.select(views[turn ^= 1], 1920, 1080);
    benchmark::DoNotOptimize(ranges.counts().data());
  }
  state.counters["selected"] = double(ranges.selectedIndexCount() / 6);
  state.counters["ranges"] = double(ranges.counts().size());
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kSide * kSide);
}

} // namespace

BENCHMARK(select)->ArgName("height")->Arg(1500)->Arg(100)->Unit(benchmark::kMillisecond);
