#pragma once

#include <qzSystem/qzSystemExport.h>

#include <cstdint>

namespace qz {

/// A millisecond stopwatch on the system time base
/// (qzSystemUtils::GetTimeBaseMs) for time-outs, polling intervals and idle
/// limits. A timer that was never snapped counts as long expired. A plain
/// value; one object must not be used by two threads at once.
class QZSYSTEM_EXPORT qzTimer {
public:
  explicit qzTimer(bool snapNow);

  void snapTime();
  void clearTime();
  bool isTimeSnapped() const;

  /// Milliseconds since the snap; the largest 64-bit value when not snapped.
  std::int64_t getElapsedMs() const;
  /// The same; with resnap the timer is snapped again after the reading.
  std::int64_t getElapsedMs(bool resnap);
  /// Elapsed strictly more than ms milliseconds.
  bool isElapsedMs(std::int64_t ms) const;
  /// Elapsed strictly more than s seconds.
  bool isElapsedSec(std::int64_t s) const;

private:
  static constexpr std::int64_t kNotSnapped = INT64_MIN;

  std::int64_t mSnapMs;
};

} // namespace qz
