// Whole-scene simplification of 2,000 parts of 2,048 triangles (32 x 32
// wavy grids, a wave of their own each, about 4M triangles), each part
// instanced 1 to 4 times, to half the instanced triangles: both passes,
// the dump file and the cost merge, within a 16 MB budget, on 1 and 8
// workers. Beside it meshoptimizer's simplifier runs on the same meshes to
// the same per-mesh counts (those the merge gave) over 8 threads; it does
// one pass by design where the whole-scene run does two. The scene is
// rebuilt outside the timing. Peak memory is each side's own: the highest
// heap in use above its start, counted in one more run outside the timing
// (HeapPeak).

#include "BenchEnvironment.h"
#include "HeapPeak.h"
#include "SimplificationMeshes.h"

#include <qzSimplificationLib/MultiPassSimplification.h>
#include <qzSimplificationLib/qzInstanceCounterMetadata.h>

#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <benchmark/benchmark.h>
#include <meshoptimizer.h>

#include <unistd.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace simplificationtest;
using simplificationbench::initializeLibraries;

namespace {

constexpr int kParts = 2000;
constexpr int kQuads = 32;

qz::qzPointer<qz::qzTriMesh> partMesh(int i) {
  const float amplitude = 0.03f + 0.00002f * float(i);
  return makeGrid(kQuads, positionsOnly(), [amplitude](float x, float y) {
    return amplitude * std::sin(11.0f * x) * std::cos(7.0f * y) + 0.01f * x * y;
  });
}

struct Scene {
  qz::qzPointer<qz::qzNode> root = new qz::qzNode;
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  std::uint64_t triangles = 0;
  Scene() {
    for (int i = 0; i < kParts; ++i) {
      meshes.push_back(partMesh(i));
      qz::qzPointer<qz::qzNode> part = new qz::qzNode;
      qz::qzPointer<qz::qzInstanceCounterMetadata> counter = new qz::qzInstanceCounterMetadata(1 + i % 4);
      part->setMetadata(counter.get());
      meshes.back()->setMetadata(counter.get());
      part->attachChild(meshes.back().get());
      root->attachChild(part.get());
      triangles += std::uint64_t(meshes.back()->GetTriangleQuantity());
    }
  }
};

/// A private folder for the dump file, removed at exit.
const std::string& dumpFile() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/qzbench.XXXXXX";
    if (!mkdtemp(folder.data())) std::abort();
    static std::string remove = folder;
    std::atexit([] {
      std::remove((remove + "/smpl.qeb").c_str());
      rmdir(remove.c_str());
    });
    return folder + "/smpl.qeb";
  }();
  return path;
}

MultiPassSimplification::tSimplificationAttributes settings(std::uint32_t workers) {
  MultiPassSimplification::tSimplificationAttributes attributes =
      MultiPassSimplification::CreateDefaultSimplificationAttributes();
  attributes.mUtf8DumpFile = &dumpFile();
  attributes.mNoThreads = workers;
  attributes.mMaxLoadedBytes = 16u << 20;
  attributes.mMinNoTrianglesPerJob = 10000;
  return attributes;
}

/// Runs the pass once more, outside the timing, and reports its own heap peak.
template <typename Pass> void reportPeakMemory(benchmark::State& state, Pass&& pass) {
  simplificationbench::HeapPeak::start();
  pass();
  state.counters["peakMB"] = double(simplificationbench::HeapPeak::stop()) / double(1 << 20);
}

void BM_WholeScene(benchmark::State& state) {
  initializeLibraries();
  const auto attributes = settings(std::uint32_t(state.range(0)));
  std::uint64_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    triangles = scene->triangles;
    state.ResumeTiming();
    if (MultiPassSimplification::simplifyMeshes(scene->root.get(), {0.5f}, attributes, false) != 0)
      state.SkipWithError("the simplification failed");
    state.PauseTiming();
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["triangles/s"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
  auto scene = std::make_unique<Scene>();
  reportPeakMemory(state, [&] {
    if (MultiPassSimplification::simplifyMeshes(scene->root.get(), {0.5f}, attributes, false) != 0)
      state.SkipWithError("the simplification failed");
  });
}

/// Per part, the index count the whole-scene run left it with.
const std::vector<std::size_t>& mergedTargets() {
  static const std::vector<std::size_t> targets = [] {
    Scene scene;
    if (MultiPassSimplification::simplifyMeshes(scene.root.get(), {0.5f}, settings(8), false) != 0) std::abort();
    std::vector<std::size_t> out;
    for (const auto& mesh : scene.meshes) out.push_back(std::size_t(mesh->GetTriangleQuantity()) * 3);
    return out;
  }();
  return targets;
}

void BM_MeshoptimizerSameCounts(benchmark::State& state) {
  initializeLibraries();
  const std::vector<std::size_t>& targets = mergedTargets();
  std::vector<qz::qzPointer<qz::qzTriMesh>> meshes;
  for (int i = 0; i < kParts; ++i) meshes.push_back(partMesh(i));
  const int threads = int(state.range(0));
  std::uint64_t triangles = 0;
  for (const auto& mesh : meshes) triangles += std::uint64_t(mesh->GetTriangleQuantity());
  const auto simplifyAll = [&] {
    std::atomic<int> next{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
      workers.emplace_back([&] {
        std::vector<unsigned> out;
        for (int i = next++; i < kParts; i = next++) {
          const qz::qzVertexBuffer& vertices = *meshes[i]->getVertexBuffer();
          const qz::qzIndexBuffer& indices = *meshes[i]->getIndexBuffer();
          const auto* source = reinterpret_cast<const unsigned*>(indices.getData());
          const std::size_t count = std::size_t(indices.GetIndexQuantity());
          out.resize(count);
          const std::size_t written = meshopt_simplify(
              out.data(), source, count, reinterpret_cast<const float*>(vertices.getDataByte()),
              std::size_t(vertices.GetVertexQuantity()), std::size_t(vertices.GetVertexSizeByte()), targets[i],
              FLT_MAX, 0, nullptr);
          benchmark::DoNotOptimize(written);
        }
      });
    for (auto& worker : workers) worker.join();
  };
  for (auto _ : state) simplifyAll();
  state.counters["triangles/s"] =
      benchmark::Counter(double(triangles), benchmark::Counter::kIsIterationInvariantRate);
  reportPeakMemory(state, simplifyAll);
}

} // namespace

BENCHMARK(BM_WholeScene)->Arg(1)->Arg(8)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshoptimizerSameCounts)->Arg(8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
