// The fill-lighting batch build over a large visible set, beside Boost's
// spreadsort (a radix-based sort) of the same (identifier, item) pairs, and
// the allocations a steady-state build makes.
#include <qzRendering/qzRenderingSetBuilderInterface.h>

#include <qzRendering/qzFillLightingGBufferSetBuilder.h>

#include <qzSceneGraph/qzGeometry.h>

#include <benchmark/benchmark.h>

#include <boost/sort/spreadsort/integer_sort.hpp>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <random>
#include <vector>

namespace {

// Times three ways to order the same shader identifiers, plus the whole batch build that relies on
// such an ordering. Scene makes the items once from a fixed seed and keeps them both as a visible
// set for the builder and as ready-made pairs for the sorts. The replaced global operator new
// feeds one counter, which the build benchmark reads before and after each build. Each sort starts
// from a fresh copy of the same unsorted pairs, so the copy weighs equally on all three figures.
std::atomic<std::uint64_t> gAllocations{0};

} // namespace

// Every allocation of the program is counted. GCC takes free() in the
// replaced operator delete for a mismatch with operator new once both are
// inlined; they are a matched pair here.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  // Only the total matters and no other data is published through the counter, so relaxed ordering
  // is enough.
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhausted memory here, so a request for
  // zero bytes asks for one.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Forwarding to the scalar form counts an array allocation exactly once.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using tWorkItem = qz::qzFillLightingGBufferSetBuilder::tWorkItem;

class BenchItem : public qz::qzGeometry {
public:
  explicit BenchItem(std::uint32_t hashId) {
    mHashId = hashId;
    mGPURenderable = true;
  }
};

// mItems holds the references; mSet and mPairs hold raw pointers to the same heap objects, in the
// same order. Growing mItems moves only the smart pointers, so the raw ones stay valid.
struct Scene {
  std::vector<qz::qzPointer<BenchItem>> mItems;
  std::vector<qz::qzRenderableSpatial*> mSet;
  std::vector<tWorkItem> mPairs;

  Scene(std::size_t count, std::uint32_t ids) {
    std::mt19937 random(42);
    // Both bounds are inclusive: 1000 ids give 0 to 999. With ids at 0 the unsigned subtraction
    // would wrap to the largest value.
    std::uniform_int_distribution<std::uint32_t> id(0, ids - 1);
    for (std::size_t i = 0; i < count; ++i) {
      mItems.emplace_back(new BenchItem(id(random)));
      mSet.push_back(mItems.back().get());
      mPairs.emplace_back(mItems.back()->getHashId(), mItems.back().get());
    }
  }
};

// The first call builds both scenes, whichever count it asks for. Any count other than 1000000
// gets the small scene, so a new Arg needs its own scene here, or the items-per-second figure
// would be based on the wrong size.
const Scene& sceneOf(std::size_t count) {
  static Scene small(100000, 1000);
  static Scene large(1000000, 1000);
  return count == 1000000 ? large : small;
}

void BM_FillLightingBuild(benchmark::State& state) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)));
  qz::qzFillLightingGBufferSetBuilder builder;
  builder.setNoPassShader(true);
  builder.buildCustomRenderingSet(scene.mSet, nullptr, nullptr, 0);  // the first frame grows everything
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    // The two readings enclose just the build, which leaves out allocations made before the loop.
    // An allocation on another thread in that span would be counted too.
    const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
    benchmark::DoNotOptimize(builder.buildCustomRenderingSet(scene.mSet, nullptr, nullptr, 0));
    allocations += gAllocations.load(std::memory_order_relaxed) - before;
  }
  state.counters["batches"] = double(builder.getBatches().mCount);
  state.counters["allocations per build"] = double(allocations) / double(state.iterations());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillLightingBuild)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SortOurs(benchmark::State& state) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)));
  std::vector<tWorkItem> pairs, scratch;
  for (auto _ : state) {
    // Sorting works in place, so each iteration must restore the unsorted order. After the first
    // pass the vector has the capacity already and the assignment only copies elements.
    pairs = scene.mPairs;
    qz::qzFillLightingGBufferSetBuilder::SortByShaderId(pairs, scratch);
    benchmark::DoNotOptimize(pairs.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortOurs)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SortSpreadsort(benchmark::State& state) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)));
  std::vector<tWorkItem> pairs;
  // Spreadsort distributes by the shifted key and falls back to comparisons for small ranges, so
  // shift and less must describe the same order; both use the identifier alone.
  const auto shift = [](const tWorkItem& item, unsigned offset) { return item.first >> offset; };
  const auto less = [](const tWorkItem& a, const tWorkItem& b) { return a.first < b.first; };
  for (auto _ : state) {
    pairs = scene.mPairs;
    boost::sort::spreadsort::integer_sort(pairs.begin(), pairs.end(), shift, less);
    benchmark::DoNotOptimize(pairs.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortSpreadsort)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SortStd(benchmark::State& state) {
  const Scene& scene = sceneOf(std::size_t(state.range(0)));
  std::vector<tWorkItem> pairs;
  for (auto _ : state) {
    pairs = scene.mPairs;
    std::sort(pairs.begin(), pairs.end(), [](const tWorkItem& a, const tWorkItem& b) { return a.first < b.first; });
    benchmark::DoNotOptimize(pairs.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SortStd)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

} // namespace
