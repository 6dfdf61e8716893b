// Hierarchies that are deep or wide rather than big: a chain of nodes
// loaded, updated, saved and released, or built from the bottom and let go
// from the top while every node is held elsewhere; children attached one by
// one to one node; a stream of many top-level records. Each sweeps its size over two
// orders of magnitude, so the growth shows (the complexity fit should read
// N; before, the chain's load and release and the attaches were N^2).

#include "HierarchyStreamSupport.h"
#include "SceneTestSupport.h"

#include <benchmark/benchmark.h>

namespace {

using namespace qztest;
using qz::qzNode;
using qz::qzPointer;

qzPointer<qzNode> loadRoot(const std::string& bytes) {
  qz::qzBaseStream stream;
  if (!stream.Load(bytes.data(), bytes.size()) || stream.GetObjectCount() != 1) return {};
  return static_cast<qzNode*>(stream.GetObjectAt(0));
}

enum Phase { LOAD, UPDATE, SAVE, RELEASE };

// One phase of a chain's life in the timing, the others outside it.
void chain(benchmark::State& state, Phase phase) {
  SceneRegistry registry;
  const std::string bytes = NodeRecords().chain(std::uint64_t(state.range(0)));
  for (auto _ : state) {
    if (phase != LOAD) state.PauseTiming();
    qzPointer<qzNode> root = loadRoot(bytes);
    if (!root) {
      state.SkipWithError("the chain did not load");
      break;
    }
    if (phase == LOAD) state.PauseTiming();
    if (phase == UPDATE) state.ResumeTiming();
    root->UpdateGS(true);
    root->Clean_Flags();
    if (phase == UPDATE) state.PauseTiming();
    if (phase == SAVE) state.ResumeTiming();
    qz::qzBaseStream stream;
    stream.InsertTopLevel(root);
    benchmark::DoNotOptimize(saveToString(stream).size());
    stream.RemoveAllToLevel();
    if (phase == SAVE) state.PauseTiming();
    if (phase == RELEASE) state.ResumeTiming();
    root = nullptr;
    if (phase != RELEASE) state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}

void BM_ChainLoad(benchmark::State& state) { chain(state, LOAD); }
void BM_ChainUpdate(benchmark::State& state) { chain(state, UPDATE); }
void BM_ChainSave(benchmark::State& state) { chain(state, SAVE); }
void BM_ChainRelease(benchmark::State& state) { chain(state, RELEASE); }
BENCHMARK(BM_ChainLoad)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ChainUpdate)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ChainSave)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_ChainRelease)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

// A chain built from the bottom with every node held elsewhere, then let
// go from the top: each node that goes detaches the rest of the chain.
void BM_HeldChainBuildAndRelease(benchmark::State& state) {
  SceneRegistry registry;
  const int count = int(state.range(0));
  for (auto _ : state) {
    std::vector<qzPointer<qzNode>> held;
    held.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
      held.emplace_back(new qzNode());
      if (i > 0) held.back()->attachChild(held[std::size_t(i) - 1]);
    }
    while (!held.empty()) held.pop_back();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HeldChainBuildAndRelease)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

// A chain built from the top, each new node attached under the last one,
// as a driver builds a deep hierarchy.
void BM_ChainBuildFromTheTop(benchmark::State& state) {
  SceneRegistry registry;
  const int count = int(state.range(0));
  for (auto _ : state) {
    qzPointer<qzNode> root = new qzNode();
    qzNode* last = root;
    for (int i = 0; i < count; ++i) {
      auto* next = new qzNode();
      last->attachChild(next);
      last = next;
    }
    state.PauseTiming();
    root = nullptr;
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ChainBuildFromTheTop)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_AttachChildren(benchmark::State& state) {
  SceneRegistry registry;
  const int count = int(state.range(0));
  for (auto _ : state) {
    qzPointer<qzNode> node = new qzNode();
    for (int i = 0; i < count; ++i) node->attachChild(new qzNode());
    state.PauseTiming();
    node = nullptr;
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AttachChildren)->RangeMultiplier(10)->Range(10000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_LoadTopLevelRecords(benchmark::State& state) {
  SceneRegistry registry;
  const std::string bytes = NodeRecords().topLevel(std::uint64_t(state.range(0)));
  for (auto _ : state) {
    qz::qzBaseStream stream;
    if (!stream.Load(bytes.data(), bytes.size())) state.SkipWithError("the records did not load");
    state.PauseTiming();
    stream.RemoveAllToLevel();
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_LoadTopLevelRecords)->RangeMultiplier(4)->Range(25000, 400000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
