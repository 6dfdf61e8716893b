#include "SoftFeedValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

// A machine where starting a thread runs out of memory, which cannot be
// had here: while armed on a thread, that thread's allocation after the
// given number of others is refused once. Every allocation is otherwise
// the standard one (malloc, freed by the standard operator delete).
namespace {
thread_local int tAllocationsBeforeRefusal = -1;
} // namespace

void* operator new(std::size_t size) {
  if (tAllocationsBeforeRefusal >= 0 && tAllocationsBeforeRefusal-- == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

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

// Starting a thread allocates its state: when that fails, with other
// threads already running the tasks, the task runs on the calling thread
// as when the system refuses the thread, and the call returns once all
// ended. A refusal before any thread started reaches the caller with no
// task run.
TEST(SoftFeedValues, AThreadWithoutMemoryToStartRunsItsTaskOnTheCaller) {
  for (int refused = 0; refused < 6; ++refused) {
    SCOPED_TRACE(refused);
    std::vector<int> seen(4, 0);
    bool threw = false;
    tAllocationsBeforeRefusal = refused;
    try {
      kv::soft::forEachRange(400, 4, [&](std::uint32_t part, std::size_t begin, std::size_t end) {
        seen[part] += int(end - begin);
      });
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    tAllocationsBeforeRefusal = -1;
    EXPECT_EQ(seen, threw ? std::vector<int>(4, 0) : std::vector<int>(4, 100));

    std::atomic<int> ended{0};
    const auto task = [&] { ++ended; };
    threw = false;
    tAllocationsBeforeRefusal = refused;
    try {
      kv::soft::runTogether(task, task, task, task);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    tAllocationsBeforeRefusal = -1;
    EXPECT_EQ(ended, threw ? 0 : 4);
  }
}

} // namespace
