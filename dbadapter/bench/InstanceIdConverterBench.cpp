// The conversion of every solver answer: 3.35 M part-instance ids in ranges
// of 1 to 200 over a build of 4 M part instances, each of a geometry
// instance drawn at random among 4 M, give about 2.27 M distinct geometry
// ids. Beside CRoaring doing the same work from the same ranges: the table
// look-up, roaring_bitmap_add_many, and the sorted array out. Then a
// one-range conversion on a build of 10^8 geometry instances, which must
// cost the words it touches, not a clearing of the whole 12.5 MB bit set.

#include <KevraneDBAdapter/InstanceIdToGeomIdCache.h>
#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>

#include <TaskCore/IdVectors.h>

#include "BenchTables.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using adaptertest::BuildTable;
using adaptertest::LoadTable;
using kv::client::InstanceIdToGeomIdCache;
using kv::client::InstanceIdToGeomIdConverter;

constexpr std::uint64_t kInputIds = 3'350'000;

// Disjoint ranges of 1 to 200 ids, in id order, kInputIds ids in all.
const std::vector<int>& Ranges() {
  static const std::vector<int> ranges = [] {
    std::mt19937 random(11);
    std::vector<int> out;
    std::uint64_t taken = 0;
    std::uint32_t next = 1;
    while (taken < kInputIds) {
      const std::uint32_t length = std::uint32_t(std::min<std::uint64_t>(random() % 200 + 1, kInputIds - taken));
      out.push_back(int(next));
      out.push_back(int(next + length - 1));
      taken += length;
      next += length + random() % 20; // ends near 3.7 M, inside the build
    }
    return out;
  }();
  return ranges;
}

void BM_ConverterRanges(benchmark::State& state) {
  InstanceIdToGeomIdConverter converter(&BuildTable());
  kv::tGIIDVector out;
  for (auto _ : state) {
    if (!converter.getGeomIdFromInstanceIdArray(Ranges(), InstanceIdToGeomIdConverter::RangeArray, out))
      state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(out.getList(kv::BuildSource).data());
  }
  state.counters["geometry_ids"] = double(out.getList(kv::BuildSource).size());
}
BENCHMARK(BM_ConverterRanges)->Unit(benchmark::kMillisecond);

void BM_RoaringRanges(benchmark::State& state) {
  const std::vector<std::uint32_t>& table = BuildTable().getGeometryIdByInstanceId();
  const std::vector<int>& ranges = Ranges();
  std::vector<std::uint32_t> looked;
  looked.reserve(kInputIds);
  std::vector<std::uint32_t> out;
  for (auto _ : state) {
    adaptertest::RoaringRangeUnion(table, ranges, looked, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["geometry_ids"] = double(out.size());
}
BENCHMARK(BM_RoaringRanges)->Unit(benchmark::kMillisecond);

void BM_OneRangeOnAHugeBuild(benchmark::State& state) {
  static const std::unique_ptr<InstanceIdToGeomIdCache> cache = [] {
    std::vector<std::uint32_t> geometry(1000);
    for (std::uint32_t i = 0; i < 1000; ++i) geometry[i] = 50'000'000 + i;
    geometry.back() = 100'000'000;
    return LoadTable(100'000'000, geometry);
  }();
  InstanceIdToGeomIdConverter converter(cache.get());
  kv::tGIIDVector out;
  const std::vector<int> range{10, 20};
  for (auto _ : state) {
    converter.getGeomIdFromInstanceIdArray(range, InstanceIdToGeomIdConverter::RangeArray, out);
    benchmark::DoNotOptimize(out.getList(kv::BuildSource).data());
  }
  if (out.getList(kv::BuildSource).size() != 11) state.SkipWithError("wrong answer");
}
BENCHMARK(BM_OneRangeOnAHugeBuild)->Unit(benchmark::kMicrosecond);

} // namespace
