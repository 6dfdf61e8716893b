// Whole-table operations on a 16 MiB table beside glibc's memset and memcpy
// on the same bytes: the updaters should run near memory bandwidth.
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kBytes = 16u << 20;
using Updater = of::ofVisualStateTableBufferUpdaterInterface;

void updateAll(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kBytes, 32);
  auto updater = Updater::CreateKind(Updater::tKind(state.range(0)), bytes.data(), nullptr, kBytes);
  if (!updater)
    return state.SkipWithError("not on this processor");
  state.SetLabel(updater->getName());
  for (auto _ : state) {
    updater->updateAll(0x05, 0x04);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void copyAndCompare(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kBytes, 32), shadow(kBytes, 0);
  auto updater = Updater::CreateKind(Updater::tKind(state.range(0)), bytes.data(), shadow.data(), kBytes);
  if (!updater)
    return state.SkipWithError("not on this processor");
  state.SetLabel(updater->getName());
  for (auto _ : state) {
    std::uint8_t changed = 0, used = 0;
    updater->copyAndCompare(changed, used);
    benchmark::DoNotOptimize(changed);
    benchmark::DoNotOptimize(used);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void libcMemset(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kBytes, 32);
  for (auto _ : state) {
    std::memset(bytes.data(), 36, kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void libcMemcpy(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(kBytes, 32), shadow(kBytes, 0);
  for (auto _ : state) {
    std::memcpy(shadow.data(), bytes.data(), kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

} // namespace

BENCHMARK(updateAll)->DenseRange(0, 2);
BENCHMARK(copyAndCompare)->DenseRange(0, 2);
BENCHMARK(libcMemset);
BENCHMARK(libcMemcpy);
