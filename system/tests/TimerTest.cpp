#include <qzSystem/qzHighResTimer.h>
#include <qzSystem/qzTimer.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(Timer, NeverSnappedCountsAsExpired) {
  qz::qzTimer timer(false);
  EXPECT_FALSE(timer.isTimeSnapped());
  EXPECT_EQ(timer.getElapsedMs(), std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(timer.isElapsedMs(1000000));
  EXPECT_TRUE(timer.isElapsedSec(1000000));
  EXPECT_FALSE(timer.isElapsedSec(std::numeric_limits<std::int64_t>::max()));

  timer.snapTime();
  EXPECT_TRUE(timer.isTimeSnapped());
  timer.clearTime();
  EXPECT_FALSE(timer.isTimeSnapped());
  EXPECT_EQ(timer.getElapsedMs(false), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(timer.getElapsedMs(true), std::numeric_limits<std::int64_t>::max());
  EXPECT_TRUE(timer.isTimeSnapped());
}

TEST(Timer, ElapsedIsStrictlyGreater) {
  qz::qzTimer timer(true);
  EXPECT_TRUE(timer.isTimeSnapped());
  EXPECT_FALSE(timer.isElapsedMs(1000));
  EXPECT_FALSE(timer.isElapsedSec(1));
  EXPECT_TRUE(timer.isElapsedSec(-1));
  EXPECT_TRUE(timer.isElapsedSec(std::numeric_limits<std::int64_t>::min()));
  // Wait (at most 5 s) for the first tick of the time base.
  qz::qzTimer limit(true);
  while (timer.getElapsedMs() == 0 && !limit.isElapsedSec(5)) std::this_thread::yield();
  const std::int64_t elapsed = timer.getElapsedMs();
  ASSERT_GE(elapsed, 1);
  EXPECT_TRUE(timer.isElapsedMs(0));
  EXPECT_TRUE(timer.isElapsedSec(0));
  EXPECT_FALSE(timer.isElapsedMs(elapsed + 1000));
}

TEST(Timer, ResnapRestartsFromTheReading) {
  qz::qzTimer timer(true);
  std::this_thread::sleep_for(30ms);
  const std::int64_t first = timer.getElapsedMs(true);
  const std::int64_t second = timer.getElapsedMs(true);
  EXPECT_GE(first, 30);
  EXPECT_LT(second, first);
  EXPECT_GE(second, 0);
}

TEST(HighResTimer, ClearedAndNewTimersReportZero) {
  qzHighResTimer timer;
  EXPECT_FALSE(timer.isRunning());
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.getElapsedTimeInMicroSec(), 0.0);
  timer.start();
  std::this_thread::sleep_for(1ms);
  timer.clearTimer();
  EXPECT_FALSE(timer.isRunning());
  EXPECT_EQ(timer.getElapsedTimeInMicroSec(), 0.0);
  EXPECT_EQ(timer.getElapsedTimeInMilliSec(), 0.0);
  EXPECT_EQ(timer.getElapsedTimeInSec(), 0.0);
  timer.stop();
  EXPECT_EQ(timer.getElapsedTimeInSec(), 0.0);
}

TEST(HighResTimer, StoppedTimerKeepsItsSpan) {
  qzHighResTimer timer;
  timer.start();
  EXPECT_TRUE(timer.isRunning());
  std::this_thread::sleep_for(5ms);
  const double running = timer.getElapsedTimeInMilliSec();
  EXPECT_GE(running, 5.0);
  timer.stop();
  EXPECT_FALSE(timer.isRunning());
  const double span = timer.getElapsedTimeInMilliSec();
  EXPECT_GE(span, running);
  std::this_thread::sleep_for(2ms);
  timer.stop();
  EXPECT_EQ(timer.getElapsedTimeInMilliSec(), span);
  EXPECT_DOUBLE_EQ(timer.getElapsedTimeInMicroSec(), span * 1000.0);
  EXPECT_DOUBLE_EQ(timer.getElapsedTimeInSec(), span * 0.001);

  timer.start();
  timer.stop();
  EXPECT_LT(timer.getElapsedTimeInMilliSec(), span);
}

} // namespace
