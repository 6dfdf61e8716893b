// A second simplification pass over 400 meshes of 2,048 triangles (32 x 32
// wavy grids) under one node, every mesh to half its triangles, on 1 and 8
// workers, beside meshoptimizer's simplifier run on the same meshes to the
// same targets by as many threads. Both sides read every mesh and write its
// level; the pass also builds the level's buffers and puts them in place
// of the mesh's, so the scene is rebuilt outside the timing for each run.

#include "qzSinglePassParallelSimplification.h"

#include "BenchEnvironment.h"
#include "SimplificationMeshes.h"

#include <qzSimplificationLib/SingleMeshSimplification.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <atomic>
#include <cfloat>
#include <thread>
#include <vector>

using namespace simplificationtest;
using simplificationbench::initializeLibraries;

namespace {

constexpr int kMeshes = 400;
constexpr int kQuads = 32;

struct Scene {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode;
  MultiPassSimplification::tCollapseCountMap counts;
  std::uint64_t triangles = 0;
  Scene() {
    for (int i = 0; i < kMeshes; ++i) {
      const auto mesh = makeGrid(kQuads, positionsOnly(), wave);
      root->attachChild(mesh.get());
      counts[mesh.get()] = {std::uint64_t(mesh->GetTriangleQuantity() / 2)};
      triangles += std::uint64_t(mesh->GetTriangleQuantity());
    }
  }
};

void BM_SecondPass(benchmark::State& state) {
  initializeLibraries();
  MultiPassSimplification::tJobLimits limits;
  limits.mNoThreads = std::uint32_t(state.range(0));
  limits.mMaxLoadedBytes = 16u << 20;
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    MultiPassSimplification::tPassParameters parameters;
    parameters.mCollapseCounts = &scene->counts;
    parameters.mMinNoTrianglesPerJob = 10000;
    state.ResumeTiming();
    qzSinglePassParallelSimplification pass(scene->root.get(), limits, parameters);
    if (pass.run() != 0) state.SkipWithError("the pass failed");
    state.PauseTiming();
    triangles = scene->triangles;
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["triangles/s"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_MeshoptimizerSameTargets(benchmark::State& state) {
  initializeLibraries();
  const auto mesh = makeGrid(kQuads, positionsOnly(), wave);
  const qz::qzVertexBuffer& vertices = *mesh->getVertexBuffer();
  const qz::qzIndexBuffer& indices = *mesh->getIndexBuffer();
  const std::vector<unsigned> source(reinterpret_cast<const unsigned*>(indices.getData()),
                                     reinterpret_cast<const unsigned*>(indices.getData()) + indices.GetIndexQuantity());
  const auto* positions = reinterpret_cast<const float*>(vertices.getDataByte());
  const std::size_t target = source.size() / 2;
  const int threads = int(state.range(0));
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        std::vector<unsigned> out(source.size());
        for (int i = next++; i < kMeshes; i = next++) {
          const std::size_t written =
              meshopt_simplify(out.data(), source.data(), source.size(), positions, std::size_t(vertices.GetVertexQuantity()),
                               std::size_t(vertices.GetVertexSizeByte()), target, FLT_MAX, 0, nullptr);
          benchmark::DoNotOptimize(written);
        }
      });
    for (auto& worker : workers) worker.join();
  }
  state.counters["triangles/s"] = benchmark::Counter(double(kMeshes) * double(source.size() / 3),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

/// The same work without the pass around it, one thread: what the pass
/// itself costs is the difference.
void BM_SimplifyMeshLoop(benchmark::State& state) {
  initializeLibraries();
  const auto mesh = makeGrid(kQuads, positionsOnly(), wave);
  const std::vector<unsigned> targets = {unsigned(mesh->GetTriangleQuantity()) / 2};
  for (auto _ : state)
    for (int i = 0; i < kMeshes; ++i) {
      tOutput output;
      if (SingleMeshSimplification::SimplifyMesh(*mesh, &targets, &output, nullptr, nullptr, nullptr) != 0)
        state.SkipWithError("SimplifyMesh failed");
      freeLevels(output);
    }
  state.counters["triangles/s"] = benchmark::Counter(double(kMeshes) * mesh->GetTriangleQuantity(),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(BM_SimplifyMeshLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SecondPass)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshoptimizerSameTargets)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
