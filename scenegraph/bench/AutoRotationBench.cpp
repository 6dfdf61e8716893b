// The auto-rotation frame of a part: a box turned by a known rotation,
// each face a 40 x 40 grid (19,200 triangles, 10,086 vertices). Measured:
// building the shared samples; pushing the triangles; the frame search
// (1,004,896 first-axis candidates four at a time, then the 2000-step sweep);
// the same first-axis search as a plain scalar loop over the samples with
// the objective written as dᵀCd - sum c_i(d) dᵀT_i d; and CGAL's
// oriented_bounding_box on the same vertices, the best public routine for
// orienting a part.

#include <qzSceneGraph/qzAutoRotationSystem.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <Wm4/Matrix3.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/optimal_bounding_box.h>

#include <benchmark/benchmark.h>

#include <array>
#include <limits>
#include <vector>

namespace {

using qz::qzAutoRotationSystem;
using tVector = qzAutoRotationSystem::tVector;

constexpr int kCells = 40;

struct Part {
  Part() {
    tVector axis(0.3f, -0.8f, 0.5f);
    axis.Normalize();
    const Wm4::Matrix3<float> rotation(axis, 0.9f);
    const tVector half(1.0f, 2.0f, 0.5f);
    std::vector<int> corners;
    // Each face: the grid over the two other axes at +/- the half size.
    for (int normal = 0; normal < 3; ++normal)
      for (int side = -1; side <= 1; side += 2) {
        const int u = (normal + 1) % 3, v = (normal + 2) % 3;
        const int first = int(points.size());
        for (int i = 0; i <= kCells; ++i)
          for (int j = 0; j <= kCells; ++j) {
            tVector p;
            p[normal] = float(side) * half[normal];
            p[u] = half[u] * (2.0f * float(i) / kCells - 1.0f);
            p[v] = half[v] * (2.0f * float(j) / kCells - 1.0f);
            points.push_back(rotation * p);
          }
        for (int i = 0; i < kCells; ++i)
          for (int j = 0; j < kCells; ++j) {
            const int a = first + i * (kCells + 1) + j, b = a + 1, c = a + kCells + 1, d = c + 1;
            if (side > 0) corners.insert(corners.end(), {a, c, b, b, c, d});
            else corners.insert(corners.end(), {a, b, c, b, d, c});
          }
      }
    qz::qzAttributes layout;
    layout.SetPositionChannels(3);
    vertices = new qz::qzVertexBuffer(layout, int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) vertices->Position3(int(i)) = points[i];
    indices = new qz::qzIndexBuffer(int(corners.size()), qz::qzIndexBuffer::IBT_32);
    for (std::size_t i = 0; i < corners.size(); ++i) (*indices)[int(i)] = corners[i];
    system.pushTriangles(vertices.get(), indices.get(), nullptr);
  }

  std::vector<tVector> points;
  qz::qzPointer<qz::qzVertexBuffer> vertices;
  qz::qzPointer<qz::qzIndexBuffer> indices;
  qzAutoRotationSystem system;
};

const Part& part() {
  static const Part sPart;
  return sPart;
}

struct Samples {
  Samples() { qzAutoRotationSystem::Initialize(); }
};

void BM_BuildSamples(benchmark::State& state) {
  qzAutoRotationSystem::Terminate();
  for (auto _ : state) {
    qzAutoRotationSystem::Initialize();
    benchmark::DoNotOptimize(qzAutoRotationSystem::GetSampleDirections());
    state.PauseTiming();
    qzAutoRotationSystem::Terminate();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_BuildSamples)->Unit(benchmark::kMillisecond);

void BM_PushTriangles(benchmark::State& state) {
  const Part& mesh = part();
  for (auto _ : state) {
    qzAutoRotationSystem system;
    system.pushTriangles(mesh.vertices.get(), mesh.indices.get(), nullptr);
    benchmark::DoNotOptimize(system);
  }
  state.SetItemsProcessed(state.iterations() * (mesh.indices->GetIndexQuantity() / 3));
}
BENCHMARK(BM_PushTriangles)->Unit(benchmark::kMicrosecond);

void BM_ComputeBestFrame(benchmark::State& state) {
  static const Samples samples;
  const Part& mesh = part();
  tVector a, b, c;
  for (auto _ : state) {
    mesh.system.computeBestFrame(a, b, c);
    benchmark::DoNotOptimize(a);
  }
}
BENCHMARK(BM_ComputeBestFrame)->Unit(benchmark::kMillisecond);

// The first axis only, one direction at a time with the objective's
// definition: the loop one writes first.
void BM_ScalarFirstAxisLoop(benchmark::State& state) {
  static const Samples samples;
  const qzAutoRotationSystem& s = part().system;
  const auto* set = qzAutoRotationSystem::GetSampleDirections();
  const auto form = [](const float (&m)[6], float x, float y, float z) {
    return m[0] * x * x + 2 * m[1] * x * y + 2 * m[2] * x * z + m[3] * y * y + 2 * m[4] * y * z + m[5] * z * z;
  };
  for (auto _ : state) {
    float best = std::numeric_limits<float>::infinity();
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < set->mCount; ++i) {
      const float x = set->mX[i], y = set->mY[i], z = set->mZ[i];
      const float c[6] = {x * x - x * y - x * z, y * y - x * y - y * z, z * z - x * z - y * z, x * y, x * z, y * z};
      float f = form(s.mQuadraticMoments, x, y, z);
      for (int k = 0; k < 6; ++k) f -= c[k] * form(s.mQuarticMoments[k], x, y, z);
      if (f < best) {
        best = f;
        at = i;
      }
    }
    benchmark::DoNotOptimize(at);
  }
}
BENCHMARK(BM_ScalarFirstAxisLoop)->Unit(benchmark::kMillisecond);

void BM_CgalOrientedBoundingBox(benchmark::State& state) {
  using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
  std::vector<Kernel::Point_3> points;
  for (const tVector& p : part().points) points.emplace_back(p[0], p[1], p[2]);
  std::array<Kernel::Point_3, 8> box;
  for (auto _ : state) {
    CGAL::oriented_bounding_box(points, box, CGAL::parameters::use_convex_hull(true));
    benchmark::DoNotOptimize(box);
  }
}
BENCHMARK(BM_CgalOrientedBoundingBox)->Unit(benchmark::kMillisecond);

} // namespace
