// Writing and reading object streams in memory: many small objects (the
// per-record and per-field cost: registration, key resolution, one virtual
// call per value) and a few large arrays (bytes per second against a plain
// copy of the same bytes into new memory, the bound of any reader).

#include "StreamTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace qztest;

// A root over count holders, each with a name and a shared array of eight
// points: the shape of a flat scene.
qz::qzPointer<TestHolder> flatScene(int count) {
  qz::qzPointer<TestHolder> root(new TestHolder());
  auto* shared = new qz::qzVector3fArray(8, new Wm4::Vector3<float>[8]());
  for (int i = 0; i < count; ++i) {
    auto* child = new TestHolder();
    child->SetName("part " + std::to_string(i));
    child->refs.emplace_back(shared);
    root->refs.emplace_back(child);
  }
  return root;
}

qz::qzPointer<qz::qzObject> bigArrays(int count, int points) {
  qz::qzPointer<TestHolder> root(new TestHolder());
  for (int i = 0; i < count; ++i)
    root->refs.emplace_back(new qz::qzVector3fArray(points, new Wm4::Vector3<float>[std::size_t(points)]()));
  return root.get();
}

std::string save(qz::qzObject* root) {
  qzBaseStream stream;
  stream.SetVersion(qz::qzStreamVersion(6, 32));
  stream.InsertTopLevel(root);
  return saveToString(stream);
}

void BM_SaveObjects(benchmark::State& state) {
  ScopedRegistry registry;
  const auto root = flatScene(int(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) bytes = save(root).size();
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_SaveObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadObjects(benchmark::State& state) {
  ScopedRegistry registry;
  const std::string bytes = save(flatScene(int(state.range(0))));
  for (auto _ : state) {
    qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion(6, 32));
    benchmark::DoNotOptimize(stream.Load(bytes.data(), bytes.size()));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoadArrays(benchmark::State& state) {
  ScopedRegistry registry;
  const std::string bytes = save(bigArrays(16, int(state.range(0))));
  for (auto _ : state) {
    qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion(6, 32));
    benchmark::DoNotOptimize(stream.Load(bytes.data(), bytes.size()));
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadArrays)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// The bound: copying the same bytes into freshly allocated storage, as a
// reader must (the page faults of new memory dominate both).
void BM_MemcpyArrays(benchmark::State& state) {
  const std::size_t bytes = 16 * 12 * std::size_t(state.range(0));
  std::string source(bytes, 'x');
  for (auto _ : state) {
    std::unique_ptr<char[]> target(new char[bytes]);
    std::memcpy(target.get(), source.data(), bytes);
    benchmark::DoNotOptimize(target.get());
  }
  state.SetBytesProcessed(int64_t(state.iterations() * bytes));
}
BENCHMARK(BM_MemcpyArrays)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

} // namespace
