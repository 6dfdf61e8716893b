#pragma once

// Number text with a unit prefix ("1.5G", "16k", "250m"), for the reports of
// the system utilities and the size and rate texts of other libraries' log
// lines. Inline and header-only: nothing of it is in the library's face.

#include <qzSystem/qzStringUtils.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

namespace qz::impl {

/// v is the magnitude; the sign is the caller's.
inline std::string formatMagnitudeWithUnitPrefix(double v, int significantDigits, int maxDecimals,
                                                 bool binary, bool large, bool small) {
  // A rate over no time is infinite; the digit count below would be
  // undefined for it (and for NaN).
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return "inf";
  struct Step {
    const char* prefix;
    double decimalStep;
    double binaryStep;
  };
  static const Step kLarge[] = {{"P", 1e15, 0x1p50},
                                {"T", 1e12, 0x1p40},
                                {"G", 1e9, 0x1p30},
                                {"M", 1e6, 0x1p20},
                                {"k", 1e3, 0x1p10}};
  static const Step kSmall[] = {{"m", 1e-3, 0x1p-10},
                                {"\xC2\xB5", 1e-6, 0x1p-20},
                                {"n", 1e-9, 0x1p-30},
                                {"p", 1e-12, 0x1p-40},
                                {"f", 1e-15, 0x1p-50}};
  const char* prefix = "";
  // The first (largest) step not above v scales it and gives the prefix.
  const auto applyFirstStep = [&](const auto& steps) {
    for (const Step& s : steps) {
      const double step = binary ? s.binaryStep : s.decimalStep;
      if (step <= v) {
        prefix = s.prefix;
        v /= step;
        return true;
      }
    }
    return false;
  };
  const bool scaled = large && applyFirstStep(kLarge);
  if (!scaled && v < 1.0 && small && !applyFirstStep(kSmall)) v = 0.0;

  const int integerDigits = v <= 1.0 ? 1 : static_cast<int>(std::floor(std::log10(v))) + 1;
  int decimals = std::min(significantDigits - integerDigits, maxDecimals);
  if (decimals < 0) decimals = 0;

  std::ostringstream out;
  const std::locale* cLocale = qzStringUtils::GetCPlusLocale();
  out.imbue(cLocale ? *cLocale : std::locale::classic());
  std::string text;
  if (decimals == 0) {
    out << std::fabs(std::ceil(v - 0.5));
    text = out.str();
  } else {
    const double scale = std::pow(10.0, decimals);
    out.setf(std::ios::fixed, std::ios::floatfield);
    out.precision(decimals);
    out << std::fabs(std::ceil(v * scale - 0.5)) / scale;
    text = out.str();
    while (!text.empty() && text.back() == '0') text.pop_back();
    if (!text.empty() && (text.back() == '.' || text.back() == ',')) text.pop_back();
  }
  return text + prefix;
}

inline std::string formatWithUnitPrefix(std::int64_t value, int significantDigits, int maxDecimals,
                                        bool binary, bool large, bool small) {
  const std::string text = formatMagnitudeWithUnitPrefix(
      std::fabs(static_cast<double>(value)), significantDigits, maxDecimals, binary, large, small);
  return value < 0 ? "-" + text : text;
}

inline std::string formatWithUnitPrefix(std::uint64_t value, int significantDigits, int maxDecimals,
                                        bool binary, bool large, bool small) {
  return formatMagnitudeWithUnitPrefix(static_cast<double>(value), significantDigits, maxDecimals,
                                       binary, large, small);
}

/// The floating form (rates, sizes computed as doubles) writes the
/// magnitude only: a negative value reads as its absolute value.
inline std::string formatWithUnitPrefix(double value, int significantDigits, int maxDecimals, bool binary,
                                        bool large, bool small) {
  return formatMagnitudeWithUnitPrefix(std::fabs(value), significantDigits, maxDecimals, binary, large, small);
}

/// Memory sizes as reports show them: three digits, at most one decimal,
/// binary steps, "G" for 2^30 ("1.5G").
template <class T> std::string formatMemorySize(T bytes) {
  return formatWithUnitPrefix(bytes, 3, 1, true, true, false);
}

} // namespace qz::impl
