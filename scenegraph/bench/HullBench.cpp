// The hull chain on a depth cube of 6 x 1024^2 samples: the generic hull
// with blocks of 4 (6 x 256^2 + 1 = 393,217 vertices, 786,424 triangles),
// its simplification to 1500 triangles beside meshoptimizer's
// meshopt_simplify on the same mesh (a general-purpose quadric simplifier
// without the conservative tests, shown for scale), and the re-fit of the
// result to the maps. The scene is a box open toward +Y inside a sphere,
// seen from off their centre, so that the hull has flat walls, sharp edges
// and a curved cap.

#include "HullTestSupport.h"

#include <qzSceneGraph/qzConvexHull.h>
#include <qzSceneGraph/qzGenericHull.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cmath>
#include <iostream>
#include <list>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace {

using qztest::tVecD;
using qztest::tVecF;

const tVecF kCentre(0.3f, -0.2f, 0.1f);

// The depth cube of the scene at a resolution, made once.
const std::vector<qz::tDepthView>& depthCube(std::size_t resolution = 1024) {
  static std::map<std::size_t, std::vector<qz::tDepthView>> cubes;
  auto it = cubes.find(resolution);
  if (it == cubes.end()) {
    const qztest::tScene sphere = qztest::sphereScene(tVecD(0, 0, 0), 4.0);
    const qztest::tScene box = qztest::boxScene(tVecD(-1.5, -1.5, -1.5), tVecD(1.5, 1.5, 1.5));
    // Directions well up through the opening see the sphere.
    it = cubes.emplace(resolution, qztest::depthCube(kCentre, resolution, [&](const tVecD& o, const tVecD& d) {
                 return std::min(sphere(o, d), box(o, d) * (d[1] > 0.5 ? 1e9 : 1.0));
               })).first;
  }
  return it->second;
}

qz::tConeHull cone() {
  qz::tConeHull c;
  c.mRadius = 10.0f;
  return c;
}

qz::qzPointer<qz::qzTriMesh> hull(tVecF& lo, tVecF& hi, std::size_t resolution = 1024) {
  return qz::qzGenericHull::ComputeHullFromDepthCubeMap(depthCube(resolution), 4, cone(), 0.0f, lo, hi);
}

void BM_GenericHull_Compute(benchmark::State& state) {
  tVecF lo, hi;
  for (auto _ : state) benchmark::DoNotOptimize(hull(lo, hi).get());
  state.counters["vertices"] = double(hull(lo, hi)->getVertexBuffer()->GetVertexQuantity());
}
BENCHMARK(BM_GenericHull_Compute)->Unit(benchmark::kMillisecond)->Iterations(3);

// At resolutions 256, 512 and 1024: 24.6k, 98.3k and 393k vertices.
void BM_GenericHull_Simplify(benchmark::State& state) {
  tVecF lo, hi;
  int triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const qz::qzPointer<qz::qzTriMesh> mesh = hull(lo, hi, std::size_t(state.range(0)));
    std::streambuf* out = std::cout.rdbuf();
    std::ostringstream quiet;
    std::cout.rdbuf(quiet.rdbuf());
    state.ResumeTiming();
    qz::qzGenericHull::SimplifyHull(mesh.get(), kCentre);
    state.PauseTiming();
    std::cout.rdbuf(out);
    triangles = mesh->GetTriangleQuantity();
    state.ResumeTiming();
  }
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_GenericHull_Simplify)->Arg(256)->Arg(512)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Meshopt_Simplify(benchmark::State& state) {
  tVecF lo, hi;
  const qz::qzPointer<qz::qzTriMesh> mesh = hull(lo, hi);
  const qz::qzVertexBuffer& vb = *mesh->getVertexBuffer();
  const qz::qzIndexBuffer& ib = *mesh->getIndexBuffer();
  std::vector<float> positions;
  for (int v = 0; v < vb.GetVertexQuantity(); ++v)
    for (int k = 0; k < 3; ++k) positions.push_back(vb.Position3(v)[k]);
  const std::vector<unsigned> indices(ib.getData(), ib.getData() + ib.GetIndexQuantity());
  std::vector<unsigned> out(indices.size());
  std::size_t written = 0;
  for (auto _ : state) {
    written = meshopt_simplify(out.data(), indices.data(), indices.size(), positions.data(), positions.size() / 3,
                               3 * sizeof(float), 1500 * 3, 1.0f, 0, nullptr);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["triangles"] = double(written / 3);
}
BENCHMARK(BM_Meshopt_Simplify)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GenericHull_Refit(benchmark::State& state) {
  tVecF lo, hi;
  const qz::qzPointer<qz::qzTriMesh> simplified = hull(lo, hi);
  std::streambuf* out = std::cout.rdbuf();
  std::ostringstream quiet;
  std::cout.rdbuf(quiet.rdbuf());
  qz::qzGenericHull::SimplifyHull(simplified.get(), kCentre);
  std::cout.rdbuf(out);
  for (auto _ : state)
    qz::qzGenericHull::ProjectMeshOntoDepthMap(depthCube(), cone(), simplified.get(), lo, hi, 0.0f);
}
BENCHMARK(BM_GenericHull_Refit)->Unit(benchmark::kMillisecond)->Iterations(3);

// The point hull on clouds inside a ball (a hull of a few hundred
// vertices) and on a sphere (every point on the hull); the sphere sizes
// sweep by fours, so that the times show the growth. The time per n log2 n
// of the n points (seconds, so "100n" is 100 ns) stays level where the
// growth is n log n and rises with n where it is faster.
void BM_ConvexHull_Points(benchmark::State& state) {
  const bool surface = state.range(1) != 0;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::list<tVecD> cloud;
  while (cloud.size() < std::size_t(state.range(0))) {
    tVecD p(uniform(random), uniform(random), uniform(random));
    if (p.SquaredLength() > 1.0) continue;
    if (surface) p.Normalize();
    cloud.push_back(p);
  }
  std::size_t planes = 0;
  for (auto _ : state) {
    std::list<qz::qzConvexHull::tPlane> out;
    qz::qzConvexHull::ComputePointSetConvexHull(cloud, out, 1e-9);
    planes = out.size();
  }
  state.counters["planes"] = double(planes);
  const double n = double(state.range(0));
  state.counters["per_n_log2_n"] =
      benchmark::Counter(n * std::log2(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConvexHull_Points)
    ->Args({100000, 0})
    ->Args({1000000, 0})
    ->Args({2000, 1})
    ->Args({8000, 1})
    ->Args({32000, 1})
    ->Args({128000, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
