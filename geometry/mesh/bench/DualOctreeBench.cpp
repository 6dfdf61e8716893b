// The dual octree's vertex table: set then find of 5 M distinct vertex keys
// in a fresh table (its fixed 16,777,217 buckets), beside
// absl::node_hash_map, which keeps its entries at their addresses like
// ours, reserved for the 5 M keys; each finds every key and sums the values.
// Then the construction of the adaptive octree over a sphere's distance
// field at maximum level 8, 5 samples per edge, batch level 4, reporting
// the cells it made; then meshing that octree apart from its construction
// (a fresh octree each time: a mesh run leaves its samples in the table),
// reporting the triangles.

#include "DualOctreeTestFields.h"
#include "QuietStdout.h"

#include "dualoctree/tVertexTable.h"

#include <absl/container/node_hash_map.h>
#include <absl/hash/hash.h>

#include <benchmark/benchmark.h>

#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzPointer.h>

#include <cstdint>

using namespace octreetest;

namespace {

using tKey = tMetaNodeCommon::tVertexKey;
using tRecord = qzDualOctreeNode::tLeafInternalData;

constexpr std::uint32_t kKeys = 5000000;

/// Key i: distinct codes on a 256 x 256 x 77 block of the grid.
tKey key(std::uint32_t i) {
  return tKey::make(2 + (i & 0xFFu), 2 + ((i >> 8) & 0xFFu), 2 + (i >> 16));
}

struct tAbslKeyHash {
  std::size_t operator()(const tKey& k) const {
    return absl::Hash<std::uint64_t>()((std::uint64_t(k.words[1]) << 32) | k.words[0]);
  }
};

void BM_VertexTableSetFind(benchmark::State& state) {
  for (auto _ : state) {
    tVertexTable table;
    for (std::uint32_t i = 0; i < kKeys; ++i) table.set(key(i), tRecord{float(i), 0, 0, 1.0f});
    double sum = 0;
    for (std::uint32_t i = 0; i < kKeys; ++i) sum += table.find(key(i))->value.value;
    if (sum != double(kKeys)) state.SkipWithError("a key was lost");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_VertexTableSetFind)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_AbslNodeHashMapSetFind(benchmark::State& state) {
  for (auto _ : state) {
    absl::node_hash_map<tKey, tRecord, tAbslKeyHash> map;
    map.reserve(kKeys);
    for (std::uint32_t i = 0; i < kKeys; ++i) map[key(i)] = tRecord{float(i), 0, 0, 1.0f};
    double sum = 0;
    for (std::uint32_t i = 0; i < kKeys; ++i) sum += map.find(key(i))->second.value;
    if (sum != double(kKeys)) state.SkipWithError("a key was lost");
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_AbslNodeHashMapSetFind)->Unit(benchmark::kMillisecond)->MinTime(2.0);

unsigned countCells(const qzDualOctreeNode& node, unsigned& leaves) {
  if (node.isLeaf()) {
    ++leaves;
    return 1;
  }
  unsigned cells = 1;
  for (unsigned i = 0; i < 8; ++i) cells += countCells(node.getChildNode(i), leaves);
  return cells;
}

void BM_DualOctreeInitSphere(benchmark::State& state) {
  const SphereField field(tVector(0.05f, -0.02f, 0.03f), 0.7f);
  const qzBBox box = qzBBox::Make(tVector(-1, -1, -1), tVector(1, 1, 1));
  unsigned cells = 0, leaves = 0;
  for (auto _ : state) {
    qzDualOctree octree(8);
    octree.init(field, box, 4);
    leaves = 0;
    cells = countCells(octree.getRootNode(), leaves);
  }
  state.counters["cells"] = cells;
  state.counters["leaves"] = leaves;
}
BENCHMARK(BM_DualOctreeInitSphere)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DualOctreeMeshSphere(benchmark::State& state) {
  const SphereField field(tVector(0.05f, -0.02f, 0.03f), 0.7f);
  const qzBBox box = qzBBox::Make(tVector(-1, -1, -1), tVector(1, 1, 1));
  int triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    qzDualOctree octree(8);
    octree.init(field, box, 4);
    state.ResumeTiming();
    const QuietStdout quiet;
    qz::qzPointer<qz::qzGeometry> mesh(static_cast<qz::qzGeometry*>(octree.mesh(field, true)));
    triangles = mesh->getIndexBuffer()->GetIndexQuantity() / 3;
  }
  state.counters["triangles"] = triangles;
}
BENCHMARK(BM_DualOctreeMeshSphere)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
