// The non-manifold edge collapse of the shared 1M-triangle sphere (read as
// a soup: no connectivity is assumed) to 10 %, its peer being
// BM_MeshoptSimplify of EdgeCollapseBench.cpp on the same mesh in the same
// program; then the progressive geometry on that sphere: building its whole
// collapse sequence, and a sweep of ratios from 1 to 0 and back to 1 in
// steps of 0.01 (201 moves). Each reports the triangles it kept or the
// records it built; the mesh is rebuilt outside the timing.

#include "BenchSphere.h"
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzBalancedQuadricErrorMetric.h>
#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzSimplificationGeometry.h>

#include <benchmark/benchmark.h>

#include <cfloat>

using namespace meshtest;

namespace {

qz::qzPointer<qz::qzSimplificationGeometry> progressiveSphere() {
  const tSoup& input = benchSphere();
  const auto mesh = makeMesh(input.positions, input.triangles);
  return new qz::qzSimplificationGeometry(mesh->getVertexBuffer().get(), mesh->getIndexBuffer().get());
}

void BM_NonManifoldEdgeCollapse(benchmark::State& state) {
  const tSoup& input = benchSphere();
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(input.positions, input.triangles);
    qzMeshProcessing::qzBalancedQuadricErrorMetric<double> metric;
    state.ResumeTiming();
    qzMeshProcessing::NonManifoldEdgeCollapse(*mesh, metric, 0.0f, unsigned(input.triangles.size() / 10), FLT_MAX,
                                              nullptr, nullptr);
  }
  state.counters["triangles"] = double(trianglesOf(*mesh).size());
}

void BM_SimplificationSequenceBuild(benchmark::State& state) {
  qz::qzPointer<qz::qzSimplificationGeometry> geometry;
  for (auto _ : state) {
    state.PauseTiming();
    geometry = progressiveSphere();
    state.ResumeTiming();
    geometry->initializeSimplification(0.0f, nullptr);
  }
  state.counters["records"] = double(geometry->getCollapses().size());
}

void BM_SimplificationRatioSweep(benchmark::State& state) {
  const auto geometry = progressiveSphere();
  geometry->initializeSimplification(0.0f, nullptr);
  for (auto _ : state) {
    for (int step = 100; step >= 0; --step) geometry->setSimplificationRatio(float(step) * 0.01f);
    for (int step = 1; step <= 100; ++step) geometry->setSimplificationRatio(float(step) * 0.01f);
  }
  state.counters["moves"] = 201;
}

} // namespace

BENCHMARK(BM_NonManifoldEdgeCollapse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SimplificationSequenceBuild)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SimplificationRatioSweep)->Unit(benchmark::kMillisecond)->Iterations(1);
