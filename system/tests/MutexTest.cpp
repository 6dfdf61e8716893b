#include "QzTestChild.h"
#include "QzTestSupport.h"

#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutex2.h>
#include <qzSystem/qzMutexLocker.h>
#include <qzSystem/qzMutexSystem.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Runs `body` on another thread and gives its result, failing the test if it
// takes longer than a few seconds.
template <class F> auto onOtherThread(F body) {
  auto result = std::async(std::launch::async, body);
  EXPECT_EQ(result.wait_for(10s), std::future_status::ready);
  return result.get();
}

// Whether another thread can take the mutex now (it releases it at once).
bool freeForOtherThreads(qz::qzMutex& mutex) {
  return onOtherThread([&] {
    const bool taken = mutex.tryLock();
    if (taken) mutex.unlock();
    return taken;
  });
}

TEST(Mutex, RecursiveForOwnerExclusiveForOthers) {
  qz::qzMutex mutex;
  mutex.lock();
  EXPECT_TRUE(mutex.tryLock());
  EXPECT_FALSE(freeForOtherThreads(mutex));
  mutex.unlock();
  EXPECT_FALSE(freeForOtherThreads(mutex));
  mutex.unlock();
  EXPECT_TRUE(freeForOtherThreads(mutex));
}

TEST(Mutex2, TryLockWaitsAtMostItsTime) {
  qz::qzMutex2 mutex;
  EXPECT_TRUE(mutex.tryLock(0));
  EXPECT_TRUE(mutex.tryLock(qz::qzMutex2::kInfinite)); // recursive
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(0); }));
  EXPECT_FALSE(onOtherThread([&] { return mutex.tryLock(50); }));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
  mutex.unlock();
  mutex.unlock();

  // Released while another thread waits: the waiter gets it.
  mutex.lock();
  auto waiter = std::async(std::launch::async, [&] {
    const bool taken = mutex.tryLock(10000);
    if (taken) mutex.unlock();
    return taken;
  });
  std::this_thread::sleep_for(20ms);
  mutex.unlock();
  ASSERT_EQ(waiter.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(waiter.get());
}

TEST(MutexLocker, HoldsOnlyWhatItTookAndReleasesOnce) {
  qz::qzMutex mutex;
  {
    qz::qzMutexLocker locker(mutex, false);
    EXPECT_FALSE(locker.isLocked());
    EXPECT_TRUE(freeForOtherThreads(mutex));
    locker.lock();
    locker.lock(); // already held: does nothing
    EXPECT_TRUE(locker.isLocked());
    EXPECT_FALSE(freeForOtherThreads(mutex));
    locker.unlock();
    locker.unlock();
    EXPECT_FALSE(locker.isLocked());
    locker.lock();
  }
  // The destructor released the one lock the locker held.
  EXPECT_TRUE(freeForOtherThreads(mutex));
}

TEST(MutexSystem, BothSeparatorsNameOneLockAcrossThreads) {
  qz::qzMutexSystem backslashes("C:\\qztest\\shared.log");
  qz::qzMutexSystem slashes("C:/qztest/shared.log");
  ASSERT_TRUE(backslashes.isValid());
  ASSERT_TRUE(backslashes.lock());
  ASSERT_TRUE(slashes.lock()); // the same lock, and the owner may take it again
  std::atomic<bool> otherHasIt{false};
  auto other = std::async(std::launch::async, [&] {
    qz::qzMutexSystem again("C:/qztest\\shared.log");
    const bool taken = again.lock();
    otherHasIt = true;
    if (taken) again.unlock();
    return taken;
  });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(otherHasIt);
  slashes.unlock();
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(otherHasIt);
  backslashes.unlock();
  ASSERT_EQ(other.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(other.get());
}

TEST(MutexSystem, UnnamedLockIsPrivateAndWorks) {
  qz::qzMutexSystem first(nullptr);
  qz::qzMutexSystem second(nullptr);
  ASSERT_TRUE(first.lock());
  EXPECT_TRUE(onOtherThread([&] {
    const bool taken = second.lock();
    if (taken) second.unlock();
    return taken;
  }));
  first.unlock();
}

// Creates a named lock with the given runtime folder in the environment.
void lockWithRuntimeFolder(const std::string& runtime, const char* name) {
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  const std::string previous = saved ? saved : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  {
    qz::qzMutexSystem mutex(name);
    EXPECT_TRUE(mutex.lock());
    mutex.unlock();
  }
  if (saved)
    setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

TEST(MutexSystem, LivesInThePrivateRuntimeFolder) {
  qztest::ScopedTempDir runtime;
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  lockWithRuntimeFolder(runtime.path(), "qztest runtime folder");

  const std::string folder = runtime.file("qzSystem");
  struct stat status {};
  ASSERT_EQ(lstat(folder.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  int lockFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    ++lockFiles;
    ASSERT_EQ(lstat(entry.path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u) << entry.path();
  }
  EXPECT_EQ(lockFiles, 1);
}

TEST(MutexSystem, IgnoresAFolderOthersCanWriteTo) {
  qztest::ScopedTempDir runtime;
  ASSERT_EQ(chmod(runtime.path().c_str(), 0700), 0);
  const std::string planted = runtime.file("qzSystem");
  ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
  ASSERT_EQ(chmod(planted.c_str(), 0777), 0);
  lockWithRuntimeFolder(runtime.path(), "qztest planted folder");
  EXPECT_TRUE(std::filesystem::is_empty(planted))
      << "a lock file was put where others can reach it";
}

// Holds the lock named by the parent until the parent's release file appears.
QZTEST_CHILD_ROLE(HoldSystemMutex) {
  qz::qzMutexSystem mutex(qztest::ChildArgument("NAME").c_str());
  if (!mutex.lock()) return 2;
  qztest::writeFile(qztest::ChildArgument("HELD"), "held");
  const std::string release = qztest::ChildArgument("RELEASE");
  for (int i = 0; i < 2000 && !std::filesystem::exists(release); ++i)
    std::this_thread::sleep_for(5ms);
  mutex.unlock();
  return 0;
}

TEST(MutexSystem, TwoProcessesWaitForEachOther) {
  qztest::ScopedTempDir folder;
  const std::string name = folder.file("shared.log");
  const std::string held = folder.file("held");
  const std::string release = folder.file("release");
  const int child =
      qztest::StartChild("HoldSystemMutex", {{"NAME", name}, {"HELD", held}, {"RELEASE", release}});
  ASSERT_GT(child, 0);
  for (int i = 0; i < 2000 && !std::filesystem::exists(held); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(std::filesystem::exists(held));

  qz::qzMutexSystem mine(name.c_str());
  std::atomic<bool> mineTaken{false};
  auto taker = std::async(std::launch::async, [&] {
    const bool taken = mine.lock();
    mineTaken = true;
    if (taken) mine.unlock();
    return taken;
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(mineTaken) << "the lock held by the other process was taken";
  qztest::writeFile(release, "go");
  ASSERT_EQ(taker.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(taker.get());
  const qztest::ChildOutcome outcome = qztest::WaitChild(child, 10000);
  EXPECT_TRUE(outcome.finished && WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0);
}

} // namespace

namespace {

// Waits at most timeoutMs for a forked child; kills it when the time is up.
// The child's exit status, or -1 when it had to be killed.
int waitForkedChild(pid_t child, int timeoutMs) {
  if (child <= 0) return -1; // a failed fork: nothing to wait for or kill
  for (int waited = 0; waited < timeoutMs; waited += 5) {
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
    std::this_thread::sleep_for(5ms);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return -1;
}

bool waitForFile(const std::string& path) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(path); ++i)
    std::this_thread::sleep_for(5ms);
  return std::filesystem::exists(path);
}

// fork without exec: the child shares its parent's open files, and with them
// the parent's flock locks, unless the lock reopens its file in the child.
TEST(MutexSystem, ForkedChildExcludesItsParent) {
  qztest::ScopedTempDir folder;
  const std::string name = folder.file("forked.log");
  const std::string held = folder.file("held");
  qz::qzMutexSystem mine(name.c_str());
  ASSERT_TRUE(mine.isValid());

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (!mine.lock()) _exit(2);
    qztest::writeFile(held, "held");
    std::this_thread::sleep_for(300ms);
    mine.unlock();
    _exit(0);
  }
  ASSERT_TRUE(waitForFile(held));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(mine.lock());
  const auto waited = std::chrono::steady_clock::now() - start;
  mine.unlock();
  EXPECT_GT(waited, 100ms) << "the parent took the lock its child held";
  EXPECT_EQ(waitForkedChild(child, 10000), 0);
}

// Neither the parent's in-process lock nor its file lock belongs to a child
// forked while the parent holds the lock: the child waits for the parent
// like any other process, whether it takes the lock through a new object or
// through the inherited one after leaving the scope that held it in the
// parent (an unlock of a lock it does not hold, which must change nothing).
TEST(MutexSystem, ChildForkedWhileTheParentHoldsTheLockWaitsForIt) {
  for (const bool leavesParentsScope : {false, true}) {
    SCOPED_TRACE(leavesParentsScope ? "inherited object" : "new object");
    qztest::ScopedTempDir folder;
    const std::string name = folder.file("held-at-fork.log");
    const std::string taken = folder.file("taken");
    qz::qzMutexSystem mine(name.c_str());
    ASSERT_TRUE(mine.lock());

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (leavesParentsScope) mine.unlock();
      qz::qzMutexSystem again(name.c_str());
      qz::qzMutexSystem& used = leavesParentsScope ? mine : again;
      if (!used.lock()) _exit(2);
      qztest::writeFile(taken, "taken");
      used.unlock();
      _exit(0);
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(std::filesystem::exists(taken)) << "the child took the lock its parent holds";
    mine.unlock();
    EXPECT_EQ(waitForkedChild(child, 10000), 0);
    EXPECT_TRUE(std::filesystem::exists(taken));
  }
}

} // namespace
