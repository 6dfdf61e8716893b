// The quadric edge collapse of a closed 1M-triangle sphere (a cube of
// 289 x 289 squares a face projected onto the unit sphere, 1,002,252
// triangles) to 10 %, beside OpenMesh's quadric decimater and meshoptimizer's
// simplifier on the same mesh, one thread each, the mesh rebuilt outside the
// timing; then the midpoint collapse towards 20,000 triangles and the
// curvature of every vertex on that sphere. Each reports the triangles it
// kept (ours: closed and manifold, checked once). A sweep of double cones
// shows how the quadric collapse grows with the valency of its apices, and
// wide ones, kept whole, that its bookkeeping grows with the triangles. A
// sweep of smaller spheres, ours beside meshoptimizer's, shows how each
// side's time a triangle changes with the mesh's size.

#include "BenchSphere.h"
#include "MeshProcessingTestMeshes.h"
#include "QuietStdout.h"

#include <qzMeshLib/qzMeshProcessing.h>
#include <qzMeshLib/qzMeshProperties.h>
#include <qzMeshLib/qzQuadricErrorMetric.h>

#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#include "QzOpenMeshDecimater.h"
#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace meshtest;

namespace {

const tSoup& sphere() { return benchSphere(); }

/// Collapses a fresh copy of input to target triangles per iteration (the
/// copy made outside the timing); the closed result's triangle count.
void collapseTo(benchmark::State& state, const tSoup& input, unsigned target) {
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(input.positions, input.triangles);
    qzMeshProcessing::qzQuadricErrorMetric metric;
    state.ResumeTiming();
    qzMeshProcessing::GenericEdgeCollapse(*mesh, metric, target, FLT_MAX, nullptr, nullptr);
  }
  const tTriangles result = trianglesOf(*mesh);
  if (!isClosedManifold(result)) state.SkipWithError("not closed");
  state.counters["triangles"] = double(result.size());
}

void BM_GenericEdgeCollapse(benchmark::State& state) {
  collapseTo(state, sphere(), unsigned(sphere().triangles.size() / 10));
}

/// A double cone: two apices over a wavy ring of n vertices (2 n
/// triangles).
tSoup doubleCone(std::uint32_t n) {
  tSoup cone;
  cone.positions = {{0, 0, 1}, {0, 0, -1}};
  for (std::uint32_t i = 0; i < n; ++i) {
    const float angle = 6.2831853f * float(i) / float(n);
    cone.positions.emplace_back(std::cos(angle), std::sin(angle), 0.01f * std::sin(7.0f * angle));
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t a = 2 + i, b = 2 + (i + 1) % n;
    cone.triangles.push_back({0, a, b});
    cone.triangles.push_back({1, b, a});
  }
  return cone;
}

/// The double cone to 10 %. Every edge at an apex touches n triangles; the
/// sweep shows how the cost grows with that valency.
void BM_GenericEdgeCollapseFan(benchmark::State& state) {
  const tSoup cone = doubleCone(std::uint32_t(state.range(0)));
  collapseTo(state, cone, unsigned(cone.triangles.size() / 10));
}

/// The double cone, its triangles listed backwards, kept whole: the
/// bookkeeping, the pricing and the rebuild alone, which grow with the
/// triangles however many of them meet at a vertex.
void BM_GenericEdgeCollapseWideFan(benchmark::State& state) {
  tSoup cone = doubleCone(std::uint32_t(state.range(0)));
  std::reverse(cone.triangles.begin(), cone.triangles.end());
  collapseTo(state, cone, unsigned(cone.triangles.size()));
}

using OpenMeshSphere = OpenMesh::TriMesh_ArrayKernelT<>;

void BM_OpenMeshDecimater(benchmark::State& state) {
  const tSoup& input = sphere();
  std::size_t faces = 0;
  for (auto _ : state) {
    state.PauseTiming();
    OpenMeshSphere copy;
    std::vector<OpenMeshSphere::VertexHandle> handles;
    for (const tVector3f& p : input.positions) handles.push_back(copy.add_vertex(OpenMeshSphere::Point(p[0], p[1], p[2])));
    for (const auto& t : input.triangles) copy.add_face(handles[t[0]], handles[t[1]], handles[t[2]]);
    state.ResumeTiming();
    faces = qztest::decimateWithOpenMesh(copy, copy.n_faces() / 10);
  }
  state.counters["triangles"] = double(faces);
}

/// meshoptimizer's simplifier on input to a tenth of its triangles, each
/// iteration from the same source indices.
void simplifyWithMeshopt(benchmark::State& state, const tSoup& input) {
  std::vector<unsigned int> source;
  for (const auto& t : input.triangles) source.insert(source.end(), t.begin(), t.end());
  std::vector<unsigned int> destination(source.size());
  std::size_t count = 0;
  for (auto _ : state) {
    count = meshopt_simplify(destination.data(), source.data(), source.size(), static_cast<const float*>(input.positions[0]),
                             input.positions.size(), sizeof(tVector3f), source.size() / 10, FLT_MAX, 0, nullptr);
    benchmark::DoNotOptimize(destination.data());
  }
  state.counters["triangles"] = double(count / 3);
}

void BM_MeshoptSimplify(benchmark::State& state) { simplifyWithMeshopt(state, sphere()); }

/// A sphere of n x n squares a cube face (12 n^2 triangles), made once per
/// size.
const tSoup& sphereOf(int n) {
  static std::map<int, tSoup> made;
  auto at = made.find(n);
  if (at == made.end()) at = made.emplace(n, cubeSphere(n)).first;
  return at->second;
}

/// The collapse to 10 % on smaller spheres, and meshoptimizer's beside it:
/// ours takes about the same time a collapse at every size (the work of
/// one collapse fits the caches), the peer's time a triangle grows with the
/// mesh.
void BM_GenericEdgeCollapseSizes(benchmark::State& state) {
  const tSoup& input = sphereOf(int(state.range(0)));
  collapseTo(state, input, unsigned(input.triangles.size() / 10));
}

void BM_MeshoptSimplifySizes(benchmark::State& state) { simplifyWithMeshopt(state, sphereOf(int(state.range(0)))); }

void BM_HQEdgeCollapse(benchmark::State& state) {
  const tSoup& input = sphere();
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(input.positions, input.triangles);
    state.ResumeTiming();
    const QuietStdout quiet;
    qzMeshProcessing::HQEdgeCollapse(*mesh, nullptr);
  }
  state.counters["triangles"] = double(trianglesOf(*mesh).size());
}

void BM_Curvature(benchmark::State& state) {
  const tSoup& input = sphere();
  const auto mesh = makeMesh(input.positions, input.triangles);
  for (auto _ : state) {
    qzMeshProperties properties(mesh.get());
    benchmark::DoNotOptimize(properties.curvature().values.data());
  }
  state.counters["vertices"] = double(input.positions.size());
}

} // namespace

BENCHMARK(BM_GenericEdgeCollapse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GenericEdgeCollapseFan)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(500)->Arg(1000)->Arg(2000);
BENCHMARK(BM_GenericEdgeCollapseWideFan)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(100000)->Arg(400000);
BENCHMARK(BM_OpenMeshDecimater)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MeshoptSimplify)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_GenericEdgeCollapseSizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(40)->Arg(80)->Arg(150);
BENCHMARK(BM_MeshoptSimplifySizes)->Unit(benchmark::kMillisecond)->Iterations(1)->Arg(40)->Arg(80)->Arg(150);
BENCHMARK(BM_HQEdgeCollapse)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Curvature)->Unit(benchmark::kMillisecond)->Iterations(1);
