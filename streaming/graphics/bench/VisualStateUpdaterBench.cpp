// Whole-table operations on a 16 MiB table beside glibc's memset and memcpy
// on the same bytes: the updaters should run near memory bandwidth.
#include <LiveGenGraphics/ofVisualStateTableBufferUpdater.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr std::size_t kBytes = 16u << 20;
using Updater = of::ofVisualStateTableBufferUpdaterInterface;

/// The table's bytes as the texture buffer allocates them, on a 64-byte
/// boundary: a vector's 16-byte alignment splits every other 32-byte block
/// over two cache lines, which the real table never does.
struct AlignedBytes {
  struct Free {
    void operator()(std::uint8_t* p) const { ::operator delete(p, std::align_val_t(64)); }
  };
  explicit AlignedBytes(std::uint8_t fill)
      : bytes(static_cast<std::uint8_t*>(::operator new(kBytes, std::align_val_t(64)))) {
    std::memset(bytes.get(), fill, kBytes);
  }
  std::uint8_t* data() const { return bytes.get(); }
  std::unique_ptr<std::uint8_t, Free> bytes;
};

void updateAll(benchmark::State& state) {
  AlignedBytes bytes(32);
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
  AlignedBytes bytes(32), shadow(0);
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
  AlignedBytes bytes(32);
  for (auto _ : state) {
    std::memset(bytes.data(), 36, kBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kBytes));
}

void libcMemcpy(benchmark::State& state) {
  AlignedBytes bytes(32), shadow(0);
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
