/*
 * Scales the magnitude by at most one prefix, rounds it to the decimals that the digit budget
 * leaves, then puts sign and prefix around the text.
 */
#include "FormatQuantity.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <locale>
#include <sstream>

namespace qz::http::impl {

std::string formatQuantity(double value, int significant, int maxDecimals, bool binary,
                           bool largePrefixes, bool smallPrefixes) {
  static const char* const kLarge[] = {"P", "T", "G", "M", "k"};
  static const char* const kSmall[] = {"m", "\xC2\xB5", "n", "p", "f"};
  double w = std::fabs(value);
  const char* prefix = "";
  bool chosen = false;
  if (largePrefixes) {
    // Tried from the largest step down, so the first one that fits is the right prefix.
    for (int i = 0; i < 5 && !chosen; ++i) {
      const int power = 5 - i; // P is the fifth step
      const double step = binary ? std::ldexp(1.0, 10 * power) : std::pow(10.0, 3 * power);
      if (step <= w) {
        w /= step;
        prefix = kLarge[i];
        chosen = true;
      }
    }
  }
  if (!chosen && w < 1 && smallPrefixes) {
    for (int i = 0; i < 5 && !chosen; ++i) {
      const int power = i + 1;
      const double step = binary ? std::ldexp(1.0, -10 * power) : std::pow(10.0, -3 * power);
      if (step <= w) {
        w /= step;
        prefix = kSmall[i];
        chosen = true;
      }
    }
    // A magnitude below the smallest step prints as zero.
    if (!chosen) w = 0;
  }
  // The test also keeps zero away from log10. For 12345 with decimal large prefixes, three
  // significant digits and two decimals allowed, w is 12.345: two integer digits leave one
  // decimal, giving "12.3k".
  const int integerDigits = w <= 1 ? 1 : static_cast<int>(std::floor(std::log10(w))) + 1;
  const int decimals = std::clamp(significant - integerDigits, 0, std::max(maxDecimals, 0));

  std::ostringstream out;
  out.imbue(std::locale::classic());
  if (decimals == 0) {
    // Written as an integer: a stream would turn a large double into
    // exponent notation.
    const double rounded = std::floor(w + 0.5);
    // As a double this bound is 2^64; converting a value that large to uint64_t would be
    // undefined.
    if (rounded < 18446744073709551615.0)
      out << static_cast<std::uint64_t>(rounded);
    else
      out << std::fixed << std::setprecision(0) << rounded;
  } else {
    const double scale = std::pow(10.0, decimals);
    out << std::fixed << std::setprecision(decimals) << std::floor(w * scale + 0.5) / scale;
  }
  std::string text = out.str();
  // Only decimals are trimmed: an integer 100 must keep its zeros.
  if (decimals > 0) {
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && (text.back() == '.' || text.back() == ',')) text.pop_back();
  }
  return (value < 0 ? "-" : "") + text + prefix;
}

} // namespace qz::http::impl
