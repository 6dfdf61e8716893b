/*
 * Turns a count into a short label: it picks the largest decimal unit that fits, scales the count,
 * rounds halves down and drops a trailing zero decimal.
 */
#include <LumerisWidgets/CompactCount.h>

#include <algorithm>
#include <cmath>

namespace kv::client {

QString formatCompactCount(std::uint64_t count) {
  struct Unit {
    double mPower;
    const char* mSuffix;
  };
  // Largest first, since the loop stops at the first unit the count reaches.
  static constexpr Unit cUnits[] = {{1e15, "P"}, {1e12, "T"}, {1e9, "G"}, {1e6, "M"}, {1e3, "k"}};
  const double value = static_cast<double>(count);
  double power = 1.0;
  const char* suffix = "";
  for (const Unit& unit : cUnits) {
    if (value >= unit.mPower) {
      power = unit.mPower;
      suffix = unit.mSuffix;
      break;
    }
  }
  const double scaled = value / power;
  // Zero must not reach log10, so values up to 1 count as one digit.
  const int digits = scaled <= 1.0 ? 1 : static_cast<int>(std::floor(std::log10(scaled))) + 1;
  // One decimal below 100, none from there: 12345 gives 12.3k and 123456 gives 123k.
  const int decimals = std::max(0, std::min(3 - digits, 1));
  QString text;
  if (decimals == 0) {
    text = QString::number(static_cast<qint64>(std::ceil(scaled - 0.5)));
  } else {
    // Tenths straight from the count, so that 1050 is exactly 10.5 tenths
    // of a thousand and its half rounds down as intended.
    const double tenths = std::ceil(value * 10.0 / power - 0.5);
    text = QString::number(tenths / 10.0, 'f', 1);
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text + QLatin1String(suffix);
}

} // namespace kv::client
