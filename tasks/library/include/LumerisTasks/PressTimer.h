#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace kv::client {

/// The time since the last press of a card, which tells a click from a drag
/// together with the distance moved. The clock is the steady clock in
/// milliseconds unless a test gives its own, so that a gesture means the
/// same whatever the machine's load. Header only; GUI thread, as the card.
class PressTimer {
public:
  /// Milliseconds; only differences are read.
  using tClock = std::function<std::int64_t()>;

  static std::int64_t SteadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  /// A null clock gives the steady clock back.
  void setClock(tClock clock) { mClock = clock ? std::move(clock) : tClock(&SteadyMilliseconds); }
  void start() { mStart = mClock(); }
  void invalidate() { mStart.reset(); }
  bool isValid() const { return mStart.has_value(); }
  /// Milliseconds since `start`; 0 when not started.
  std::int64_t elapsed() const { return mStart ? mClock() - *mStart : 0; }

private:
  tClock mClock = &SteadyMilliseconds;
  std::optional<std::int64_t> mStart;
};

} // namespace kv::client
