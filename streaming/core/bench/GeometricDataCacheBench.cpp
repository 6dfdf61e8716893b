// Loading the client cache's index ("cache.dat") of many builds, one record
// each, swept over the number of build keys: the time per key stays flat
// when the keys are looked up by hash.

#include <LiveGenCore/GeometricDataCache.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

template <typename T> void put(std::string& out, T value) {
  char bytes[sizeof(T)];
  std::memcpy(bytes, &value, sizeof(T));
  out.append(bytes, sizeof(T));
}

/// "cache.dat" of `keys` builds, each with one 1-byte file.
std::string index(std::uint32_t keys) {
  std::string bytes = "OTFL";
  put<std::uint16_t>(bytes, 1);
  put<std::uint16_t>(bytes, 0);
  put<std::uint32_t>(bytes, keys);
  for (std::uint32_t k = 0; k < keys; ++k) {
    const std::string key = "77-" + std::to_string(k) + "~m";
    put<std::uint32_t>(bytes, std::uint32_t(key.size()));
    bytes += key;
  }
  put<std::uint32_t>(bytes, keys);
  for (std::uint32_t k = 0; k < keys; ++k) {
    put<std::uint32_t>(bytes, 1);
    put<std::int64_t>(bytes, 1);
    put<std::uint32_t>(bytes, 101);
    put<std::uint32_t>(bytes, 1);
    put<std::uint32_t>(bytes, k);
  }
  return bytes;
}

void BM_CacheIndexLoad(benchmark::State& state) {
  const std::uint32_t keys = std::uint32_t(state.range(0));
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("cache-index-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  {
    const std::string bytes = index(keys);
    std::ofstream((folder / "cache.dat").string(), std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  {
    ofLoader::GeometricDataCache cache(folder.string(), 0, 0);
    for (auto _ : state) {
      const bool loaded = cache.loadCache();
      benchmark::DoNotOptimize(loaded);
      if (!loaded || cache.getCurrentDiskSize() != keys) state.SkipWithError("the index did not load whole");
    }
  }
  state.SetItemsProcessed(state.iterations() * keys);
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_CacheIndexLoad)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Unit(benchmark::kMillisecond);

} // namespace
