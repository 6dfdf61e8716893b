#pragma once

// The form of every log line: the level word, "(" qualifier ")" when there is
// one, " : ", the local time as "%a %b %d %H:%M:%S %Y" in English with C-locale
// digits, a blank and the message.

#include <cctype>
#include <cstring>
#include <optional>
#include <string>

namespace qztest {

/// The message of `line` when the line has the form, else nothing.
inline std::optional<std::string> LogLineMessage(const std::string& line) {
  std::size_t at = 0;
  bool level = false;
  for (const char* word : {"DEBUG", "INFO", "WARNING", "CRITICAL"})
    if (line.compare(0, std::strlen(word), word) == 0) {
      at = std::strlen(word);
      level = true;
      break;
    }
  if (!level) return std::nullopt;
  if (at < line.size() && line[at] == '(') {
    const std::size_t close = line.find(") : ", at);
    if (close == std::string::npos || close == at + 1) return std::nullopt;
    at = close + 1;
  }
  const auto expect = [&](const char* text) {
    if (line.compare(at, std::strlen(text), text) != 0) return false;
    at += std::strlen(text);
    return true;
  };
  const auto oneOf = [&](const char* const* names, int count) {
    for (int i = 0; i < count; ++i)
      if (expect(names[i])) return true;
    return false;
  };
  const auto digits = [&](int count) {
    for (int i = 0; i < count; ++i, ++at)
      if (at >= line.size() || !std::isdigit(static_cast<unsigned char>(line[at]))) return false;
    return true;
  };
  static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const bool ok = expect(" : ") && oneOf(kDays, 7) && expect(" ") && oneOf(kMonths, 12) &&
                  expect(" ") && digits(2) && expect(" ") && digits(2) && expect(":") &&
                  digits(2) && expect(":") && digits(2) && expect(" ") && digits(4) && expect(" ");
  if (!ok) return std::nullopt;
  return line.substr(at);
}

} // namespace qztest
