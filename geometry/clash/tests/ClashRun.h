#pragma once

// Runs one computation with a time limit: a computation that never returns
// (a fetcher left waiting for credits) fails the test program at once
// instead of holding it until ctest's own limit.

#include <qzClashComputationLib/ClashTesting.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <list>
#include <vector>

namespace clashtest {

inline bool computeWithin(const clash::InstanceDBInterface& instances, clash::SrcGeometryLoaderInterface& loader,
                          const std::vector<std::uint32_t>& groupA, const std::vector<std::uint32_t>& groupB,
                          const clash::ClashTesting::tClashParameters& parameters,
                          std::list<clash::ConflictData>& conflicts, qz::qzProgressNotifierInterface* notifier,
                          std::chrono::seconds limit = std::chrono::seconds(120)) {
  auto run = std::async(std::launch::async, [&] {
    return clash::ClashTesting::ComputeConflictsBetweenGroups(instances, loader, groupA, groupB, parameters,
                                                              conflicts, notifier);
  });
  if (run.wait_for(limit) != std::future_status::ready) {
    std::fprintf(stderr, "the clash computation did not return within %lld s\n", (long long)limit.count());
    std::fflush(stderr);
    std::_Exit(1);
  }
  return run.get();
}

} // namespace clashtest
