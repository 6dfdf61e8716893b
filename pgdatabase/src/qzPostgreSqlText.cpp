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

std::string ToDollarQuotedString(const std::string& body) {
  // The closing tag must be the first occurrence of the tag after the
  // opening one.
  const auto closesAtEnd = [&body](const std::string& tag) {
    return (body + tag).find(tag) == body.size();
  };
  std::string tag = "$$";
  for (unsigned n = 0; !closesAtEnd(tag); ++n)
    tag = n == 0 ? "$q$" : "$q" + std::to_string(n) + "$";
  return tag + body + tag;
}

std::string SecToInterval(std::uint64_t seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "'%02llu:%02u:%02u'::interval",
                static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

} // namespace qz::pg
