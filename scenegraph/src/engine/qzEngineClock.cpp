/*
 * Supplies time in milliseconds from an installed clock, or from the steady clock when there is
 * none. Stopwatches read the same source, so both ends of a measurement need the same clock
 * installed.
 */
#include <qzSceneGraph/qzEngineClock.h>

#include <atomic>
#include <chrono>

namespace qz {

namespace {
std::atomic<const qzEngineClock*> gInstalledClock{nullptr};
}

qzEngineClock::~qzEngineClock() = default;

double qzEngineClock::NowMs() {
  if (const qzEngineClock* clock = gInstalledClock.load(std::memory_order_acquire)) return clock->nowMs();
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// Keeps only the pointer, so the clock must outlive its installation; null brings the steady clock
// back.
void qzEngineClock::Install(const qzEngineClock* clock) { gInstalledClock.store(clock, std::memory_order_release); }

void qzEngineStopwatch::start() {
  mStart = qzEngineClock::NowMs();
  mRunning = true;
}

void qzEngineStopwatch::stop() {
  if (!mRunning) return;
  mEnd = qzEngineClock::NowMs();
  mRunning = false;
}

double qzEngineStopwatch::elapsedMs() const { return (mRunning ? qzEngineClock::NowMs() : mEnd) - mStart; }

} // namespace qz
