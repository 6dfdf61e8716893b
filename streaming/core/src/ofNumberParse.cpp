/*
 * Parses a complete text as a signed 64-bit integer within given bounds, independently of the
 * process locale.
 */
#include <LiveGenCore/ofNumberParse.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace of::impl {

namespace {

// Created once, on first use, and kept for the life of the process.
locale_t cLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

} // namespace

// Base 0 lets the prefix choose: "31" is 31, "0x1F" is 31 and "010" is 8.
std::optional<std::int64_t> parseAutoBase(std::string_view text, std::int64_t min, std::int64_t max) {
  const std::string copy(text); // strto* needs a terminator
  if (copy.empty()) return min <= 0 && 0 <= max ? std::optional<std::int64_t>(0) : std::nullopt;
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  const long long value = strtoll_l(begin, &end, 0, cLocale());
  // Requiring the end pointer at the copy's end rejects trailing text such as "12a".
  if (errno == ERANGE || end != begin + copy.size()) return std::nullopt;
  if (value < min || value > max) return std::nullopt;
  return std::int64_t(value);
}

} // namespace of::impl
