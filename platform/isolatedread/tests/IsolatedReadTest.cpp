// A child of ours run through IsolatedRead: its answer, each way it can
// end without one, the limits, progress and cancellation, and reads in
// several threads at once.

#include <qzIsolatedRead/IsolatedRead.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qz::isolated::IsolatedRead;

const char kChild[] = "qzIsolatedReadTestChild";

// The children of every thread of process pid.
std::vector<pid_t> childrenOf(pid_t pid) {
  std::vector<pid_t> children;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = ::opendir(tasks.c_str());
  if (!folder) return children;
  while (const dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    std::ifstream in(tasks + "/" + entry->d_name + "/children");
    for (pid_t child = 0; in >> child;) children.push_back(child);
  }
  ::closedir(folder);
  return children;
}

// Whether pid is a process that has not ended (a zombie has ended).
bool running(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  const std::size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

template <class Condition> bool waitFor(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class IsolatedReadTest : public ::testing::Test {
protected:
  IsolatedReadTest() : mSaved(qz::isolated::currentLimits()) {}
  ~IsolatedReadTest() override { qz::isolated::setCurrentLimits(mSaved); }

  static IsolatedRead::Result run(std::vector<std::string> arguments, const IsolatedRead::Progress& progress = {}) {
    return IsolatedRead::run(kChild, arguments, "test.file", progress);
  }

  const qz::isolated::Limits mSaved;
};

TEST_F(IsolatedReadTest, TheChildsAnswerComesBack) {
  const IsolatedRead::Result result = run({"answer", "a scene"});
  ASSERT_TRUE(result.read) << result.error;
  EXPECT_EQ(result.reply, "a scene");
  EXPECT_TRUE(result.error.empty());
}

TEST_F(IsolatedReadTest, TheAnswerStaysAsWrittenWhateverTheWorkerLeftBehind) {
  // A small answer comes in the worker's message, a large one in a file
  // read in place: a process the worker left holding that file can neither
  // shorten it under the caller (which would end the caller at its next
  // read of the answer) nor change it. Sizes about the message's limit of
  // 256 KB, and far above it.
  for (const int kilobytes : {0, 255, 256, 4096}) {
    SCOPED_TRACE(kilobytes);
    IsolatedRead::Result kept;
    {
      const IsolatedRead::Result result = run({"linger", std::to_string(kilobytes)});
      ASSERT_TRUE(result.read) << result.error;
      kept = result;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kept.reply, "kept" + std::string(std::size_t(kilobytes) << 10, '.'));
  }
}

TEST_F(IsolatedReadTest, EveryOtherEndIsAFailureThatSaysWhat) {
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  const Case cases[] = {
      {{"crash"}, "the reader of test.file crashed (signal 6, Aborted)"},
      {{"exit", "3"}, "the reader of test.file ended with exit code 3 and no answer"},
      {{"exit", "0"}, "the reader of test.file ended with exit code 0 and no answer"},
  };
  for (const Case& c : cases) {
    const IsolatedRead::Result result = run(c.arguments);
    EXPECT_FALSE(result.read) << c.arguments.front();
    EXPECT_EQ(result.error, c.error);
    EXPECT_TRUE(result.reply.empty());
  }
  const IsolatedRead::Result missing = IsolatedRead::run("qzNoSuchReader", {}, "test.file");
  EXPECT_FALSE(missing.read);
  EXPECT_EQ(missing.error.rfind("the reader of test.file (", 0), 0u) << missing.error;
  EXPECT_NE(missing.error.find("could not be started"), std::string::npos) << missing.error;
}

TEST_F(IsolatedReadTest, AChildPastItsTimeOrMemoryLimitIsStopped) {
  qz::isolated::setCurrentLimits({std::chrono::milliseconds(300), std::uint64_t(64) << 20});
  const IsolatedRead::Result slow = run({"sleep", "20000"});
  EXPECT_FALSE(slow.read);
  EXPECT_EQ(slow.error, "the reader of test.file passed its time limit of 300 ms");
  const IsolatedRead::Result quick = run({"sleep", "10"});
  EXPECT_TRUE(quick.read) << quick.error;
  EXPECT_EQ(quick.reply, "slept");

  qz::isolated::setCurrentLimits({std::chrono::seconds(60), std::uint64_t(64) << 20});
  const IsolatedRead::Result large = run({"grow", "512"});
  EXPECT_FALSE(large.read);
  EXPECT_EQ(large.error, "the reader of test.file passed its memory limit of 64 MB");
}

TEST_F(IsolatedReadTest, ProgressIsHandedOnAndFalseCancels) {
  qz::isolated::setCurrentLimits({std::chrono::seconds(60), 0});
  std::vector<float> seen;
  const IsolatedRead::Result result = run({"progress"}, [&seen](float fraction) {
    if (seen.empty() || seen.back() != fraction) seen.push_back(fraction);
    return fraction < 0.5f;
  });
  EXPECT_FALSE(result.read);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.error, "the reader of test.file was cancelled");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 0.5f);
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0.25f), seen.end());
}

TEST_F(IsolatedReadTest, ProgressOutsideZeroToOneIsHandedOnWithin) {
  // The page the worker writes its progress in may hold anything (a
  // process an earlier worker left behind maps it too).
  std::vector<float> seen;
  const IsolatedRead::Result result = run({"progress-raw", "nan", "-1", "7", "0.5"}, [&seen](float fraction) {
    seen.push_back(fraction);
    return true;
  });
  ASSERT_TRUE(result.read) << result.error;
  ASSERT_FALSE(seen.empty());
  for (const float fraction : seen) EXPECT_TRUE(fraction >= 0.0f && fraction <= 1.0f) << fraction;
  EXPECT_NE(std::find(seen.begin(), seen.end(), 1.0f), seen.end());
}

TEST_F(IsolatedReadTest, ACancellationThatCameTooLateSpoilsNoLaterRead) {
  // The worker answers while the progress is still deciding to cancel: the
  // cancellation reaches a service that has finished the read, and the next
  // read must not be handed to it (it would take the stray byte for the
  // start of a request and wait for the rest).
  qz::isolated::setCurrentLimits({std::chrono::seconds(2), 0});
  for (int round = 0; round < 5; ++round) {
    run({"sleep", "10"}, [](float) {
      std::this_thread::sleep_for(std::chrono::milliseconds(60));
      return false;
    });
    const IsolatedRead::Result next = run({"answer", "after"});
    EXPECT_TRUE(next.read) << round << ": " << next.error;
    EXPECT_EQ(next.reply, "after");
  }
}

TEST_F(IsolatedReadTest, ReadsInSeveralThreadsEachGetTheirOwnAnswer) {
  std::vector<IsolatedRead::Result> results(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < results.size(); ++i)
    threads.emplace_back([&results, i] { results[i] = run({"answer", "answer " + std::to_string(i)}); });
  for (std::thread& thread : threads) thread.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_TRUE(results[i].read) << results[i].error;
    EXPECT_EQ(results[i].reply, "answer " + std::to_string(i));
  }
}

TEST_F(IsolatedReadTest, AForkedProcessReadsThroughServicesOfItsOwn) {
  ASSERT_TRUE(run({"answer", "before"}).read);
  const pid_t child = ::fork();
  if (child == 0) {
    const IsolatedRead::Result result = run({"answer", "in the child"});
    std::_Exit(result.read && result.reply == "in the child" ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  const IsolatedRead::Result parent = run({"answer", "in the parent"});
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(parent.read) << parent.error;
  EXPECT_EQ(parent.reply, "in the parent");
  EXPECT_TRUE(run({"answer", "after"}).read);
}

TEST_F(IsolatedReadTest, TheWorkerHoldsOnlyItsStandardStreamsItsChannelAndItsProgressPage) {
  // A descriptor of the caller's that is not close-on-exec stays out of the
  // service, and the service's channel to the caller out of the worker,
  // whose own channel to the caller takes its number. Of the pages shared
  // with the caller the worker maps only its progress: the other is the
  // caller's word to the service on the running read's limits.
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const IsolatedRead::Result result = run({"descriptors"});
  ::close(pipe[0]);
  ::close(pipe[1]);
  ASSERT_TRUE(result.read) << result.error;
  std::istringstream numbers{std::string(result.reply)};
  std::set<int> open;
  for (int number = 0; numbers >> number;) open.insert(number);
  EXPECT_EQ(open, (std::set<int>{0, 1, 2, 3})) << result.reply;
  const IsolatedRead::Result pages = run({"pages"});
  ASSERT_TRUE(pages.read) << pages.error;
  EXPECT_EQ(pages.reply, "1");
}

TEST_F(IsolatedReadTest, ReadsFollowingEachOtherShareAWorkerUntilItEnds) {
  const IsolatedRead::Result first = run({"pid"}), second = run({"pid"});
  ASSERT_TRUE(first.read && second.read) << first.error << second.error;
  EXPECT_EQ(first.reply, second.reply);
  EXPECT_FALSE(run({"crash"}).read);
  const IsolatedRead::Result after = run({"pid"});
  ASSERT_TRUE(after.read) << after.error;
  EXPECT_NE(after.reply, first.reply) << "a crashed worker is replaced";
}

TEST_F(IsolatedReadTest, ACrashInAWorkerThatReadBeforeIsReadAgainInANewOne) {
  // The crash may be an earlier file's doing (a damaged heap): the file
  // is read again where nothing came before it.
  ASSERT_TRUE(run({"answer", "first"}).read);
  const IsolatedRead::Result result = run({"crash-if-reused"});
  ASSERT_TRUE(result.read) << result.error;
  EXPECT_EQ(result.reply, "fresh");
}

TEST_F(IsolatedReadTest, TheReadDoneAgainHasOnlyTheTimeLeftOfItsLimit) {
  // The read is one read to the caller, whose wait is bounded by one time
  // limit: the first worker crashes after 800 ms, and the new one, which
  // would answer 800 ms later, is stopped at the limit.
  qz::isolated::setCurrentLimits({std::chrono::seconds(1), 0});
  ASSERT_TRUE(run({"answer", "first"}).read);
  const IsolatedRead::Result result = run({"crash-if-reused", "800"});
  EXPECT_FALSE(result.read);
  EXPECT_EQ(result.error, "the reader of test.file passed its time limit of 1 s");
}

TEST_F(IsolatedReadTest, TheReadDoneAgainCanBeCancelled) {
  // The time limit bounds the wait should the cancellation not reach the
  // new worker.
  qz::isolated::setCurrentLimits({std::chrono::seconds(10), 0});
  ASSERT_TRUE(run({"answer", "first"}).read);
  const IsolatedRead::Result result =
      run({"crash-if-reused-else-wait"}, [](float fraction) { return fraction < 0.25f; });
  EXPECT_FALSE(result.read);
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.error, "the reader of test.file was cancelled");
}

TEST_F(IsolatedReadTest, AnAnswerThatCouldStillChangeIsRefused) {
  // An answer's file mapped writable (here by the worker itself) cannot be
  // sealed: the answer is not taken, and the failure says why.
  const IsolatedRead::Result result = run({"map-reply"});
  EXPECT_FALSE(result.read);
  EXPECT_EQ(result.error,
            "the reader of test.file answered, but its answer could not be sealed: Device or resource busy");
  EXPECT_TRUE(result.reply.empty());
  EXPECT_TRUE(run({"answer", "after"}).read);
}

// The descriptors this process holds.
std::size_t openDescriptors() {
  std::size_t count = 0;
  if (DIR* folder = ::opendir("/proc/self/fd")) {
    while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
    ::closedir(folder);
  }
  return count;
}

TEST_F(IsolatedReadTest, AnAnswerOutOfShapeIsAFailureAndLeavesNoDescriptorBehind) {
  // What a damaged worker may send on its channel (a head: a kind, then a
  // 64-bit length): each a prompt failure, not a wait for the time limit,
  // and a descriptor that came with it is closed whichever way it ends.
  qz::isolated::setCurrentLimits({std::chrono::seconds(20), 0});
  ASSERT_TRUE(run({"answer", "first"}).read);
  const std::size_t before = openDescriptors();
  struct Case {
    std::vector<std::string> arguments;
    bool read;
    std::string said; // the answer, or the failure's end
  };
  const std::string damaged = "answered, but its answer is damaged";
  const Case cases[] = {
      {{"send", "5a0000000000000000"}, false, damaged},
      {{"send", "410100040000000000"}, false, damaged}, // inline, 256 KB + 1
      {{"send", "4e0200000000000000"}, false, damaged}, // no answer, returned 2
      {{"send", "460500000000000000"}, false, damaged}, // in a file, but none came
      {{"send", "410200000000000000" "6f6b", "fd", "exit"}, true, "ok"},
      {{"send", "4105000000000000006f6b", "exit"}, false, "ended with exit code 0 and no answer"},
      {{"send", "410500", "fd", "exit"}, false, "ended with exit code 0 and no answer"},
      {{"send", "460500000000000000", "fd", "exit"}, false, "answered, but its answer could not be sealed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    const auto start = std::chrono::steady_clock::now();
    const IsolatedRead::Result result = run(c.arguments);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(result.read, c.read) << result.error;
    if (c.read) EXPECT_EQ(result.reply, c.said);
    else EXPECT_NE(result.error.find(c.said), std::string::npos) << result.error;
    EXPECT_TRUE(run({"answer", "after"}).read);
  }
  // Nor do a thousand reads, in the message and in a file, crashes among them.
  for (int i = 0; i < 1000; ++i) {
    const IsolatedRead::Result result =
        i % 100 == 7 ? run({"crash"}) : i % 10 == 3 ? run({"linger", "300"}) : run({"answer", std::to_string(i)});
    ASSERT_EQ(result.read, i % 100 != 7) << i << ": " << result.error;
  }
  EXPECT_EQ(openDescriptors(), before);
}

TEST_F(IsolatedReadTest, OnOneProcessorCallerAndWorkerSleepAtOnce) {
  // Looking for the other side's message before sleeping only keeps it from
  // running when both share one processor: there a read costs the caller
  // about 10 us of processor time, where a look of 100 us would cost it
  // that much more. Forked, so that the service and worker are started
  // with one processor too.
  const pid_t child = ::fork();
  if (child == 0) {
    cpu_set_t all, one;
    CPU_ZERO(&one);
    if (::sched_getaffinity(0, sizeof all, &all) != 0) std::_Exit(2);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &all)) {
        CPU_SET(cpu, &one);
        break;
      }
    if (::sched_setaffinity(0, sizeof one, &one) != 0 || !run({"answer", "warm"}).read) std::_Exit(2);
    constexpr int kReads = 500;
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    for (int i = 0; i < kReads; ++i)
      if (!run({"answer", "x"}).read) std::_Exit(3);
    ::getrusage(RUSAGE_SELF, &after);
    const auto micros = [](const rusage& use) {
      return (use.ru_utime.tv_sec + use.ru_stime.tv_sec) * 1000000 + use.ru_utime.tv_usec + use.ru_stime.tv_usec;
    };
    std::_Exit((micros(after) - micros(before)) / kReads < 50 ? 0 : 4);
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no processor set, 3: a read failed, 4: the caller spun";
}

TEST_F(IsolatedReadTest, AWorkerEndsWithItsService) {
  // Once the read's worker sleeps, every service (the waiting ones of
  // earlier tests with their idle workers too) is killed.
  IsolatedRead::Result result;
  std::atomic<bool> sleeping{false};
  std::thread reader([&] {
    result = run({"sleep", "60000"}, [&sleeping](float fraction) {
      if (fraction > 0.0f) sleeping = true;
      return true;
    });
  });
  const bool found = waitFor([&sleeping] { return sleeping.load(); });
  std::vector<pid_t> workers;
  for (const pid_t service : childrenOf(::getpid())) {
    for (const pid_t worker : childrenOf(service)) workers.push_back(worker);
    ::kill(service, SIGKILL);
  }
  reader.join();
  ASSERT_TRUE(found);
  EXPECT_FALSE(workers.empty());
  EXPECT_FALSE(result.read);
  EXPECT_EQ(result.error, "the reader of test.file stopped: its service ended");
  for (const pid_t worker : workers)
    EXPECT_TRUE(waitFor([worker] { return !running(worker); })) << "worker " << worker << " goes on";
  EXPECT_TRUE(run({"answer", "after"}).read);
}

TEST_F(IsolatedReadTest, AReadLeavesNoFileBehindEvenWhenItsProcessIsKilled) {
  char folder[] = "/tmp/qzIsolatedReadTestXXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const char* saved = std::getenv("TMPDIR");
  const std::string previous = saved ? saved : "";
  ::setenv("TMPDIR", folder, 1);
  EXPECT_TRUE(run({"answer", "a scene"}).read);
  EXPECT_FALSE(run({"crash"}).read);
  const pid_t child = ::fork();
  if (child == 0) {
    run({"sleep", "60000"});
    std::_Exit(0);
  }
  // Killed while its worker sleeps: the reply must not outlive it either,
  // nor its service and worker.
  std::vector<pid_t> left;
  const bool reading = waitFor([child, &left] {
    for (const pid_t service : childrenOf(child)) {
      const std::vector<pid_t> workers = childrenOf(service);
      if (workers.empty()) continue;
      left = workers;
      left.push_back(service);
      return true;
    }
    return false;
  });
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(reading);
  for (const pid_t process : left)
    EXPECT_TRUE(waitFor([process] { return !running(process); })) << "process " << process << " goes on";
  std::vector<std::string> files;
  if (DIR* entries = ::opendir(folder)) {
    while (const dirent* entry = ::readdir(entries))
      if (entry->d_name[0] != '.') files.emplace_back(entry->d_name);
    ::closedir(entries);
  }
  for (const std::string& name : files) ::unlink((std::string(folder) + "/" + name).c_str());
  ::rmdir(folder);
  if (saved)
    ::setenv("TMPDIR", previous.c_str(), 1);
  else
    ::unsetenv("TMPDIR");
  EXPECT_TRUE(files.empty()) << files.front();
}

} // namespace
