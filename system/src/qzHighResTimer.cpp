/*
 * A stopwatch on the monotonic clock, so setting the wall time does not disturb a measurement. The
 * millisecond and second getters scale the microsecond one, which takes a fresh reading while the
 * timer runs and otherwise uses the end that stop stored.
 */
#include <qzSystem/qzHighResTimer.h>

#include <cstdint>
#include <ctime>

namespace {

// The counter is CLOCK_MONOTONIC in nanoseconds.
constexpr std::int64_t kCountsPerSecond = 1000000000;

std::int64_t readCounter() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kCountsPerSecond + now.tv_nsec;
}

} // namespace

struct qzHighResTimer::Record {
  std::int64_t mFrequency = kCountsPerSecond;
  std::int64_t mStart = 0;
  std::int64_t mEnd = 0;
  // A new timer counts as stopped, so a stop before the first start changes nothing and the
  // elapsed time reads 0.
  bool mStopped = true;
};

qzHighResTimer::qzHighResTimer() : mRecord(std::make_unique<Record>()) {}

qzHighResTimer::~qzHighResTimer() = default;

void qzHighResTimer::start() {
  mRecord->mStopped = false;
  mRecord->mStart = readCounter();
}

void qzHighResTimer::stop() {
  // A repeated stop keeps the first end time.
  if (mRecord->mStopped) return;
  mRecord->mStopped = true;
  mRecord->mEnd = readCounter();
}

void qzHighResTimer::clearTimer() {
  mRecord->mStart = 0;
  mRecord->mEnd = 0;
  mRecord->mStopped = true;
}

bool qzHighResTimer::isRunning() const { return !mRecord->mStopped; }

double qzHighResTimer::getElapsedTimeInMicroSec() {
  if (!mRecord->mStopped) mRecord->mEnd = readCounter();
  // The difference is taken in counts first: two large products would lose
  // the low digits of a short span.
  return static_cast<double>(mRecord->mEnd - mRecord->mStart) *
         (1.0e6 / static_cast<double>(mRecord->mFrequency));
}

double qzHighResTimer::getElapsedTimeInMilliSec() { return getElapsedTimeInMicroSec() * 0.001; }

double qzHighResTimer::getElapsedTimeInSec() { return getElapsedTimeInMicroSec() * 1.0e-6; }
