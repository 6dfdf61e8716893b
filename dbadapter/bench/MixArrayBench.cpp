// The part-instance mix array of 5 M ids in runs of 1 to 20, beside
// CRoaring's run-optimised portable serialisation of the same ids: both
// start from the sorted array and end with the bytes to send. Then the
// parameters of a list filter of 1 M ids as the stored form holds them (one
// QVariant per id), through the whole builder.

#include <KevraneDBAdapter/FilterImplementationKevrane.h>
#include <KevraneDBAdapter/MixArray.h>

#include "SolverResultReader.h"

#include <TaskCore/Filter.h>

#include <benchmark/benchmark.h>

#include <roaring/roaring.h>

#include <QVariantList>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace {

// The ids ascend strictly from 1. After a run, next is already one past its last id, and the gap
// adds at least 1 more, so neighbouring runs never join: ids 1 to 5 leave next at 6, and a gap of
// 3 starts the next run at 9. The fixed seed gives each benchmark run the same ids; the last run
// is cut short at count.
std::vector<std::uint32_t> RunsOfIds(std::size_t count) {
  std::mt19937 random(31);
  std::vector<std::uint32_t> ids;
  ids.reserve(count);
  std::uint32_t next = 1;
  while (ids.size() < count) {
    const std::uint32_t run = random() % 20 + 1;
    for (std::uint32_t i = 0; i < run && ids.size() < count; ++i) ids.push_back(next++);
    next += random() % 20 + 1;
  }
  return ids;
}

// Built on the first call and then shared. The benchmarks call this before their timed loops, so
// generating the ids is not measured.
const std::vector<std::uint32_t>& Ids() {
  static const std::vector<std::uint32_t> ids = RunsOfIds(5'000'000);
  return ids;
}

void BM_MixArrayEncode(benchmark::State& state) {
  const auto& ids = Ids();
  std::vector<std::int32_t> mix;
  std::vector<char> bytes;
  for (auto _ : state) {
    kv::kvimpl::EncodeMixArray(ids.begin(), ids.end(), mix);
    // Each mix element is an int32, hence four bytes. Both vectors live outside the loop, so later
    // iterations can reuse their capacity.
    bytes.resize(mix.size() * 4);
    std::memcpy(bytes.data(), mix.data(), bytes.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_MixArrayEncode)->Unit(benchmark::kMillisecond);

void BM_RoaringRunSerialise(benchmark::State& state) {
  const auto& ids = Ids();
  std::vector<char> bytes;
  for (auto _ : state) {
    roaring_bitmap_t* bitmap = roaring_bitmap_of_ptr(ids.size(), ids.data());
    // Must come before the size is asked for, because converting containers to runs changes the
    // serialised size.
    roaring_bitmap_run_optimize(bitmap);
    bytes.resize(roaring_bitmap_portable_size_in_bytes(bitmap));
    roaring_bitmap_portable_serialize(bitmap, bytes.data());
    roaring_bitmap_free(bitmap);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["bytes"] = double(bytes.size());
}
BENCHMARK(BM_RoaringRunSerialise)->Unit(benchmark::kMillisecond);

// A solver's answer of the same 5 M ids read back into the id list, beside
// CRoaring reading its serialisation and listing the ids.
void BM_MixArrayDecode(benchmark::State& state) {
  std::vector<std::int32_t> mix;
  kv::kvimpl::EncodeMixArray(Ids().begin(), Ids().end(), mix);
  // The decoder takes a vector of int, so the copy is made ahead of the timed loop.
  const std::vector<int> answer(mix.begin(), mix.end());
  std::vector<std::uint32_t> ids;
  for (auto _ : state) {
    if (!kv::kvimpl::filtermgrprivate::SolverResultReader::DecodePartInstances(answer, ids))
      state.SkipWithError("the answer did not decode");
    benchmark::DoNotOptimize(ids.data());
  }
  // Compared once after timing, so the check costs nothing in the measured result.
  if (ids != Ids()) state.SkipWithError("decoded ids differ");
}
BENCHMARK(BM_MixArrayDecode)->Unit(benchmark::kMillisecond);

void BM_RoaringDeserialiseToArray(benchmark::State& state) {
  const auto& source = Ids();
  roaring_bitmap_t* bitmap = roaring_bitmap_of_ptr(source.size(), source.data());
  roaring_bitmap_run_optimize(bitmap);
  std::vector<char> bytes(roaring_bitmap_portable_size_in_bytes(bitmap));
  roaring_bitmap_portable_serialize(bitmap, bytes.data());
  roaring_bitmap_free(bitmap);
  std::vector<std::uint32_t> ids;
  for (auto _ : state) {
    roaring_bitmap_t* read = roaring_bitmap_portable_deserialize_safe(bytes.data(), bytes.size());
    // The array must have its full size first: roaring_bitmap_to_uint32_array writes as many
    // values as the cardinality and checks no bound.
    ids.resize(roaring_bitmap_get_cardinality(read));
    roaring_bitmap_to_uint32_array(read, ids.data());
    roaring_bitmap_free(read);
    benchmark::DoNotOptimize(ids.data());
  }
  if (ids != source) state.SkipWithError("decoded ids differ");
}
BENCHMARK(BM_RoaringDeserialiseToArray)->Unit(benchmark::kMillisecond);

void BM_ListFilterParameters(benchmark::State& state) {
  const auto& ids = Ids();
  QVariantList data;
  data.reserve(1'000'000);
  // Stepping by 7 gives a million different ids, as 7 shares no factor with 5,000,000, but not in
  // sorted order: i = 714,285 reads index 4,999,995 and the next i wraps round to index 2.
  for (std::size_t i = 0; i < 1'000'000; ++i) data.push_back(ids[(i * 7) % ids.size()]);
  kv::client::Filter filter(kv::client::Filter::FilterId(QByteArray("l")),
                            {kv::client::Filter::PartInstancesListFilter, kv::client::Filter::GenericSet});
  filter.setFilterData(data, "build");
  for (auto _ : state) {
    // Fresh in each iteration, so allocating the parameter buffers is part of the measured time.
    kv::kvimpl::FilterImplementationKevrane::tParameters parameters;
    QString error;
    benchmark::DoNotOptimize(kv::kvimpl::FilterImplementationKevrane::BuildSqlFunctionParameters(
        nullptr, &filter, parameters, error, nullptr, nullptr));
  }
}
BENCHMARK(BM_ListFilterParameters)->Unit(benchmark::kMillisecond);

} // namespace
