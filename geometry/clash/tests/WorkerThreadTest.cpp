/*
 * Runs a fetcher and one worker over twenty pairs of cubes, once normally and once cancelled, and
 * checks that both runs finish. Index pairs enter through one queue, the fetcher loads their
 * geometries and passes them on through a second, and the worker adds what it finds to the
 * conflict list.
 */
#include "ClashTestWorld.h"

#include <qzClashComputationLib/ConflictList.h>
#include <qzClashComputationLib/DataFetcher.h>
#include <qzClashComputationLib/WorkerThread.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using assemblytest::cube;
using clashtest::V3;

TEST(WorkerThread, EveryPairIsGivenBackToTheFetcherTestedOrCancelled) {
  // Each group B geometry takes every credit: a pair the worker kept would
  // stop the fetcher for good.
  for (const bool cancel : {false, true}) {
    clashtest::World world;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
    for (int i = 0; i < 20; ++i) {
      // Partners lie 0.5 apart and successive pairs 3 apart, so each pair is expected to give one
      // conflict.
      const std::uint32_t a = world.addPart(cube(V3(3.0f * float(i), 0, 0)));
      list.emplace_back(a, world.addPart(cube(V3(3.0f * float(i) + 0.5f, 0, 0))));
    }
    clashtest::InstanceDB db(world);
    clashtest::Loader loader(world);
    clash::DataFetcher::tPairQueue pairs(10);
    clash::DataFetcher::tGeometryQueue geometries(10);
    clash::DataFetcher fetcher(&db, &loader, pairs, geometries, 12);
    fetcher.setNoWorkers(1);
    clash::ConflictList conflicts;
    clashtest::RecordingNotifier notifier;
    // Cancelled before either thread starts, so the expected conflict count is exactly 0.
    if (cancel) notifier.cancelNow();
    clash::WorkerThread worker(conflicts, geometries);
    worker.setDataFetcher(&fetcher);
    worker.setClearanceValue(0.0f);
    worker.setProgressNotifier(&notifier);
    worker.start();
    fetcher.start();
    auto producer = std::async(std::launch::async, [&] {
      for (const auto& p : list) pairs.push(new std::pair<std::uint32_t, std::uint32_t>(p));
      // The fetcher is the single consumer of this queue.
      pairs.closeAndWait(1);
    });
    if (producer.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << "the fetcher stopped";
      std::_Exit(1);
    }
    worker.join();
    fetcher.join();
    EXPECT_EQ(fetcher.getStatus(), clash::SrcGeometryLoaderInterface::ST_Ok);
    // Twenty pairs of two distinct parts make 40 loads, cancelled or not.
    EXPECT_EQ(loader.totalLoads(), 40);
    EXPECT_EQ(conflicts.getConflicts().size(), cancel ? 0u : 20u);
    EXPECT_EQ(worker.getNoNonSymmetricConflicts(), 0u);
  }
}

} // namespace
