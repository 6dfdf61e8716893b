// The large-stack runner that assimp's recursive reads and writes go
// through: deep recursion fits, and a failure inside comes back to the caller.

#include "LargeStackCall.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

using fbxsdk_impl::runWithLargeStack;

namespace {

// Uses about a kilobyte of stack per level, as assimp's node recursion does.
int descend(int levels) {
  volatile char frame[1024];
  // Read back after the call, the frame stays in use throughout.
  frame[levels % 1024] = 1;
  if (levels == 0) return 0;
  const int below = descend(levels - 1);
  return below + frame[levels % 1024];
}

// The process's resident memory, from /proc.
std::int64_t residentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

} // namespace

TEST(LargeStackCall, RecursionFarBeyondAnOrdinaryStackFits) {
  // 100,000 kilobyte frames: twelve times an ordinary 8 MB stack.
  int reached = 0;
  std::string error;
  ASSERT_TRUE(runWithLargeStack([&] { reached = descend(100000); }, error)) << error;
  EXPECT_EQ(reached, 100000);
}

TEST(LargeStackCall, AnExceptionComesBackToTheCaller) {
  std::string error;
  EXPECT_THROW(runWithLargeStack([] { throw std::runtime_error("inside"); }, error), std::runtime_error);
  EXPECT_TRUE(error.empty());
}

TEST(LargeStackCall, AProcessEndedInsideACallEndsWithItsCode) {
  // exit runs the thread's thread-local destructors on the stack it was
  // called on: the large stack must not go under it.
#if defined(__SANITIZE_ADDRESS__)
  // The leak check at exit looks for the caller's pointers on the stack it
  // knows of, not the large one, and reports what they hold.
  GTEST_SKIP() << "the leak check at exit does not follow the large stack";
#endif
  std::string error;
  EXPECT_EXIT(runWithLargeStack([] { std::exit(3); }, error), ::testing::ExitedWithCode(3), "");
}

TEST(LargeStackCall, BelowTheLargeStackLiesAPageThatCannotBeTouched) {
  // A recursion past the bottom faults there rather than writing into
  // whatever is mapped below.
  std::string below;
  std::string error;
  ASSERT_TRUE(runWithLargeStack(
      [&below] {
        volatile char here = 0;
        const auto at = reinterpret_cast<std::uintptr_t>(&here);
        std::ifstream maps("/proc/self/maps");
        std::string previous;
        for (std::string line; std::getline(maps, line); previous = line) {
          std::uintptr_t start = 0, end = 0;
          if (std::sscanf(line.c_str(), "%zx-%zx", &start, &end) != 2 || at < start || at >= end) continue;
          std::uintptr_t guardStart = 0, guardEnd = 0;
          char rights[5] = {};
          if (std::sscanf(previous.c_str(), "%zx-%zx %4s", &guardStart, &guardEnd, rights) == 3 && guardEnd == start)
            below = rights;
          EXPECT_GE(end - start, std::uintptr_t(500) << 20) << line;
          break;
        }
      },
      error))
      << error;
  EXPECT_EQ(below, "---p");
}

TEST(LargeStackCall, AStackThatCannotBeHadIsReported) {
  // More address space than x86-64 user space has.
  std::string error;
  bool ran = false;
  EXPECT_FALSE(runWithLargeStack([&] { ran = true; }, error, std::size_t(1) << 60));
  EXPECT_FALSE(ran);
  EXPECT_NE(error.find("cannot start a thread with a large stack"), std::string::npos) << error;
}

TEST(LargeStackCall, CallsFromSeveralThreadsAndFromInsideACallAllRun) {
  // Each thread's calls run on a large stack of its own; a call from inside
  // a call, whose thread's stack is in use, runs on a thread of its own.
  std::atomic<int> ran{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&ran] {
      for (int i = 0; i < 50; ++i) {
        std::string error;
        EXPECT_TRUE(runWithLargeStack(
            [&ran] {
              std::string inner;
              EXPECT_TRUE(runWithLargeStack([&ran] { ran += descend(2000) == 2000 ? 1 : 0; }, inner)) << inner;
            },
            error))
            << error;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(ran.load(), 200);
  // Deep recursion still fits on this thread's large stack after all those
  // calls, and the 100 MB of stack it used are given back once it is over.
  int reached = 0;
  std::int64_t deep = 0;
  std::string error;
  ASSERT_TRUE(runWithLargeStack(
      [&] {
        reached = descend(100000);
        deep = residentKilobytes();
      },
      error))
      << error;
  EXPECT_EQ(reached, 100000);
  EXPECT_GT(deep - residentKilobytes(), 50 << 10);
}

TEST(LargeStackCall, AForkedProcessCallsOnItsOwn) {
  // A forked process has a copy of the calling threads' state but only the
  // forking thread behind it: its calls must neither wait for another
  // thread nor find a stack busy for good. Forked once with no call
  // running, once in the middle of a call from another thread (which waits
  // on a pipe then, so no lock of the allocator's is held across the fork).
  const auto forkAndCall = [] {
    const pid_t child = ::fork();
    if (child == 0) {
      std::string error;
      int reached = 0;
      bool ran = true;
      for (int call = 0; call < 3; ++call)
        ran = ran && runWithLargeStack([&] { reached += descend(20000); }, error);
      ::_exit(ran && reached == 60000 ? 0 : 1);
    }
    if (child < 0) return std::string("fork failed");
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (ended == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      return std::string("the child hung in its calls");
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::string() : std::string("the child's calls failed");
  };
  std::string error;
  ASSERT_TRUE(runWithLargeStack([] { descend(10); }, error)) << error;
  EXPECT_EQ(forkAndCall(), "") << "no call running";

  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  std::atomic<bool> inside{false};
  std::thread caller([&] {
    std::string callError;
    EXPECT_TRUE(runWithLargeStack(
        [&] {
          inside = true;
          char byte = 0;
          EXPECT_EQ(::read(gate[0], &byte, 1), 1);
        },
        callError))
        << callError;
  });
  while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(forkAndCall(), "") << "a call running in another thread";
  EXPECT_EQ(::write(gate[1], "x", 1), 1);
  caller.join();
  ::close(gate[0]);
  ::close(gate[1]);
}
