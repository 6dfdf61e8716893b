// The point-set surfaces beside CGAL's jet smoothing, on one thread and one
// scan-like cloud (1 M noisy samples of a unit sphere, moved along the
// radius by up to 0.5 %, radial normals):
// - 200 k projections onto the APSS and the RIMLS surface with 1 and 3
//   iterations, from cloud points moved 0.2 % outwards (within reach of
//   their support);
// - CGAL's jet_smooth_point_set with 16 neighbours over the same cloud
//   (a fresh copy each iteration, made outside the timing).
// The meshers run on a 100 k-point sphere: the grid mesher at depth 7 and
// the hierarchical polygonizer at maximum level 7; their counters give the
// time per output vertex.
#include "QuietStdout.h"
#include "SurfaceTestSupport.h"

#include <qzMeshLib/qzAPSSSurface.h>
#include <qzMeshLib/qzHierarchicalPolygonizer.h>
#include <qzMeshLib/qzRIMLSSurface.h>
#include <qzMeshLib/qzRegularGridSurfaceMesher.h>

#include <qzSceneGraph/qzGeometry.h>

#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/jet_smooth_point_set.h>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using tVector = Wm4::Vector3<float>;
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;

const meshtest::Cloud& scanCloud() {
  static const meshtest::Cloud cloud = [] {
    std::mt19937 random(228);
    return meshtest::noisySphereCloud(1000000, random, 0.005f);
  }();
  return cloud;
}

const qzPointSetQuery& scanQuery() {
  static const std::unique_ptr<qzPointSetQuery> query = meshtest::orientedQuery(scanCloud(), meshtest::radial);
  return *query;
}

/// 200 k starting points: every fifth point of the query moved out by 0.2 %.
const std::vector<tVector>& projectionStarts() {
  static const std::vector<tVector> starts = [] {
    const qz::qzVertexBuffer& points = *scanQuery().getVertices();
    std::vector<tVector> result;
    for (int i = 0; i < points.GetVertexQuantity(); i += 5) result.push_back(points.Position3(i) * 1.002f);
    return result;
  }();
  return starts;
}

template <class Surface> void BM_Project(benchmark::State& state) {
  const Surface surface(&scanQuery());
  const std::vector<tVector>& starts = projectionStarts();
  const unsigned iterations = unsigned(state.range(0));
  double error = 0.0;
  int unsupported = 0;
  for (auto _ : state) {
    error = 0.0;
    unsupported = 0;
    for (const tVector& x : starts) {
      const tVector y = surface.projectOntoSurface(x, nullptr, iterations);
      benchmark::DoNotOptimize(y);
      const float radius = y.Length();
      // Too few supporting points: the origin (APSS) or thrown out (RIMLS).
      if (!(radius > 0.5f && radius < 2.0f))
        ++unsupported;
      else
        error = std::max(error, double(std::fabs(radius - 1.0f)));
    }
  }
  state.counters["projections"] = double(starts.size());
  state.counters["unsupported"] = unsupported;
  state.counters["max_radius_error"] = error;
}
BENCHMARK_TEMPLATE(BM_Project, qzAPSSSurface)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Project, qzRIMLSSurface)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CgalJetSmooth(benchmark::State& state) {
  // The same cloud as the query holds (normalised and sorted).
  const qz::qzVertexBuffer& source = *scanQuery().getVertices();
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<Kernel::Point_3> points;
    points.reserve(std::size_t(source.GetVertexQuantity()));
    for (int i = 0; i < source.GetVertexQuantity(); ++i) {
      const tVector p = source.Position3(i);
      points.emplace_back(p[0], p[1], p[2]);
    }
    state.ResumeTiming();
    CGAL::jet_smooth_point_set<CGAL::Sequential_tag>(points, 16);
    benchmark::DoNotOptimize(points.data());
  }
  state.counters["points"] = double(source.GetVertexQuantity());
}
BENCHMARK(BM_CgalJetSmooth)->Unit(benchmark::kMillisecond)->Iterations(1);

const qzPointSetQuery& meshingQuery() {
  static const std::unique_ptr<qzPointSetQuery> query =
      meshtest::orientedQuery(meshtest::sphereCloud(100000, {0, 0, 0}, 1.0f), meshtest::radial);
  return *query;
}

template <class Mesher> void BM_Mesh(benchmark::State& state) {
  const qzAPSSSurface surface(&meshingQuery());
  Mesher mesher(&surface);
  if constexpr (std::is_same_v<Mesher, qzRegularGridSurfaceMesher>)
    mesher.setDepth(7);
  else
    mesher.setMaxLevel(7);
  int vertices = 0;
  for (auto _ : state) {
    QuietStdout quiet;
    qz::qzPointer<qz::qzGeometry> geometry(mesher.computeMesh());
    vertices = geometry->getVertexBuffer()->GetVertexQuantity();
  }
  state.counters["vertices"] = vertices;
  state.counters["time_per_vertex"] =
      benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_TEMPLATE(BM_Mesh, qzRegularGridSurfaceMesher)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_TEMPLATE(BM_Mesh, qzHierarchicalPolygonizer)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
