// Writing and reading object streams in memory: many small objects (the
// per-record and per-field cost: registration, key resolution, one virtual
// call per value), the same records under a sweep of distinct type names
// (the factory look-up of each record), and a few large arrays (bytes per
// second against a plain copy of the same bytes into new memory, the bound
// of any reader).

#include "StreamTestSupport.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <deque>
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

/// A holder saved under one of several type names, all of which load back
/// as plain holders: the records of a scene of many classes.
class RenamedHolder : public TestHolder {
public:
  explicit RenamedHolder(const qzRtti& type) : mType(type) {}
  const qzRtti& GetType() const override { return mType; }

private:
  const qzRtti& mType;
};

/// Type names "test.Holder.0" to "test.Holder.<count - 1>", each registered
/// to the holder's factory in the current registry. The records live to the
/// end of the run, since the registry and the saved objects point at them.
const std::deque<qzRtti>& renamedTypes(int count) {
  static std::deque<std::string> names;
  static std::deque<qzRtti> types;
  while (int(types.size()) < count) {
    names.push_back("test.Holder." + std::to_string(types.size()));
    types.emplace_back(names.back().c_str(), &TestHolder::TYPE);
  }
  for (int i = 0; i < count; ++i)
    qzRttiInterface::RegisterFactoryFunction(types[std::size_t(i)].GetName(), &TestHolder::Factory);
  return types;
}

// A root over count holders whose types take turns among typeCount names.
qz::qzPointer<TestHolder> manyTypesScene(int count, int typeCount) {
  const std::deque<qzRtti>& types = renamedTypes(typeCount);
  qz::qzPointer<TestHolder> root(new TestHolder());
  for (int i = 0; i < count; ++i) {
    auto* child = new RenamedHolder(types[std::size_t(i % typeCount)]);
    child->SetName("part " + std::to_string(i));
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

// The timed loop of the load benchmarks: a new stream reads the bytes.
void loadEachIteration(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    qzBaseStream stream;
    stream.SetVersion(qz::qzStreamVersion(6, 32));
    if (!stream.Load(bytes.data(), bytes.size())) state.SkipWithError("load failed");
  }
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
  loadEachIteration(state, bytes);
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadObjects)->Arg(100000)->Unit(benchmark::kMillisecond);

// 100,000 records under 1 to 64 type names: the cost per record should not
// grow with the number of types.
void BM_LoadObjectsOfManyTypes(benchmark::State& state) {
  ScopedRegistry registry;
  const std::string bytes = save(manyTypesScene(100000, int(state.range(0))));
  loadEachIteration(state, bytes);
  state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_LoadObjectsOfManyTypes)->Arg(1)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_LoadArrays(benchmark::State& state) {
  ScopedRegistry registry;
  const std::string bytes = save(bigArrays(16, int(state.range(0))));
  loadEachIteration(state, bytes);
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
