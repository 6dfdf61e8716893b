#include <qzPgDatabase/qzPostgreSqlText.h>

#include <cstdio>

namespace qz::pg {

std::string ToQuottedAndEscapedString(const std::string& text) {
  std::string literal;
  literal.reserve(text.size() + 2);
  literal += '\'';
  for (const char c : text) {
    if (c == '\'') literal += '\'';
    literal += c;
  }
  literal += '\'';
  return literal;
}

std::string SecToInterval(std::uint64_t seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "'%02llu:%02u:%02u'::interval",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

} // namespace qz::pg
