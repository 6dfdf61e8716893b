// The id lists' union, intersection and difference of two 5 M-id lists,
// beside CRoaring doing the same job on the same ids: both start from the
// two sorted arrays and end with the result as a sorted array (CRoaring
// builds its two bitmaps, runs the operation and writes the array out). Two
// inputs: ids spread at random over the 30-bit range, and dense runs that
// overlap by half, as part-instance results of a build are.

#include <TaskCore/IdList.h>

#include <benchmark/benchmark.h>

#include <roaring/roaring.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using kv::BuildSource;
using kv::client::IdList;
using Values = IdList::tValues;

constexpr std::size_t kCount = 5'000'000;

Values Spread(std::uint32_t seed) {
  std::mt19937 random(seed);
  Values values(kCount);
  for (std::uint32_t& value : values) value = random() & 0x3FFFFFFFu;
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

/// Runs of 1 to 20 consecutive ids with gaps, the second list shifted so
/// that about half the ids are shared.
Values Runs(std::uint32_t seed, std::uint32_t shift) {
  std::mt19937 random(seed);
  Values values;
  values.reserve(kCount);
  std::uint32_t next = shift;
  while (values.size() < kCount) {
    const std::uint32_t run = 1 + random() % 20;
    for (std::uint32_t i = 0; i < run && values.size() < kCount; ++i) values.push_back(next++);
    next += random() % 20;
  }
  return values;
}

struct Inputs {
  Values a, b;
};

const Inputs& InputsOf(int kind) {
  static const Inputs spread{Spread(1), Spread(2)};
  static const Inputs runs{Runs(3, 0), Runs(4, 5)};
  return kind == 0 ? spread : runs;
}

enum Operation { kUnion, kIntersection, kDifference };

void Ours(benchmark::State& state) {
  const Inputs& inputs = InputsOf(static_cast<int>(state.range(0)));
  const auto operation = static_cast<Operation>(state.range(1));
  IdList other;
  other.editList(BuildSource) = inputs.b;
  std::size_t size = 0;
  for (auto _ : state) {
    IdList list;
    list.editList(BuildSource) = inputs.a;
    switch (operation) {
    case kUnion:
      list.insertFromConst(other);
      break;
    case kIntersection:
      list.intersectWith(other);
      break;
    case kDifference:
      list.remove(other);
      break;
    }
    size = list.size(BuildSource);
    benchmark::DoNotOptimize(list.data(BuildSource));
  }
  state.counters["ids"] = static_cast<double>(size);
}

void CRoaring(benchmark::State& state) {
  const Inputs& inputs = InputsOf(static_cast<int>(state.range(0)));
  const auto operation = static_cast<Operation>(state.range(1));
  std::size_t size = 0;
  Values out;
  for (auto _ : state) {
    roaring_bitmap_t* a = roaring_bitmap_of_ptr(inputs.a.size(), inputs.a.data());
    roaring_bitmap_t* b = roaring_bitmap_of_ptr(inputs.b.size(), inputs.b.data());
    switch (operation) {
    case kUnion:
      roaring_bitmap_or_inplace(a, b);
      break;
    case kIntersection:
      roaring_bitmap_and_inplace(a, b);
      break;
    case kDifference:
      roaring_bitmap_andnot_inplace(a, b);
      break;
    }
    out.resize(roaring_bitmap_get_cardinality(a));
    roaring_bitmap_to_uint32_array(a, out.data());
    size = out.size();
    benchmark::DoNotOptimize(out.data());
    roaring_bitmap_free(a);
    roaring_bitmap_free(b);
  }
  state.counters["ids"] = static_cast<double>(size);
}

void Arguments(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"runs", "op"});
  for (int kind : {0, 1})
    for (int operation : {kUnion, kIntersection, kDifference}) benchmark->Args({kind, operation});
  benchmark->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(Ours)->Apply(Arguments);
BENCHMARK(CRoaring)->Apply(Arguments);
