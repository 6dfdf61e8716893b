// One batch of 40 tile-sized jobs (the tiles of a 1024 x 640 frame at
// T = 128) on the worker pool and on TBB's parallel_for, at 1, 8 and 15
// threads. The "Empty" runs do no work per job and show the per-batch
// overhead alone; the "Tile" runs clear and sum one 128 x 128 tile per job.

#include <qzSoftwareRenderer/srThreadPool.h>

#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>

#include <cstdint>
#include <vector>

namespace {

constexpr std::uint32_t kJobs = 40;
constexpr std::size_t kTileWords = 128 * 128;

struct tTiles {
  std::vector<std::uint32_t> words = std::vector<std::uint32_t>(kJobs * kTileWords);
  std::vector<std::uint64_t> sums = std::vector<std::uint64_t>(kJobs);
  bool work = false;
};

void runJob(tTiles& tiles, std::uint32_t job) {
  if (!tiles.work) return;
  std::uint32_t* tile = tiles.words.data() + job * kTileWords;
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < kTileWords; ++i) {
    tile[i] = std::uint32_t(i) ^ job;
    sum += tile[i];
  }
  tiles.sums[job] = sum;
}

struct tTileFunctor {
  void operator()(std::uint32_t job, std::uint32_t, void* data) const { runJob(*static_cast<tTiles*>(data), job); }
};

void initializeOnce() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    return true;
  }();
  (void)done;
}

void Pool(benchmark::State& state, bool work) {
  initializeOnce();
  tTiles tiles;
  tiles.work = work;
  sr::srThreadPool<tTileFunctor> pool(tTileFunctor(), std::uint32_t(state.range(0)));
  pool.setJobsData(kJobs, &tiles);
  for (auto _ : state) {
    pool.start();
    benchmark::DoNotOptimize(tiles.sums.data());
  }
}

void Tbb(benchmark::State& state, bool work) {
  tTiles tiles;
  tiles.work = work;
  oneapi::tbb::task_arena arena(int(state.range(0)));
  for (auto _ : state) {
    arena.execute([&] {
      oneapi::tbb::parallel_for(0u, kJobs, [&](std::uint32_t job) { runJob(tiles, job); });
    });
    benchmark::DoNotOptimize(tiles.sums.data());
  }
}

void PoolEmpty(benchmark::State& state) { Pool(state, false); }
void TbbEmpty(benchmark::State& state) { Tbb(state, false); }
void PoolTile(benchmark::State& state) { Pool(state, true); }
void TbbTile(benchmark::State& state) { Tbb(state, true); }

BENCHMARK(PoolEmpty)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();
BENCHMARK(TbbEmpty)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();
BENCHMARK(PoolTile)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();
BENCHMARK(TbbTile)->Arg(1)->Arg(8)->Arg(15)->UseRealTime();

} // namespace
