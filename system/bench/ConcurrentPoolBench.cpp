// The global worker pool: a million trivial jobs (the cost of the batching
// itself), a thousand jobs of real work, and jobs that emit jobs. Beside
// it, the same work split by hand over std::thread, one equal slice per
// thread, which is what a caller would write without the pool.

#include <qzSystem/qzConcurrentPool.h>
#include <qzSystem/qzMapFunctor.h>
#include <qzSystem/qzSystemInit.h>
#include <qzSystem/qzSystemUtils.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Programs run the pool in a fully initialised library.
struct Library {
  // The static object sLibrary runs this before main and its destructor after main returns, so the
  // library is up while the benchmarks run.
  Library() { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
  ~Library() { qz::terminateQzSystem(); }
} sLibrary;

using qz::concurrentImpl::MapFunctor;
using qz::concurrentImpl::MapFunctorJob;

// A few microseconds of arithmetic that the compiler cannot drop.
double work(int seed, int rounds) {
  // Every round needs the result of the one before, so the rounds of one job cannot be computed
  // side by side. After n rounds x is about sqrt(seed * seed + n): seed 3 and one round give
  // sqrt(10).
  double x = seed;
  for (int i = 0; i < rounds; ++i) x = std::sqrt(x * x + 1.0);
  return x;
}

void runMap(benchmark::State& state, int rounds) {
  const auto count = static_cast<std::size_t>(state.range(0));
  std::vector<int> inputs(count);
  for (std::size_t i = 0; i < count; ++i) inputs[i] = static_cast<int>(i);
  std::vector<double> results(count);
  auto functor = [rounds](const int& in, double& out) { out = work(in, rounds); };
  MapFunctor<int, double, decltype(functor)> map(functor);
  for (auto _ : state) {
    // The jobs are allocated anew in every iteration, so that cost is part of the pool's measured
    // time; runSlices has no counterpart to it.
    std::vector<MapFunctorJob<int, double>*> jobs(count);
    for (std::size_t i = 0; i < count; ++i)
      jobs[i] = new MapFunctorJob<int, double>{&inputs[i], &results[i]};
    qz::concurrent::GetConcurrentPool().run(jobs, map, 64);
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void runSlices(benchmark::State& state, int rounds) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto threads = static_cast<std::size_t>(qz::qzSystemUtils::GetIdealThreadCount());
  std::vector<double> results(count);
  for (auto _ : state) {
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < threads; ++t)
      workers.emplace_back([&, t] {
        // Slice t ends where slice t + 1 begins, so each index is computed once and no two threads
        // write the same element. With 1000 items and 3 threads the bounds are 0, 333, 666 and
        // 1000. t is captured by value because the loop changes it while workers already run.
        for (std::size_t i = t * count / threads; i < (t + 1) * count / threads; ++i)
          results[i] = work(static_cast<int>(i), rounds);
      });
    // Joining ends all use of the captured references before results is read; destroying a thread
    // that is still joinable would terminate the program.
    for (std::thread& w : workers) w.join();
    benchmark::DoNotOptimize(results.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
}

void BM_PoolTrivialJobs(benchmark::State& state) { runMap(state, 1); }
void BM_SlicesTrivialJobs(benchmark::State& state) { runSlices(state, 1); }
void BM_PoolWorkJobs(benchmark::State& state) { runMap(state, 2000); }
void BM_SlicesWorkJobs(benchmark::State& state) { runSlices(state, 2000); }

struct Node {
  int mId;
};

class TreeSolver
    : public qz::ConcurrentPool::RecursiveSolverInterface<Node, qz::concurrentImpl::ReduceDummy,
                                                          TreeSolver> {
public:
  explicit TreeSolver(int size) : mSize(size) {}
  void processJob(Node* node, std::vector<Node*>& emitted) {
    benchmark::DoNotOptimize(work(node->mId, 50));
    // Nodes are numbered as in a binary heap, so each id above 0 has exactly one parent and is
    // emitted once. With mSize 6, node 2 emits 5 but not 6, and node 3 emits nothing.
    for (int child : {2 * node->mId + 1, 2 * node->mId + 2})
      if (child < mSize) emitted.push_back(new Node{child});
  }

private:
  int mSize;
};

void BM_PoolEmittedTree(benchmark::State& state) {
  TreeSolver solver(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<Node*> root{new Node{0}};
    qz::concurrent::GetConcurrentPool().run(root, solver, 64);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Real time is the measure because the work runs on other threads, whose CPU time the benchmark's
// own thread does not show.
BENCHMARK(BM_PoolTrivialJobs)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlicesTrivialJobs)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PoolWorkJobs)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SlicesWorkJobs)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PoolEmittedTree)->Arg(1 << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
