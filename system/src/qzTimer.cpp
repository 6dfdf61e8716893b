#include <qzSystem/qzSystemUtils.h>
#include <qzSystem/qzTimer.h>

namespace qz {

qzTimer::qzTimer(bool snapNow) : mSnapMs(snapNow ? qzSystemUtils::GetTimeBaseMs() : kNotSnapped) {}

void qzTimer::snapTime() { mSnapMs = qzSystemUtils::GetTimeBaseMs(); }

void qzTimer::clearTime() { mSnapMs = kNotSnapped; }

bool qzTimer::isTimeSnapped() const { return mSnapMs != kNotSnapped; }

std::int64_t qzTimer::getElapsedMs() const {
  if (!isTimeSnapped()) return INT64_MAX;
  return qzSystemUtils::GetTimeBaseMs() - mSnapMs;
}

std::int64_t qzTimer::getElapsedMs(bool resnap) {
  const std::int64_t elapsed = getElapsedMs();
  if (resnap) snapTime();
  return elapsed;
}

bool qzTimer::isElapsedMs(std::int64_t ms) const { return getElapsedMs() > ms; }

bool qzTimer::isElapsedSec(std::int64_t s) const {
  // s * 1000 overflows for s beyond about 2.9e8 years: such limits never
  // expire, and their negative counterparts always have.
  if (s > INT64_MAX / 1000) return false;
  if (s < INT64_MIN / 1000) return true;
  return getElapsedMs() > s * 1000;
}

} // namespace qz
