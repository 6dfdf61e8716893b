// The scene layer's hot paths: saving and loading flat scenes of nodes, the
// per-frame flag-driven update over a big tree with a few dirty leaves, and
// the delta coding of 32-bit indices beside meshoptimizer's index codec
// (which codes triangles, so it is given the same index stream).

#include "SceneTestSupport.h"

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <string>
#include <vector>

namespace {

using namespace qztest;

struct Registry {
  // The static is built on the first call and kept for the whole process, so a benchmark function
  // can declare a Registry however often the library calls it, and the classes are still
  // registered once.
  Registry() { static SceneRegistry registry; }
};

/// The bytes of the graph under `root`, at the current version.
std::string saveGraph(qz::qzRttiInterface* root) {
  qz::qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion::Output());
  stream.InsertTopLevel(root);
  return saveToString(stream);
}

/// A root over `count` nodes with one leaf each, built in bulk.
qz::qzPointer<qz::qzNode> flatScene(int count) {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  // Sizing the child list first gives setChild the slots 0 to count - 1 to fill by index. For
  // count = 3 the tree is a root, three nodes and three leaves.
  root->setNbChildren(count);
  for (int i = 0; i < count; ++i) {
    auto* node = new qz::qzNode();
    node->SetName("part " + std::to_string(i));
    auto* leaf = new TestLeaf();
    leaf->mModelBound.setBoxExtent(Wm4::Vector3<float>(1, 1, 1));
    node->attachChild(leaf);
    root->setChild(i, node);
  }
  root->UpdateGS(true);
  return root;
}

void BM_SaveNodes(benchmark::State& state) {
  Registry registry;
  qz::qzPointer<qz::qzNode> root = flatScene(int(state.range(0)));
  std::size_t bytes = 0;
  // Each pass times the whole save, from making the stream to freeing the string. The graph does
  // not change between passes, so the size left by the last one is used for the byte rate.
  for (auto _ : state) bytes = saveGraph(root).size();
  state.SetBytesProcessed(std::int64_t(bytes) * state.iterations());
  // One pass writes the root, the nodes and their leaves: 2 * 100000 + 1 = 200001 objects. kIsRate
  // divides the total over all passes by the elapsed time.
  state.counters["objects/s"] = benchmark::Counter(double(2 * state.range(0) + 1) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SaveNodes)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadNodes(benchmark::State& state) {
  Registry registry;
  std::string bytes;
  // The temporary scene lives until this statement ends, long enough for the save, and is released
  // before the timed loop starts.
  bytes = saveGraph(flatScene(int(state.range(0))));
  for (auto _ : state) {
    qz::qzBaseStream stream;
    // The bytes come from saveGraph, so this must stay the version that saveGraph sets; the buffer
    // carries no header to read it from.
    stream.SetVersion(qz::qzStreamVersion::Output());
    if (!stream.Load(bytes.data(), bytes.size())) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(bytes.size()) * state.iterations());
  state.counters["objects/s"] = benchmark::Counter(double(2 * state.range(0) + 1) * double(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadNodes)->Arg(100000)->Unit(benchmark::kMillisecond);

/// 1M spatials: 1000 groups of 999 leaves; 1% of the leaves move each frame.
void BM_UpdateGSFlags(benchmark::State& state) {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode();
  std::vector<TestLeaf*> leaves;
  root->setNbChildren(1000);
  for (int g = 0; g < 1000; ++g) {
    auto* group = new qz::qzNode();
    group->setNbChildren(999);
    for (int i = 0; i < 999; ++i) {
      auto* leaf = new TestLeaf();
      leaf->mModelBound.setBoxExtent(Wm4::Vector3<float>(1, 1, 1));
      group->setChild(i, leaf);
      leaves.push_back(leaf);
    }
    root->setChild(g, group);
  }
  // A full update and a cleaning before the timed loop bring the tree to rest, so the first frame
  // sees the loop's own edits and not the marks left by building a million spatials.
  root->UpdateGS(true);
  root->Clean_Flags();
  const int dirty = int(state.range(0));
  std::size_t next = 0;
  for (auto _ : state) {
    for (int i = 0; i < dirty; ++i) {
      // The step 7919 shares no factor with the 999000 leaves, so no leaf comes up twice before
      // all have had a turn, and the 10000 edits of a frame hit 10000 different leaves. The first
      // is index 7919, in group 7; each step lands about eight groups further on.
      TestLeaf* leaf = leaves[(next += 7919) % leaves.size()];
      leaf->editLocalTransform(true).SetTranslate(Wm4::Vector3<float>(float(i), 0, 0));
    }
    root->UpdateGS_Flags();
    // The flags are cleared after the update that reads them. Cleared earlier, the edits would be
    // lost; left set, they would pile up from frame to frame. Both calls are part of the measured
    // time.
    root->Clean_Flags();
  }
  state.counters["spatials"] = double(leaves.size() + 1001);
}
// Arg 0 gives the cost of a frame in which nothing moved, the base to hold the 10000 case against.
BENCHMARK(BM_UpdateGSFlags)->Arg(0)->Arg(10000)->Unit(benchmark::kMillisecond);

/// A grid mesh's triangle list: the locality of real meshes.
std::vector<std::uint32_t> gridIndices(int side) {
  std::vector<std::uint32_t> indices;
  // Vertices are numbered row by row, and the last row and column start no cell, so a side below 2
  // gives an empty list. A side of 1800 gives 1799 * 1799 cells of six indices, 19418406 in all.
  for (int y = 0; y + 1 < side; ++y)
    for (int x = 0; x + 1 < side; ++x) {
      // With side = 3, the cell at x = 1, y = 0 has a = 1, b = 2, c = 4, d = 5 and adds the
      // triangles 1 2 4 and 2 5 4, which share the edge from b to c and wind the same way.
      const std::uint32_t a = std::uint32_t(y * side + x), b = a + 1, c = a + std::uint32_t(side), d = c + 1;
      indices.insert(indices.end(), {a, b, c, b, d, c});
    }
  return indices;
}

void BM_DeltaEncode(benchmark::State& state) {
  Registry registry;
  const std::vector<std::uint32_t> grid = gridIndices(int(state.range(0)));
  qz::qzPointer<qz::qzIndexBuffer> buffer = new qz::qzIndexBuffer(int(grid.size()), qz::qzIndexBuffer::IBT_32);
  // The buffer is sized in indices but the copy in bytes: the factor 4 holds only with IBT_32.
  std::memcpy(buffer->getData(), grid.data(), grid.size() * 4);
  std::size_t bytes = 0;
  for (auto _ : state) bytes = saveGraph(buffer).size();
  // The rate counts raw index bytes, not coded ones, as the meshoptimizer benchmarks do, so the
  // speeds compare directly. The coded size does include the stream's own framing.
  state.SetBytesProcessed(std::int64_t(grid.size() * 4) * state.iterations());
  state.counters["coded bytes/index"] = double(bytes) / double(grid.size());
}
BENCHMARK(BM_DeltaEncode)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_DeltaDecode(benchmark::State& state) {
  Registry registry;
  const std::vector<std::uint32_t> grid = gridIndices(int(state.range(0)));
  qz::qzPointer<qz::qzIndexBuffer> buffer = new qz::qzIndexBuffer(int(grid.size()), qz::qzIndexBuffer::IBT_32);
  std::memcpy(buffer->getData(), grid.data(), grid.size() * 4);
  const std::string bytes = saveGraph(buffer);
  for (auto _ : state) {
    // Each pass makes a new stream and index buffer, so their creation and release are timed too,
    // whereas BM_MeshoptDecode writes into one vector allocated beforehand.
    qz::qzBaseStream reader;
    reader.SetVersion(qz::qzStreamVersion::Output());
    if (!reader.Load(bytes.data(), bytes.size())) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(std::int64_t(grid.size() * 4) * state.iterations());
}
BENCHMARK(BM_DeltaDecode)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_MeshoptEncode(benchmark::State& state) {
  const std::vector<std::uint32_t> grid = gridIndices(int(state.range(0)));
  // The bound takes the index count and the vertex count, here side * side, one more than the
  // largest index in the grid.
  std::vector<unsigned char> out(meshopt_encodeIndexBufferBound(grid.size(), std::size_t(state.range(0)) * std::size_t(state.range(0))));
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = meshopt_encodeIndexBuffer(out.data(), out.size(), grid.data(), grid.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(std::int64_t(grid.size() * 4) * state.iterations());
  state.counters["coded bytes/index"] = double(bytes) / double(grid.size());
}
BENCHMARK(BM_MeshoptEncode)->Arg(1800)->Unit(benchmark::kMillisecond);

void BM_MeshoptDecode(benchmark::State& state) {
  const std::vector<std::uint32_t> grid = gridIndices(int(state.range(0)));
  std::vector<unsigned char> coded(meshopt_encodeIndexBufferBound(grid.size(), std::size_t(state.range(0)) * std::size_t(state.range(0))));
  // The encoder first gets the full bound as its room, then the vector shrinks to the length it
  // returns, because the decoder expects exactly the coded bytes.
  coded.resize(meshopt_encodeIndexBuffer(coded.data(), coded.size(), grid.data(), grid.size()));
  std::vector<std::uint32_t> back(grid.size());
  for (auto _ : state) {
    // The 4 is the size of one output index, and any result but 0 is an error. The codec may
    // rotate the corners within a triangle, so back need not equal grid.
    if (meshopt_decodeIndexBuffer(back.data(), back.size(), 4, coded.data(), coded.size()) != 0)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(back.data());
  }
  state.SetBytesProcessed(std::int64_t(grid.size() * 4) * state.iterations());
}
BENCHMARK(BM_MeshoptDecode)->Arg(1800)->Unit(benchmark::kMillisecond);

} // namespace
