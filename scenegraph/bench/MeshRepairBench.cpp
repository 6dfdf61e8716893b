// Winding repair of gently curved grids of 12.5k to 200k triangles with one
// face in 50 turned: the neighbour lists come from a sorted list of edges,
// so the time grows near-linearly with the faces (the per-pair comparison
// that the lists replace is quadratic: about 4 x 10^10 tests at 200k).

#include "GeometryTestSupport.h"

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzMeshRepair.h>
#include <qzSceneGraph/qzMeshUtils.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzTriMesh.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

using namespace qztest;

qz::qzTriMesh* flippedGrid(int triangles) {
  const int side = int(std::sqrt(double(triangles) / 2.0)) + 1;
  std::vector<tVec> positions;
  std::vector<int> indices;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      positions.emplace_back(float(x), float(y), std::sin(float(x) * 0.1f) * std::cos(float(y) * 0.1f));
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      const int a = y * side + x, b = a + 1, c = a + side, d = c + 1;
      for (int i : {a, b, d, a, d, c}) indices.push_back(i);
    }
  for (std::size_t f = 50; 3 * f < indices.size(); f += 50) std::swap(indices[3 * f], indices[3 * f + 1]);
  auto* mesh = new qz::qzTriMesh(vertexBuffer(positions), indexBuffer(indices));
  mesh->editModelBound().setCenter(tVec(float(side) / 2, float(side) / 2, 0));
  mesh->editModelBound().setBoxExtent(tVec(float(side), float(side), 1));
  return mesh;
}

void RemoveFlipFace(benchmark::State& state) {
  const qz::qzPointer<qz::qzTriMesh> source(flippedGrid(int(state.range(0))));
  const std::vector<int> original(source->getIndexBuffer()->getData(),
                                  source->getIndexBuffer()->getData() + source->getIndexBuffer()->GetIndexQuantity());
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(original.begin(), original.end(), source->getIndexBuffer()->getData());
    state.ResumeTiming();
    qz::qzMeshRepair::RemoveFlipFace(source.get(), false);
  }
  state.SetItemsProcessed(state.iterations() * (std::int64_t(original.size()) / 3));
  state.SetComplexityN(std::int64_t(original.size()) / 3);
}
BENCHMARK(RemoveFlipFace)->RangeMultiplier(2)->Range(12500, 200000)->Unit(benchmark::kMillisecond)->Complexity();

// A closed fan around one centre vertex (the cap of a cylinder in CAD
// output): every face holds the centre, so candidates taken from the faces
// of each corner would make the neighbour lists quadratic in the fan size.
qz::qzTriMesh* fan(int faces) {
  std::vector<tVec> positions{tVec(0, 0, 0)};
  std::vector<int> indices;
  for (int i = 0; i < faces; ++i) {
    const float angle = 6.2831853f * float(i) / float(faces);
    positions.emplace_back(std::cos(angle), std::sin(angle), 0.0f);
    for (int k : {0, 1 + i, 1 + (i + 1) % faces}) indices.push_back(k);
  }
  return new qz::qzTriMesh(vertexBuffer(positions), indexBuffer(indices));
}

void BuildFaceStructsFan(benchmark::State& state) {
  const int faces = int(state.range(0));
  const qz::qzPointer<qz::qzTriMesh> mesh(fan(faces));
  struct Access : qz::qzMeshRepair {
    using qz::qzMeshRepair::BuildFaceStructs;
  };
  std::vector<qz::_FaceStruct> records;
  for (auto _ : state) {
    Access::BuildFaceStructs(mesh.get(), records);
    benchmark::DoNotOptimize(records.data());
  }
  state.SetItemsProcessed(state.iterations() * faces);
  state.SetComplexityN(faces);
}
BENCHMARK(BuildFaceStructsFan)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

// The walk around the centre's neighbours meets each rim vertex once.
void RemoveNonManifoldVerticesFan(benchmark::State& state) {
  const int faces = int(state.range(0));
  const qz::qzPointer<qz::qzTriMesh> mesh(fan(faces));
  for (auto _ : state) qz::qzMeshRepair::RemoveNonManifoldVertices(mesh.get(), false);
  state.SetItemsProcessed(state.iterations() * faces);
  state.SetComplexityN(faces);
}
BENCHMARK(RemoveNonManifoldVerticesFan)->RangeMultiplier(4)->Range(1000, 16000)->Unit(benchmark::kMillisecond)->Complexity();

// Merges the soup `positions` (one triangle per three) beside one triangle
// at `far`, which sets the welding distance to about far / 1e6.
void mergeBesideFarTriangle(benchmark::State& state, std::vector<tVec> positions, float far) {
  const int points = int(positions.size());
  std::vector<int> indices;
  for (int i = 0; i + 2 < points; i += 3) indices.insert(indices.end(), {i, i + 1, i + 2});
  for (const tVec& p : {tVec(far, 0, 0), tVec(far + 1, 0, 0), tVec(far, 1, 0)}) positions.push_back(p);
  indices.insert(indices.end(), {points, points + 1, points + 2});
  const qz::qzPointer<qz::qzNode> root(new qz::qzNode());
  root->attachChild(new qz::qzGeometry(vertexBuffer(positions), indexBuffer(indices)));
  for (auto _ : state) {
    const qz::qzPointer<qz::qzGeometry> merged(qz::qzMeshUtils::MergeNodeGeometries(root, 0.000001f));
    benchmark::DoNotOptimize(merged.get());
  }
  state.SetItemsProcessed(state.iterations() * points);
  state.SetComplexityN(points);
}

// A triangle soup whose vertices all collapsed onto one point (a part
// exported at zero scale): every collapsed vertex lands in one grid cell.
void MergeCollapsedSoup(benchmark::State& state) {
  mergeBesideFarTriangle(state, std::vector<tVec>(std::size_t(state.range(0)), tVec(0, 0, 0)), 10.0f);
}
BENCHMARK(MergeCollapsedSoup)->RangeMultiplier(4)->Range(3000, 48000)->Unit(benchmark::kMillisecond)->Complexity();

// The same with distinct positions: a part shrunk to a speck smaller than
// the welding distance, its vertices spread at random inside one cell (on
// a pair-by-pair comparison 24,000 of them took 4.2 s).
void MergeDenseCell(benchmark::State& state) {
  std::mt19937 random(5);
  std::uniform_real_distribution<float> speck(0.0f, 0.0005f);
  std::vector<tVec> positions;
  for (int i = 0; i < int(state.range(0)); ++i) positions.emplace_back(speck(random), speck(random), speck(random));
  mergeBesideFarTriangle(state, positions, 1000.0f);
}
BENCHMARK(MergeDenseCell)->RangeMultiplier(4)->Range(3000, 192000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
