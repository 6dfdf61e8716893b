// Welding an unwelded soup of the closed 1M-triangle sphere (a cube of
// 289 x 289 squares a face projected onto the unit sphere: 1,002,252
// triangles, three vertices of its own each, 3,006,756 vertices) with
// tolerance 0 relative to the box, as the assembly analysis welds every
// part, beside meshoptimizer's exact-duplicate remap on the same positions,
// one thread each; the mesh is rebuilt outside the timing. Then duplicate
// removal and component labelling on the welded sphere.

#include "BenchSphere.h"
#include "MeshProcessingTestMeshes.h"

#include <qzMeshLib/qzMeshProcessing.h>

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <cstdlib>

using namespace meshtest;

namespace {

const tSoup& sphere() { return benchSphere(); }

/// The sphere with three vertices of its own a triangle.
const tSoup& unwelded() {
  static const tSoup soup = [] {
    tSoup result;
    for (const auto& t : sphere().triangles) {
      const auto first = std::uint32_t(result.positions.size());
      for (const std::uint32_t v : t) result.positions.push_back(sphere().positions[v]);
      result.triangles.push_back({first, first + 1, first + 2});
    }
    return result;
  }();
  return soup;
}

void BM_WeldSimilarVertices(benchmark::State& state) {
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(unwelded().positions, unwelded().triangles);
    state.ResumeTiming();
    qzMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
  }
  state.counters["vertices"] = double(mesh->getVertexBuffer()->GetVertexQuantity());
  if (mesh->getVertexBuffer()->GetVertexQuantity() != int(sphere().positions.size()))
    state.SkipWithError("welded to another vertex count than the sphere's");
}

void BM_MeshoptGenerateVertexRemap(benchmark::State& state) {
  const auto& positions = unwelded().positions;
  std::vector<unsigned int> remap(positions.size());
  std::size_t unique = 0;
  for (auto _ : state) {
    unique = meshopt_generateVertexRemap(remap.data(), nullptr, positions.size(), reinterpret_cast<const float*>(positions.data()), positions.size(),
                                         sizeof(tVector3f));
    benchmark::DoNotOptimize(remap.data());
  }
  state.counters["vertices"] = double(unique);
}

// The remap with the vertex and index buffers rebuilt from it, as the
// welding rebuilds its own: the peer's share of the same work, less the
// duplicate triangles it does not look for.
void BM_MeshoptRemapAndRebuild(benchmark::State& state) {
  const auto& positions = unwelded().positions;
  std::vector<unsigned int> corners(positions.size());
  for (std::size_t i = 0; i < corners.size(); ++i) corners[i] = unsigned(i);
  std::vector<unsigned int> remap(positions.size()), indices(positions.size());
  std::vector<tVector3f> vertices(positions.size());
  std::size_t unique = 0;
  for (auto _ : state) {
    unique = meshopt_generateVertexRemap(remap.data(), nullptr, positions.size(), reinterpret_cast<const float*>(positions.data()), positions.size(),
                                         sizeof(tVector3f));
    meshopt_remapVertexBuffer(vertices.data(), positions.data(), positions.size(), sizeof(tVector3f), remap.data());
    meshopt_remapIndexBuffer(indices.data(), corners.data(), corners.size(), remap.data());
    benchmark::DoNotOptimize(vertices.data());
    benchmark::DoNotOptimize(indices.data());
  }
  state.counters["vertices"] = double(unique);
}

// A flat regular grid of 500 x 500 vertices in a box of height 1, taken
// three at a time as triangles, none welded: the cell keys form a lattice
// (strides of 1353 and 3923 cells), which a weak hash of the cell table
// gathers into long runs of slots. Ours alone; the time per vertex stays
// near the sphere's unless the table degrades.
void BM_WeldSimilarVerticesFlatGrid(benchmark::State& state) {
  std::vector<tVector3f> positions = {tVector3f(0, 0, 1)};
  for (int y = 0; y < 500; ++y)
    for (int x = 0; x < 500; ++x)
      positions.emplace_back((float(x) * 1353.0f + 0.5f) / 2097152.0f, (float(y) * 3923.0f + 0.5f) / 2097152.0f, 0.0f);
  tTriangles triangles;
  for (std::uint32_t v = 0; v + 2 < positions.size(); v += 3) triangles.push_back({v, v + 1, v + 2});
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(positions, triangles);
    state.ResumeTiming();
    qzMeshProcessing::WeldSimilarVertices(*mesh, 0.0f, true);
  }
  if (mesh->getVertexBuffer()->GetVertexQuantity() != int(positions.size()))
    state.SkipWithError("the grid's vertices were welded");
}

void BM_RemoveDuplicateTriangles(benchmark::State& state) {
  qz::qzPointer<qz::qzTriMesh> mesh;
  for (auto _ : state) {
    state.PauseTiming();
    mesh = makeMesh(sphere().positions, sphere().triangles);
    state.ResumeTiming();
    qzMeshProcessing::RemoveDuplicateTriangles(*mesh, true);
  }
  state.counters["triangles"] = double(mesh->GetTriangleQuantity());
}

void BM_ClusterizeConnectedComponents(benchmark::State& state) {
  const auto mesh = makeMesh(sphere().positions, sphere().triangles);
  std::vector<unsigned int> labels;
  unsigned int components = 0;
  for (auto _ : state) components = qzMeshProcessing::ClusterizeConnectedComponents(*mesh, labels);
  state.counters["components"] = double(components);
}

} // namespace

BENCHMARK(BM_WeldSimilarVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptGenerateVertexRemap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshoptRemapAndRebuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WeldSimilarVerticesFlatGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RemoveDuplicateTriangles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClusterizeConnectedComponents)->Unit(benchmark::kMillisecond);
