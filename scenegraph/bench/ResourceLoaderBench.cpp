// Background loading: 100k CPU load requests of 10 to 100 KB read from one
// scene file by 8 workers while the main thread finalizes them frame by frame
// (10 ms budget), beside the floor of that work: 8 threads doing the same
// preads into new buffers with nothing around them, and the same with the
// blocks handed to the main thread and freed there once a frame within the
// same budget. The file sits in the page cache, so all measure the loader's
// overhead, not the disk.

#include "ResourceTestSupport.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace qztest;
using Blob = TestBlob<0>;

constexpr int kRequests = 100000;
constexpr int kWorkers = 8;
constexpr std::uint64_t kFileBytes = std::uint64_t(64) << 20;

struct Block {
  std::uint64_t offset;
  std::uint32_t size;
};

/// The scene file and the blocks the requests read, made once.
struct Fixture {
  Fixture() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::qzDynamicLoadingResource::CreateLoadPolicies();
    Blob::RegisterRequests();
    char pattern[] = "/tmp/qzLoaderBench.XXXXXX";
    const int fd = ::mkstemp(pattern);
    path = pattern;
    std::string chunk(1 << 20, 'x');
    for (std::uint64_t written = 0; written < kFileBytes; written += chunk.size())
      if (::write(fd, chunk.data(), chunk.size()) != ssize_t(chunk.size())) break;
    ::close(fd);
    std::mt19937 random(7);
    for (int i = 0; i < kRequests; ++i) {
      const std::uint32_t size = 10 * 1024 + random() % (90 * 1024);
      blocks.push_back({random() % (kFileBytes - size), size});
    }
  }
  ~Fixture() { ::unlink(path.c_str()); }

  std::string path;
  std::vector<Block> blocks;
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

/// Every request finalizes into one sink resource, which frees the previous
/// block: memory stays bounded by the loader's budget.
class SinkClient : public TestClient, public qz::qzDynamicResourceProvider {
public:
  // Asked once by each load request as it finalizes (the ids are unique, so
  // nothing merges away).
  qz::qzDynamicLoadingResource* getDynamicResourceFromID(std::uint64_t, bool) override {
    ++mFinalized;
    return &mSink;
  }
  Blob mSink{0, 0};
  int mFinalized = 0;
};

void BM_LoaderRequests(benchmark::State& state) {
  Fixture& f = fixture();
  double frames = 0, frameMsSum = 0, frameMsMax = 0, framesOverBudget = 0, makeMsSum = 0;
  for (auto _ : state) {
    qzHighResTimer making;
    making.start();
    SinkClient client;
    qz::qzRC_SchedulerThread scheduler(kWorkers);
    scheduler.setResourceRequestClients({&client});
    scheduler.startThread();
    Blob::Handler handler;
    handler.mResourceFilePath = f.path;
    for (int i = 0; i < kRequests; ++i) {
      handler.mStreamOffset = f.blocks[std::size_t(i)].offset;
      handler.mCPUSize = f.blocks[std::size_t(i)].size;
      auto* request = qz::qzDynamicLoadingResource::CreateCPULoadRequest(std::uint64_t(i), &client, handler);
      request->editSchedulingPolicy().setThreadingPolicy(qz::qzRequestInterface::TP_WORKING_THREAD);
      client.add(request);
    }
    makeMsSum += making.getElapsedTimeInMilliSec();
    scheduler.notifyScheduler();
    qzHighResTimer frame;
    while (client.mFinalized < kRequests) {
      frame.start();
      scheduler.mainthread_retrieveData(nullptr);
      scheduler.finalizeRequests(nullptr, 10);
      const double ms = frame.getElapsedTimeInMilliSec();
      frames += 1;
      frameMsSum += ms;
      frameMsMax = std::max(frameMsMax, ms);
      if (ms > 11.0) ++framesOverBudget;  // budget + 1 ms
      qz::qzThread::usleep(1000);  // the rest of a frame
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["frame_ms_avg"] = frames > 0 ? frameMsSum / frames : 0;
  state.counters["frame_ms_max"] = frameMsMax;
  state.counters["frames_over_budget"] = framesOverBudget;
  state.counters["frames"] = frames;
  // The part of each run before the loader is woken: making the loader and
  // its workers, then making the requests and handing them to the client.
  state.counters["make_ms"] = makeMsSum / double(state.iterations());
}
BENCHMARK(BM_LoaderRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_RawParallelPread(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&] {
        const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        for (int i = next++; i < kRequests; i = next++) {
          const Block& block = f.blocks[std::size_t(i)];
          std::unique_ptr<std::byte[]> data(new std::byte[block.size]);
          benchmark::DoNotOptimize(::pread(fd, data.get(), block.size, off_t(block.offset)));
        }
        ::close(fd);
      });
    }
    for (std::thread& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RawParallelPread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/// The same preads with the blocks kept as the loader must keep them: handed
/// to the main thread, which frees what arrived once a frame (1 ms apart, as
/// above), and no more than the loader's default budget held at once. The
/// workers pay the page faults of fresh blocks, as the loader's do.
void BM_RawParallelPreadHeldForAFrame(benchmark::State& state) {
  Fixture& f = fixture();
  constexpr std::uint64_t kBudget = qz::qzRC_SchedulerThread::kDefaultMaxThreadMemory;
  for (auto _ : state) {
    std::atomic<int> next{0};
    std::atomic<std::uint64_t> held{0};
    std::atomic<int> delivered{0};
    std::mutex handOff;
    std::vector<std::pair<std::byte*, std::uint32_t>> arrived;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWorkers; ++t) {
      threads.emplace_back([&] {
        const int fd = ::open(f.path.c_str(), O_RDONLY | O_CLOEXEC);
        for (int i = next++; i < kRequests; i = next++) {
          const Block& block = f.blocks[std::size_t(i)];
          // As the loader's budget: a block that does not fit waits, unless
          // nothing is held.
          for (std::uint64_t now = held.load(); now != 0 && now + block.size > kBudget; now = held.load())
            std::this_thread::yield();
          held += block.size;
          auto* data = new std::byte[block.size];
          benchmark::DoNotOptimize(::pread(fd, data, block.size, off_t(block.offset)));
          const std::lock_guard<std::mutex> lock(handOff);
          arrived.emplace_back(data, block.size);
        }
        ::close(fd);
      });
    }
    std::vector<std::pair<std::byte*, std::uint32_t>> frame;
    while (delivered < kRequests) {
      {
        const std::lock_guard<std::mutex> lock(handOff);
        frame.swap(arrived);
      }
      for (const auto& [data, size] : frame) {
        delete[] data;
        held -= size;
      }
      delivered += int(frame.size());
      frame.clear();
      qz::qzThread::usleep(1000);
    }
    for (std::thread& thread : threads) thread.join();
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RawParallelPreadHeldForAFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
