/*
 * Checks how the library behaves depending on its init mode, which is state shared by the whole
 * process. Tests lower the mode, create locks, conditions and threads, and count the log lines
 * this causes; a scope guard then puts the mode back so that later tests see the full mode again.
 * The last test forks the process and checks that the child reports the fork while the parent
 * stays silent.
 */
#include "qzInitStateControl.h"
#include "QzLogCapture.h"

#include <qzSystem/qzInitState.h>
#include <qzSystem/qzMutex.h>
#include <qzSystem/qzMutex2.h>
#include <qzSystem/qzMutexSystem.h>
#include <qzSystem/qzSemaphore.h>
#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzThread.h>
#include <qzSystem/qzWaitCondition.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Puts the library back into the mode it had, whatever the test did.
class ModeRestorer {
public:
  ~ModeRestorer() { qz::impl::SetQzSystemInitMode(mMode); }

private:
  // Read when the guard is constructed, so the guard must be declared before the test changes the
  // mode.
  int mMode = qz::impl::GetQzSystemInitMode();
};

// Exists only to be constructed; the tests here never start it.
class IdleThread : public qz::qzThread {
protected:
  void run() override {}
};

TEST(InitState, ThreadSafeOnlyInFullMode) {
  ModeRestorer restore;
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
  for (int mode : {0, 1}) {
    qz::impl::SetQzSystemInitMode(mode);
    EXPECT_FALSE(qz::IsQzSystemThreadSafe()) << "mode " << mode;
  }
  qz::impl::SetQzSystemInitMode(2);
  EXPECT_TRUE(qz::IsQzSystemThreadSafe());
}

TEST(InitState, EarlyLocksConditionsAndThreadsSayItOnceEach) {
  struct Case {
    const char* what;
    std::function<void()> create;
    const char* line;
  };
  const Case cases[] = {
      {"qzMutex", [] { qz::qzMutex m; }, "Mutex created before full init of qzSystem"},
      {"qzMutex2", [] { qz::qzMutex2 m; }, "Mutex created before full init of qzSystem"},
      {"qzMutexSystem", [] { qz::qzMutexSystem m("qztest-early"); },
       "Mutex created before full init of qzSystem"},
      {"qzWaitCondition", [] { qz::qzWaitCondition c; },
       "WaitCondition created before full init of qzSystem"},
      {"qzThread", [] { IdleThread t; }, "Thread create before full init of qzSystem"},
  };
  for (const Case& c : cases) {
    // Outlives the inner block, so a line logged while the object is destroyed or the mode is
    // restored would be counted too.
    qztest::LogCapture capture;
    {
      ModeRestorer restore;
      qz::impl::SetQzSystemInitMode(1);
      c.create();
    }
    EXPECT_EQ(capture.count(c.line), 1) << c.what;
    // Whatever was logged, not just the expected line, must be critical and carry no qualifier.
    for (const auto& line : capture.lines()) {
      EXPECT_EQ(line.type, qz::CRITICAL) << c.what;
      EXPECT_EQ(line.qualifier, "") << c.what;
    }
  }
  // A semaphore is a lock and a wait condition.
  qztest::LogCapture capture;
  {
    ModeRestorer restore;
    qz::impl::SetQzSystemInitMode(1);
    qz::qzSemaphore semaphore(1);
  }
  EXPECT_EQ(capture.count("Mutex created before full init of qzSystem"), 1);
  EXPECT_EQ(capture.count("WaitCondition created before full init of qzSystem"), 1);
}

TEST(InitState, NothingSaidInFullMode) {
  qztest::LogCapture capture;
  {
    qz::qzMutex a;
    qz::qzMutex2 b;
    qz::qzWaitCondition c;
    IdleThread d;
  }
  EXPECT_TRUE(capture.lines().empty());
}

TEST(InitStateDeathTest, ForkAfterFullInitIsReportedOnEveryCheck) {
  GTEST_FLAG_SET(death_test_style, "fast"); // a plain fork of this process, not a new one
  // Taken before the fork, because the child must name its parent's ID in the message and can only
  // report its own through getpid().
  const std::uint64_t parent = qz::qzSystemUtils::GetCurrentProcessID();
  EXPECT_EXIT(
      {
        qztest::LogCapture capture;
        const bool safe = qz::IsQzSystemThreadSafe();
        qz::CheckIfProcessForkAfterThreadSafeInit();
        const std::string expected = "Detect process fork after thread initialization from " +
                                     std::to_string(parent) + " to " + std::to_string(getpid());
        std::_Exit(safe && capture.count(expected) == 2 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // This runs in the parent, whose process ID has not changed, so the same check logs nothing.
  qztest::LogCapture capture;
  qz::CheckIfProcessForkAfterThreadSafeInit();
  EXPECT_TRUE(capture.lines().empty());
}

} // namespace
