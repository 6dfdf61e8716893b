#include <qzPgDatabase/qzPostgreSqlText.h>

#include <cstdio>

namespace qz::pg {

namespace {

// The text between two `quote` characters, each one inside doubled.
std::string Enclose(const std::string& text, char quote) {
  std::string enclosed;
  enclosed.reserve(text.size() + 2);
  enclosed += quote;
  for (const char c : text) {
    if (c == quote) enclosed += quote;
    enclosed += c;
  }
  enclosed += quote;
  return enclosed;
}

} // namespace

std::string ToQuottedAndEscapedString(const std::string& text) { return Enclose(text, '\''); }

std::string ToQuotedIdentifier(const std::string& name) { return Enclose(name, '"'); }

std::string SecToInterval(std::uint64_t seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "'%02llu:%02u:%02u'::interval",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

} // namespace qz::pg
