/*
 * Holds one list of key and text pairs and builds from it a settings map for INI tests. Each text
 * goes in twice, at the top level and under Section, and a few typed values and deeper paths are
 * added. A test writes the table and then walks the same list to know what must come back.
 */
#pragma once

// The awkward settings table that our INI writer must bring back unchanged,
// shared by the round-trip test and the check against another INI reader.

#include <qzSystem/qzVariant.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <string>
#include <utility>
#include <vector>

namespace qztest {

// Built on the first call and then shared by reference, so the table and the expected values come
// from the same pairs.
inline const std::vector<std::pair<std::string, std::string>>& awkwardIniTexts() {
  static const std::vector<std::pair<std::string, std::string>> texts = {
      {"backslash", "C:\\temp\\new"},
      {"trailingBackslash", "dir\\"},
      {"doubleBackslashT", "\\\\t"},
      {"quotes", "say \"hi\""},
      {"quoteOnly", "\""},
      {"quotedLooking", "\"x\""},
      {"equals", "a=b=c"},
      {"semicolon", "x;y"},
      {"leadingSemicolon", ";x"},
      {"comma", "1,2"},
      {"leadingBlanks", "  two"},
      {"trailingBlank", "one "},
      {"utf8", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"empty", ""},
      {"digits", "123"},
      {"octalLooking", "010"},
      {"hexLooking", "0x1F"},
      {"realLooking", "2.5"},
      {"boolLooking", "TRUE"},
      {"tabbedNumber", "\t5"},
      {"minus", "-"},
      {"controls", "tab\there\r\nnext line"},
      {"hash", "#not a comment"},
      {"brackets", "[section]"},
  };
  return texts;
}

inline qz::qzVariant::qzVariantMapImpl awkwardIniTable() {
  qz::qzVariant::qzVariantMapImpl table;
  for (const auto& [key, text] : awkwardIniTexts()) {
    table[key] = qz::qzVariant(text);
    // The temporary string lives until the call returns, which keeps c_str() valid for it.
    table.editValuePath(("Section/" + key).c_str(), qz::qzVariant(text), '/');
  }
  // Real numbers and a real bool, in contrast to texts such as "123" and "TRUE" above, which must
  // stay texts.
  table["integer"] = qz::qzVariant(-42);
  table["real"] = qz::qzVariant(0.5);
  table["flag"] = qz::qzVariant(false);
  table.editValuePath("Section/nested/deeper", qz::qzVariant(std::string("d")), '/');
  table.editValuePath("Other/only", qz::qzVariant(7), '/');
  return table;
}

} // namespace qztest
