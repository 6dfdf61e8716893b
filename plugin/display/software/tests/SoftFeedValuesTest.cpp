#include "SoftFeedValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <numeric>
#include <stdexcept>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// A machine where starting a thread runs out of memory, which cannot be
// had here: while armed on a thread, that thread's allocation after the
// given number of others is refused once. Every allocation is otherwise
// malloc's, and the deletes that may free what these give are replaced
// with them: a sanitiser's own operator delete would take a block of
// malloc's for a mismatch (the libraries loaded with the program allocate
// through this operator new before main).
namespace {
thread_local int tAllocationsBeforeRefusal = -1;
} // namespace

void* operator new(std::size_t size) {
  if (tAllocationsBeforeRefusal >= 0 && tAllocationsBeforeRefusal-- == 0) throw std::bad_alloc();
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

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

// Pages are given back only where they lie wholly inside the block, and
// only for a block large enough to be split: the bytes around it, in the
// pages it shares with its neighbours, keep their values.
TEST(SoftFeedValues, PagesAreGivenBackOnlyInsideTheBlock) {
  const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
  const std::size_t mapped = std::size_t(40) << 20;
  auto* memory = static_cast<unsigned char*>(::mmap(nullptr, mapped, PROT_READ | PROT_WRITE,
                                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(memory, MAP_FAILED);
  struct Case {
    std::size_t offset;
    std::size_t bytes;
    bool released;
  };
  const Case cases[] = {
      {100, (std::size_t(17) << 20) + 3, true}, // unaligned at both ends
      {0, std::size_t(16) << 20, true},          // whole pages
      {page - 1, std::size_t(16) << 20, true},   // a page short of whole pages at its end
      {100, (std::size_t(16) << 20) - 1, false}, // too small to split
      {100, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset + c.bytes);
    std::fill(memory, memory + mapped, 0xAB);
    kv::soft::releaseInParts(memory + c.offset, c.bytes);
    const std::size_t first = (c.offset + page - 1) / page * page;
    const std::size_t end = (c.offset + c.bytes) / page * page;
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < mapped; ++i) {
      const bool inside = c.released && i >= first && i < end;
      wrong += memory[i] != (inside ? 0 : 0xAB) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0u);
  }
  ASSERT_EQ(::munmap(memory, mapped), 0);

  // Room made faulted keeps what a vector held; none asked, none made.
  for (const std::size_t count : {std::size_t(0), std::size_t(1000), std::size_t(5) << 20}) {
    std::vector<std::uint32_t> values(777);
    std::iota(values.begin(), values.end(), 1u);
    const std::vector<std::uint32_t> held = values;
    kv::soft::reserveFaulted(values, count);
    EXPECT_EQ(values, held);
    EXPECT_GE(values.capacity(), std::max(count, held.size()));
    kv::soft::freeInParts(values);
    EXPECT_EQ(values.capacity(), 0u);
  }
}

// Faulting pages in keeps every byte, those of a block already written and
// those around it, for a block split in parts and one that is not.
TEST(SoftFeedValues, FaultingPagesInKeepsEveryByte) {
  for (const std::size_t bytes : {(std::size_t(17) << 20) + 3, std::size_t(4) << 20}) {
    SCOPED_TRACE(bytes);
    std::vector<unsigned char> block(bytes + 200);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<unsigned char>(i * 7 + 1);
    const std::vector<unsigned char> written = block;
    kv::soft::faultInParts(block.data() + 100, bytes);
    EXPECT_TRUE(block == written);
  }
}

} // namespace
