// The plug-in's sets hold one variable per geometry instance of a build and
// are counted, then walked (sizing the output list first). 10,000,000
// variables with 1 % true, spread at random, beside Boost's dynamic_bitset
// doing the same: count, and find_first / find_next over the true bits.

#include <qzInverseKinematicsLib/qz2SATState.h>

#include <boost/dynamic_bitset.hpp>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr std::uint32_t kVariables = 10'000'000;

const std::vector<std::uint32_t>& trueVariables() {
  static const std::vector<std::uint32_t> ids = [] {
    std::mt19937 random(11u);
    std::uniform_int_distribution<std::uint32_t> pick(0, kVariables - 1);
    std::vector<std::uint32_t> v;
    for (std::uint32_t i = 0; i < kVariables / 100; ++i) v.push_back(pick(random));
    return v;
  }();
  return ids;
}

void BM_StateCount(benchmark::State& state) {
  qz2SATState set(kVariables);
  for (const std::uint32_t id : trueVariables()) set.setTrue(id);
  for (auto _ : state) benchmark::DoNotOptimize(set.getNoTrueVars());
}
BENCHMARK(BM_StateCount)->Unit(benchmark::kMicrosecond);

void BM_DynamicBitsetCount(benchmark::State& state) {
  boost::dynamic_bitset<std::uint64_t> set(kVariables);
  for (const std::uint32_t id : trueVariables()) set.set(id);
  for (auto _ : state) benchmark::DoNotOptimize(set.count());
}
BENCHMARK(BM_DynamicBitsetCount)->Unit(benchmark::kMicrosecond);

/// What the plug-in does: size the list by the count, then fill it by the
/// walk with the exported table.
void BM_StateCountAndWalk(benchmark::State& state) {
  qz2SATState set(kVariables);
  for (const std::uint32_t id : trueVariables()) set.setTrue(id);
  std::vector<std::uint32_t> out;
  for (auto _ : state) {
    out.resize(set.getNoTrueVars());
    std::size_t k = 0;
    const std::uint64_t* words = set.getData();
    for (std::uint32_t i = 0; i < set.getNoDataChunks(); ++i)
      for (std::uint64_t w = words[i]; w != 0; w &= w - 1)
        out[k++] = 64 * i + qz2SATState::msDeBruijn64[((w & (0 - w)) * qz2SATState::msDeBruijnSequence64) >> 58];
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_StateCountAndWalk)->Unit(benchmark::kMicrosecond);

void BM_DynamicBitsetCountAndWalk(benchmark::State& state) {
  boost::dynamic_bitset<std::uint64_t> set(kVariables);
  for (const std::uint32_t id : trueVariables()) set.set(id);
  std::vector<std::uint32_t> out;
  for (auto _ : state) {
    out.resize(set.count());
    std::size_t k = 0;
    for (std::size_t i = set.find_first(); i != set.npos; i = set.find_next(i)) out[k++] = std::uint32_t(i);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DynamicBitsetCountAndWalk)->Unit(benchmark::kMicrosecond);

} // namespace
