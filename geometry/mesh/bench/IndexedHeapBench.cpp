// The indexed heap under the pattern of an edge collapse: n elements
// inserted in order with random keys (outside the timing), then n / 3
// rounds, each popping the minimum and re-keying six random elements a
// little above it, one in six of them removed only. n = 1.5 M is the edge
// count of the benchmarks' 1M-triangle sphere, 30 k that of a sphere whose
// heap stays in the caches. The calls are drawn before the timing.

#include <qzMeshLib/qzIndexedHeap.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kChangesPerRound = 6;

struct tChange {
  std::uint32_t element;
  float rise; // above the popped key; negative: removed only
};

void BM_IndexedHeapCollapsePattern(benchmark::State& state) {
  const auto n = std::uint32_t(state.range(0));
  const std::uint32_t rounds = n / 3;
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> keys(n);
  for (float& key : keys) key = unit(random);
  std::vector<tChange> changes(std::size_t(rounds) * kChangesPerRound);
  for (tChange& change : changes)
    change = {std::uint32_t(random() % n), random() % 6 == 0 ? -1.0f : 0.01f * unit(random)};
  std::uint64_t popped = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto heap = std::make_unique<qzIndexedHeap<float>>(n);
    for (std::uint32_t e = 0; e < n; ++e) heap->insert(e, keys[e]);
    state.ResumeTiming();
    const tChange* change = changes.data();
    for (std::uint32_t r = 0; r < rounds && heap->size() > 0; ++r) {
      const auto [element, key] = heap->top();
      heap->remove(element);
      popped += element;
      for (int k = 0; k < kChangesPerRound; ++k, ++change) {
        if (change->rise < 0.0f)
          heap->remove(change->element);
        else
          heap->update(change->element, key + change->rise);
      }
    }
    benchmark::DoNotOptimize(popped);
    state.PauseTiming();
    heap.reset();
    state.ResumeTiming();
  }
  state.counters["ns/call"] = benchmark::Counter(double(rounds) * (1 + kChangesPerRound) * double(state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_IndexedHeapCollapsePattern)->Arg(30000)->Arg(1500000)->Unit(benchmark::kMillisecond);
