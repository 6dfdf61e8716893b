#include "SoftFeedValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace {

// A task that throws on a worker thread would end the process; its failure
// reaches the caller once every task ended, the first in task order.
TEST(SoftFeedValues, WhatATaskThrowsReachesTheCallerOnceAllEnded) {
  std::atomic<int> ended{0};
  const auto fine = [&] { ++ended; };
  const auto fails = [&] {
    ++ended;
    throw std::runtime_error("first");
  };
  const auto failsToo = [&] {
    ++ended;
    throw std::logic_error("second");
  };
  for (int round = 0; round < 20; ++round) {
    ended = 0;
    try {
      kv::soft::runTogether(fine, fails, fine, failsToo);
      FAIL() << "nothing thrown";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "first");
    }
    EXPECT_EQ(ended, 4);
  }
  // The last task runs on the calling thread: its failure waits for the others too.
  ended = 0;
  EXPECT_THROW(kv::soft::runTogether(fine, fine, failsToo), std::logic_error);
  EXPECT_EQ(ended, 3);

  for (const std::uint32_t failing : {0u, 3u, 7u}) {
    std::vector<int> seen(8, 0);
    EXPECT_THROW(kv::soft::forEachRange(800, 8,
                                        [&](std::uint32_t part, std::size_t begin, std::size_t end) {
                                          seen[part] = int(end - begin);
                                          if (part == failing) throw std::runtime_error("part");
                                        }),
                 std::runtime_error);
    EXPECT_EQ(seen, std::vector<int>(8, 100)) << "failing part " << failing;
  }
}

} // namespace
