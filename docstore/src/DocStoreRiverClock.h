#pragma once

// The time the river registry reads for its fetch pauses and retry delays.
// The steady clock in use; tests drive their own so that the 1 s and 30 s
// delays pass on command.

#include <atomic>
#include <cstdint>

namespace kv::proxy::impl {

class RiverClock {
public:
  virtual ~RiverClock() = default;
  /// Monotonic milliseconds; any thread.
  virtual std::int64_t nowMs() const = 0;
};

/// The process's steady clock.
const RiverClock& SteadyRiverClock();

/// A clock that moves only when told; any thread.
class DrivenRiverClock : public RiverClock {
public:
  std::int64_t nowMs() const override { return mNow.load(); }
  void advanceMs(std::int64_t ms) { mNow += ms; }

private:
  std::atomic<std::int64_t> mNow{1000000};
};

/// A stopwatch on a RiverClock with qzTimer's rules: an unset timer counts as
/// long expired. Guarded by the registry lock like the context that holds it.
class RiverTimer {
public:
  void snap(const RiverClock& clock) { mSnapMs = clock.nowMs(); mSet = true; }
  void clear() { mSet = false; }
  bool isSet() const { return mSet; }
  /// Unset, or strictly more than ms milliseconds since the snap.
  bool isElapsedMs(const RiverClock& clock, std::int64_t ms) const {
    return !mSet || clock.nowMs() - mSnapMs > ms;
  }

private:
  std::int64_t mSnapMs = 0;
  bool mSet = false;
};

} // namespace kv::proxy::impl
