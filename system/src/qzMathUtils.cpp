#include <qzSystem/qzMathUtils.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace qz {

namespace qzMathUtils {

namespace {

// Three decimals kept, the rest dropped, all in single precision.
float cutToThreeDecimals(float x) { return std::floor(x * 1000.0f) / 1000.0f; }

// The locale's separator is one character, which in UTF-8 may take several
// bytes (French uses U+202F): keep the whole character, never a lone byte of
// it. Read once: later changes of the process locale do not move it.
const std::string& thousandsSeparator() {
  static const std::string separator = [] {
    const std::lconv* conventions = std::localeconv();
    const char* text = conventions ? conventions->thousands_sep : nullptr;
    if (!text || !*text) return std::string(",");
    std::size_t length = 1;
    while (text[length] && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
    return std::string(text, length);
  }();
  return separator;
}

} // namespace

void Format3Digit(float value, float& scaled, char& unit) {
  struct Prefix {
    double above;
    float factor;
    char unit;
  };
  static constexpr Prefix kPrefixes[] = {
      {1e12, 1e-12f, 'T'},
      {1e9, 1e-9f, 'G'},
      {1e6, 1e-6f, 'M'},
      {1000, 0.001f, 'k'},
      {0.001, 1.0f, ' '},
      {1e-6, 1e3f, 'm'},
      {1e-9, 1e6f, static_cast<char>(0xB5)},
  };
  for (const Prefix& prefix : kPrefixes) {
    if (static_cast<double>(value) > prefix.above) {
      scaled = cutToThreeDecimals(value * prefix.factor);
      unit = prefix.unit;
      return;
    }
  }
  scaled = value;
  unit = ' ';
}

std::string FormatIntegerSeparator(std::uint32_t value) {
  const std::string& separator = thousandsSeparator();
  std::string reversed;
  int digits = 0;
  do {
    if (digits && digits % 3 == 0) reversed.append(separator.rbegin(), separator.rend());
    reversed += static_cast<char>('0' + value % 10);
    value /= 10;
    ++digits;
  } while (value);
  return std::string(reversed.rbegin(), reversed.rend());
}

} // namespace qzMathUtils

bool isFiniteNumber(double value) {
  return value >= -std::numeric_limits<double>::max() &&
         value <= std::numeric_limits<double>::max();
}

bool isNumber(double value) { return value == value; }

} // namespace qz
