/*
 * Pins down the string utilities with tables of input and expected output, from searching,
 * splitting and hex to charset conversion, natural ordering, version comparison and number text.
 * Natural order follows the process locale, which a scoped guard sets for the tests that need it,
 * while number text must ignore it. Sort keys and pairwise comparisons are checked against each
 * other, so a change to one ordering has to be made in both. The tests share the library's C
 * locale objects, and the last one ends them and must bring them back.
 */
#include <qzSystem/qzStringUtils.h>

#include "LocaleGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using qz::qzStringUtils;
using Strings = std::vector<std::string>;

TEST(StringUtilsSearch, PrefixSuffixAndContains) {
  // An empty pattern is found in every text, while one longer than the text is not found at all.
  EXPECT_TRUE(qzStringUtils::StartsWith("abc", ""));
  EXPECT_TRUE(qzStringUtils::StartsWith("abc", "ab"));
  EXPECT_FALSE(qzStringUtils::StartsWith("ab", "abc"));
  EXPECT_TRUE(qzStringUtils::endsWith("abc", "bc"));
  EXPECT_TRUE(qzStringUtils::endsWith("abc", ""));
  EXPECT_FALSE(qzStringUtils::endsWith("bc", "abc"));
  EXPECT_TRUE(qzStringUtils::Contains("Hello World", "lo W", true));
  EXPECT_FALSE(qzStringUtils::Contains("Hello World", "WORLD", true));
  EXPECT_TRUE(qzStringUtils::Contains("Hello World", "WORLD", false));
  EXPECT_TRUE(qzStringUtils::Contains("x", "", false));
  EXPECT_EQ(qzStringUtils::FindCaseSensitive("aXbX", "X"), 1u);
  EXPECT_EQ(qzStringUtils::FindCaseInsensitive("aXbX", "xB"), 1u);
  EXPECT_EQ(qzStringUtils::FindCaseInsensitive("abc", "d"), std::string::npos);
}

TEST(StringUtilsReplace, CountsAndNeverRescansInsertedText) {
  struct Case {
    std::string text, pattern, replacement, expected;
    int count;
  };
  // Matches do not overlap: "aa" is found twice in "aaaa", not three times. Replacing "a" by "aa"
  // would never end if inserted text were searched again; here each of the two original letters is
  // replaced once. An empty pattern changes nothing and counts 0.
  const Case cases[] = {
      {"abcabc", "b", "xx", "axxcaxxc", 2},
      {"abcabc", "z", "xx", "abcabc", 0},
      {"aa", "a", "aa", "aaaa", 2},
      {"abc", "", "x", "abc", 0},
      {"aaaa", "aa", "", "", 2},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(qzStringUtils::ReplaceAllOccurences(text, c.pattern, c.replacement), c.count)
        << c.text;
    EXPECT_EQ(text, c.expected);
    std::string again = c.text;
    qzStringUtils::replace(again, c.pattern, c.replacement);
    EXPECT_EQ(again, c.expected);
  }
  std::u16string wide = u"a\u00e9a";
  qzStringUtils::replace(wide, u"\u00e9", u"ee");
  EXPECT_EQ(wide, u"aeea");
}

TEST(StringUtilsReplace, SecureClearZeroesTheWholeAllocation) {
  // Shrinking to 10 leaves most of the old characters in the allocation beyond the size, where
  // clearing by size alone would miss them.
  std::string secret(100, 's');
  secret.resize(10);
  const std::size_t capacity = secret.capacity();
  const char* storage = secret.data();
  qzStringUtils::SecureClear(secret);
  EXPECT_TRUE(secret.empty());
  // Unchanged capacity and address show that the scan below looks at the memory which held the
  // text, not at a replacement buffer.
  EXPECT_EQ(secret.capacity(), capacity);
  EXPECT_EQ(secret.data(), storage);
  EXPECT_TRUE(std::all_of(storage, storage + capacity, [](char c) { return c == '\0'; }));
}

TEST(StringUtilsSplit, FieldsAsLineReadsGiveThem) {
  struct Case {
    std::string text;
    bool skipEmpty;
    Strings expected;
  };
  // A separator ends a field, so a trailing one opens no further field: "a,,b," gives three
  // fields, "," gives one empty field and an empty text gives none. Skipping drops the empty
  // middle field as well.
  const Case cases[] = {
      {"a,,b,", false, {"a", "", "b"}}, {"a,,b,", true, {"a", "b"}}, {"", false, {}},
      {",a", false, {"", "a"}},         {",", false, {""}},          {"abc", false, {"abc"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzStringUtils::Split(c.text, ',', c.skipEmpty), c.expected) << c.text;
  }
  // This overload appends, so the caller's earlier entries stay in front.
  Strings appended{"kept"};
  qzStringUtils::Split("x;y", ';', appended, false);
  EXPECT_EQ(appended, (Strings{"kept", "x", "y"}));
}

TEST(StringUtilsSplit, InPlaceKeepsTheLastPiece) {
  struct Case {
    std::string text;
    Strings expected;
  };
  // Unlike the form above, n separators always give n + 1 pieces: a trailing separator yields a
  // last empty piece, and an empty text yields one.
  const Case cases[] = {{"", {""}}, {"a,b,", {"a", "b", ""}}, {",a", {"", "a"}}};
  for (const Case& c : cases) {
    std::vector<char> buffer(c.text.begin(), c.text.end());
    // The call gets a bare pointer without a length, so the text needs its terminator.
    buffer.push_back('\0');
    std::vector<char*> pieces{nullptr}; // cleared by the call
    qzStringUtils::Split(buffer.data(), ',', pieces);
    Strings got(pieces.begin(), pieces.end());
    EXPECT_EQ(got, c.expected) << c.text;
  }
}

TEST(StringUtilsSplit, SplitFirst) {
  // Only the first separator splits. Without one the result has a single element, so a caller must
  // check the size before taking the second.
  EXPECT_EQ(qzStringUtils::SplitFirst("key=a=b", '='), (Strings{"key", "a=b"}));
  EXPECT_EQ(qzStringUtils::SplitFirst("=", '='), (Strings{"", ""}));
  EXPECT_EQ(qzStringUtils::SplitFirst("plain", '='), (Strings{"plain"}));
}

TEST(StringUtilsTrim, CWhiteSpaceOnly) {
  struct Case {
    std::string text, l, r, both, collapsed;
  };
  // The six C white-space characters are trimmed. Collapsing also trims, and reduces each inner
  // run to its first character: "a\t  b" keeps the tab, "a \t\t b" the space. The bytes C2 A0, a
  // no-break space in UTF-8, stay.
  const Case cases[] = {
      {"  a \t\t b  ", "a \t\t b  ", "  a \t\t b", "a \t\t b", "a b"},
      {" \t\n\v\f\r", "", "", "", ""},
      {"\ta  \tb", "a  \tb", "\ta  \tb", "a  \tb", "a b"},
      {"a\t  b", "a\t  b", "a\t  b", "a\t  b", "a\tb"},
      {"\xC2\xA0x", "\xC2\xA0x", "\xC2\xA0x", "\xC2\xA0x", "\xC2\xA0x"},
  };
  for (const Case& c : cases) {
    std::string l = c.text, r = c.text, both = c.text, collapsed = c.text;
    EXPECT_EQ(qzStringUtils::ltrim(l), c.l);
    EXPECT_EQ(qzStringUtils::rtrim(r), c.r);
    EXPECT_EQ(qzStringUtils::trim(both), c.both);
    EXPECT_EQ(&qzStringUtils::trimAndRemoveConsecutiveSpaces(collapsed), &collapsed);
    EXPECT_EQ(collapsed, c.collapsed);
  }
}

TEST(StringUtilsCase, OnlyAsciiLettersChange) {
  // The bytes C3 89 are one accented capital in UTF-8. Changing case byte by byte as Latin-1 would
  // turn C3 into E3 and break the sequence.
  std::string text = "Ab\xC3\x89z-9";
  qzStringUtils::toLower(text);
  EXPECT_EQ(text, "ab\xC3\x89z-9");
  qzStringUtils::toUpper(text);
  EXPECT_EQ(text, "AB\xC3\x89Z-9");
}

TEST(StringUtilsHex, ToAndFromHex) {
  std::string out;
  // The length is passed because the data starts with a NUL. Bytes come out in lower-case digits,
  // numbers below in upper case.
  qzStringUtils::ToHex("\x00\x7f\xff", 3, out);
  EXPECT_EQ(out, "007fff");
  // The second argument is a minimum width: it pads 255 to "00FF" but never cuts 0xABC. Zero still
  // gives one digit at width 0, and a width of 20 stops at the 16 digits of a 64-bit value.
  EXPECT_EQ(qzStringUtils::ToHex(255, 4), "00FF");
  EXPECT_EQ(qzStringUtils::ToHex(0, 0), "0");
  EXPECT_EQ(qzStringUtils::ToHex(0xABCu, 1), "ABC");
  EXPECT_EQ(qzStringUtils::ToHex(std::numeric_limits<std::uint64_t>::max(), 20),
            std::string(16, 'F'));

  EXPECT_TRUE(qzStringUtils::FromHex("0aFf", 4, out));
  EXPECT_EQ(out, std::string("\x0A\xFF", 2));
  EXPECT_FALSE(qzStringUtils::FromHex("abc", 3, out));
  // A failure can leave part of the result behind: 41 is decoded to 'A' before "zz" fails, so the
  // output counts only when the call returns true.
  EXPECT_FALSE(qzStringUtils::FromHex("41zz", 4, out));
  EXPECT_EQ(out[0], 'A'); // decoded before the bad pair
}

TEST(StringUtilsHex, UuidForms) {
  const std::string digits = "00112233445566778899aAbBcCdDeEfF";
  const std::string braced = "{00112233-4455-6677-8899-AABBCCDDEEFF}";
  struct Case {
    std::string text;
    bool uuid;
  };
  // Two lengths pass: 32 bare digits, or 38 characters with an enclosing pair and four separators.
  // The hyphenated text without braces has 36 and is refused; the one ending in g has the right
  // length but a bad digit.
  const Case cases[] = {
      {digits, true},
      {braced, true},
      {"[00112233_4455_6677_8899_AABBCCDDEEFF]", true}, // separators are not checked
      {"00112233-4455-6677-8899-AABBCCDDEEFF", false},
      {"0011223344556677889900112233445g", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(qzStringUtils::IsUUID(c.text), c.uuid) << c.text;

  unsigned char bytes[16] = {};
  ASSERT_TRUE(qzStringUtils::UUIDToBinary(braced, bytes));
  // Digit pairs 00, 11, 22 up to FF are multiples of 0x11, for example 3 * 0x11 = 0x33.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i * 0x11);
  // A text of the wrong length must leave the output bytes as they were.
  unsigned char untouched[16] = {};
  EXPECT_FALSE(qzStringUtils::UUIDToBinary("0011", untouched));
  EXPECT_TRUE(std::all_of(std::begin(untouched), std::end(untouched),
                          [](unsigned char b) { return b == 0; }));

  unsigned char sequence[16];
  for (int i = 0; i < 16; ++i) sequence[i] = static_cast<unsigned char>(i);
  std::string text;
  EXPECT_TRUE(qzStringUtils::UUIDToHex(sequence, text, true));
  EXPECT_EQ(text, "{00010203-0405-0607-0809-0A0B0C0D0E0F}");
  EXPECT_TRUE(qzStringUtils::UUIDToHex(sequence, text, false));
  EXPECT_EQ(text, "000102030405060708090A0B0C0D0E0F");
}

TEST(StringUtilsUtf8, ValidationAndCounting) {
  struct Case {
    std::string text;
    bool valid;
    std::size_t count;
  };
  // An empty text does not count as valid UTF-8. Malformed text counts 0 characters, not the
  // number before the error, and the last row has five bytes but two characters, as code points
  // are counted.
  const Case cases[] = {
      {"", false, 0},
      {"abc", true, 3},
      {"\xC3\xA9", true, 1},
      {"\xE9", false, 0},
      {"\xC3", false, 0},             // truncated
      {"\xC0\xAF", false, 0},         // over-long
      {"\xED\xA0\x80", false, 0},     // surrogate
      {"\xF4\x90\x80\x80", false, 0}, // above U+10FFFF
      {"\xF0\x9F\x98\x80!", true, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzStringUtils::IsUtf8String(c.text), c.valid) << testing::PrintToString(c.text);
    EXPECT_EQ(qzStringUtils::CountUtf8Char(c.text), c.count) << testing::PrintToString(c.text);
  }
}

TEST(StringUtilsCharset, ConversionsThroughUtf16) {
  using CS = qzStringUtils::qzCharSet;
  // The last character lies beyond U+FFFF: four bytes in UTF-8, a surrogate pair in UTF-16. Seven
  // bytes thus become four units.
  EXPECT_EQ(qzStringUtils::convertToUnicode("a\xC3\xA9\xF0\x9F\x98\x80", CS::UTF8),
            u"a\u00e9\U0001F600");
  EXPECT_EQ(qzStringUtils::convertTo8Bits(u"a\u00e9\U0001F600", CS::UTF8),
            "a\xC3\xA9\xF0\x9F\x98\x80");
  // ASCII is one byte per unit 0..255.
  EXPECT_EQ(qzStringUtils::convertToUnicode("\xE9", CS::ASCII), u"\u00e9");
  EXPECT_EQ(qzStringUtils::convertCharset("caf\xE9", CS::ASCII, CS::UTF8), "caf\xC3\xA9");
  EXPECT_EQ(qzStringUtils::convertCharset("caf\xC3\xA9", CS::UTF8, CS::ASCII), "caf\xE9");
  // Everything stops at the first NUL.
  EXPECT_EQ(qzStringUtils::convertToUnicode(std::string("ab\0cd", 5), CS::UTF8), u"ab");
  // The explicit length puts the NUL inside the string; built from the literal alone, the string
  // would already end before it.
  EXPECT_EQ(qzStringUtils::convertTo8Bits(std::u16string(u"ab\0cd", 5), CS::ASCII), "ab");
  // Malformed input becomes U+FFFD, an unpaired surrogate too.
  EXPECT_EQ(qzStringUtils::convertToUnicode("a\xFF", CS::UTF8), u"a\uFFFD");
  EXPECT_EQ(qzStringUtils::convertTo8Bits(std::u16string(1, char16_t(0xD800)), CS::UTF8),
            "\xEF\xBF\xBD");
  // The local code page is UTF-8: the bytes pass unchanged, valid or not.
  EXPECT_EQ(qzStringUtils::convertCharset("caf\xE9", CS::UTF8, CS::LOCAL_CODEPAGE), "caf\xE9");
}

TEST(StringUtilsCharset, FailuresPrintOneLineAndGiveNothing) {
  using CS = qzStringUtils::qzCharSet;
  testing::internal::CaptureStdout();
  // U+20AC is above 255 and has no one-byte form. The whole result is then empty, without even the
  // "a" that could be converted, so the caller sees the failure only as an empty text and the
  // printed line.
  const std::string got = qzStringUtils::convertTo8Bits(u"a\u20ac", CS::ASCII);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "qzStringUtils::fromAscii failed \n");
  EXPECT_EQ(got, "");
}

TEST(StringUtilsCharset, UnknownEncodingToUtf8) {
  EXPECT_EQ(qzStringUtils::UnknownEncodingToUtf8("d\xC3\xA9j\xC3\xA0", '?'), "d\xC3\xA9j\xC3\xA0");
  // Text that is not valid UTF-8 is not guessed to be Latin-1: each of its non-ASCII bytes becomes
  // the replacement character.
  EXPECT_EQ(qzStringUtils::UnknownEncodingToUtf8("d\xE9j\xE0", '?'), "d?j?");
  EXPECT_EQ(qzStringUtils::UnknownEncodingToUtf8("", '?'), "");
}

TEST(StringUtilsCompare, NaturalOrder) {
  struct Case {
    std::string a, b;
    bool ignoreCase;
    int expected;
  };
  // In "v1.10.2" against "v1.9.12" the runs 10 and 9 are compared as numbers, and 10 > 9 settles
  // it before the last fields count. In "file010" against "file10" both values are 10, so the
  // longer run comes later.
  const Case cases[] = {
      {"file2", "file10", true, -1},
      {"file10", "file2", false, 1},
      {"file010", "file10", true, 1}, // equal value, longer written run last
      {"abc", "ABC", true, 0},
      {"abc", "ABC", false, -1}, // lower case first when case counts
      {"a", "B", false, -1},     // letters before case
      {"\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true, 0},
      {"x", "xy", true, -1},
      {"", "", false, 0},
      {"v1.10.2", "v1.9.12", true, 1},
      {"file 2", "file10", true, -1}, // blanks and punctuation before digits
      {"file.txt", "file1.txt", true, -1},
      {"file1", "filea", true, -1}, // digits before letters
      {"a1", "a-", true, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzStringUtils::CompareUTF8Natural(c.a, c.b, c.ignoreCase), c.expected)
        << c.a << " vs " << c.b;
    // Swapping the arguments must negate the result; sorting relies on this symmetry.
    EXPECT_EQ(qzStringUtils::CompareUTF8Natural(c.b, c.a, c.ignoreCase), -c.expected)
        << c.b << " vs " << c.a;
  }
  // Null data with a nonzero length gives -2, outside the usual -1 to 1. A caller that only tests
  // for a negative result would take it for "less".
  EXPECT_EQ(qzStringUtils::CompareUTF16Natural(nullptr, 1, u"a", 1, true), -2);

  Strings names{"File10", "file2", "File1", "file1"};
  // Case still breaks ties in this sort function, lower case first, so "file1" precedes "File1".
  // The other sort function, checked next, treats "ABC" and "abc" as equivalent in both
  // directions.
  std::sort(names.begin(), names.end(), qzStringUtils::UTF8NaturalSortFunctionCaseInsensitive);
  EXPECT_EQ(names, (Strings{"file1", "File1", "file2", "File10"}));
  EXPECT_FALSE(qzStringUtils::UTF8NaturalSortFunction("ABC", "abc"));
  EXPECT_FALSE(qzStringUtils::UTF8NaturalSortFunction("abc", "ABC"));
  EXPECT_TRUE(qzStringUtils::UTF8NaturalSortFunctionCaseInsensitive("abc", "ABC"));
}

// Text runs follow the user's collation (set as the process locale, as the
// application does at start-up); digit runs still compare by value.
TEST(StringUtilsCompare, NaturalOrderFollowsTheUserLocale) {
  const Strings input{"zoo", "file10", "\xC3\xA9t\xC3\xA9", "Zoo", "file9"};
  {
    Strings names = input;
    // No locale has been set in this block, so the order is by code point.
    std::sort(names.begin(), names.end(), qzStringUtils::UTF8NaturalSortFunctionCaseInsensitive);
    // Code-point order puts the accented letter after every ASCII letter.
    EXPECT_EQ(names, (Strings{"file9", "file10", "zoo", "Zoo", "\xC3\xA9t\xC3\xA9"}));
  }
  qztest::ScopedProcessLocale french("fr_FR.UTF-8");
  Strings names = input;
  std::sort(names.begin(), names.end(), qzStringUtils::UTF8NaturalSortFunctionCaseInsensitive);
  EXPECT_EQ(names, (Strings{"\xC3\xA9t\xC3\xA9", "file9", "file10", "zoo", "Zoo"}));
  names = input;
  // This function holds "zoo" and "Zoo" equivalent, so only a stable sort guarantees that they
  // keep their input order.
  std::stable_sort(names.begin(), names.end(), qzStringUtils::UTF8NaturalSortFunction);
  EXPECT_EQ(names, (Strings{"\xC3\xA9t\xC3\xA9", "file9", "file10", "zoo", "Zoo"}));
  const std::u16string ete = u"\u00E9t\u00E9";
  EXPECT_EQ(qzStringUtils::CompareUTF16Natural(ete.data(), ete.size(), u"zoo", 3, true), -1);
  EXPECT_EQ(qzStringUtils::CompareUTF8Natural("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", true), 0);
  for (const auto& [a, b] :
       {std::pair<std::string, std::string>{"file 2", "file10"}, {"file1", "filea"},
        // Runs of nine, ten and eleven significant digits: counts of one and two digits.
        {"v999999999", "v1000000000"}, {"v9999999999", "v10000000000"}}) {
    // A digit count compared as plain text would put "10" before "9" and so order these numbers
    // wrongly.
    EXPECT_EQ(qzStringUtils::CompareUTF8Natural(a, b, true), -1) << a << " vs " << b;
    EXPECT_EQ(qzStringUtils::CompareUTF8Natural(b, a, true), 1) << b << " vs " << a;
  }
}

// Keys order texts exactly as the ignore-case comparison does, for every
// pair of a table of hard cases and of random names, in code-point order
// and in the user's collation.
TEST(StringUtilsCompare, NaturalSortKeysOrderAsTheComparison) {
  // Among the hard cases are numbers equal but for leading zeros, twenty-digit numbers that differ
  // in the last digit and exceed a signed 64-bit integer, malformed bytes, an embedded NUL and
  // accents at different places in one word.
  Strings names{"file2", "file10", "file010", "File10", "abc", "ABC", "x", "xy", "", "v1.10.2",
                "v1.9.12", "file 2", "file.txt", "file1.txt", "file1", "filea", "a1", "a-", "a0",
                "a00", "a!", "a:", "a9b", "a09b", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "zoo",
                "Zoo", "bad\xFF", "bad\xC3", "bad", "0", "000", "12345678901234567890",
                "12345678901234567891", std::string("nul\0after", 9), "nul",
                // "l" and a middle dot are one element of the French collation.
                "l\u00B7a", "la", "l\u00B7", "L\u00B7b", "lb", "cote", "c\xC3\xB4te", "cot\xC3\xA9",
                "c\xC3\xB4t\xC3\xA9", "Option 4999 rev 39", "option 4999 rev 39",
                "Option 04999 rev 39", "\xC3\x89quipement 7", "equipement 7", "Equipement 07",
                // Beyond the first plane: a pair of surrogates in UTF-16.
                "a\xF0\x9F\x98\x80", "a\xF0\x90\x80\x80", "a\xEF\xBF\xBD"};
  // With C3, A9 and FF as separate choices, random names contain whole accented letters as well as
  // broken sequences.
  const char alphabet[] = {'a', 'B', 'e', '0', '1', '9', ' ', '-', '.', '_', '\xC3', '\xA9', '\xFF'};
  // A fixed seed gives the same names on every run, so a failure can be repeated. The upper bits
  // are used because the low bits of such a generator repeat after short cycles. Names have 0 to 7
  // bytes.
  std::uint32_t seed = 7;
  for (int n = 0; n < 300; ++n) {
    std::string name;
    seed = seed * 1103515245u + 12345u;
    for (std::uint32_t length = (seed >> 16) % 8; length > 0; --length) {
      seed = seed * 1103515245u + 12345u;
      name.push_back(alphabet[(seed >> 16) % sizeof alphabet]);
    }
    names.push_back(name);
  }
  // The locale argument only labels failures; the caller must have set the locale already. Keys
  // are rebuilt on each call because they hold the collation of the locale they were made in.
  const auto checkAllPairs = [&names](const char* locale) {
    std::vector<std::wstring> keys;
    for (const std::string& name : names) keys.push_back(qzStringUtils::UTF8NaturalSortKey(name));
    for (std::size_t i = 0; i < names.size(); ++i)
      for (std::size_t j = 0; j < names.size(); ++j) {
        // Keys compare by plain wide-string order, without the locale. Two uses of < give -1, 0 or
        // 1, the form the comparison returns.
        const int byKey = keys[i] < keys[j] ? -1 : (keys[j] < keys[i] ? 1 : 0);
        ASSERT_EQ(byKey, qzStringUtils::CompareUTF8Natural(names[i], names[j], true))
            << locale << ": " << names[i] << " vs " << names[j];
      }
    // A well-formed text has the same key from its UTF-16 units, and its
    // units compare in the keys' order (every pair in turn, so that the
    // comparison's kept keys are reused for longer and shorter texts).
    std::vector<std::size_t> wellFormed;
    std::vector<std::u16string> units;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Conversion would replace malformed bytes and stop at a NUL, leaving units of a different
      // text, so such names are skipped. The empty name goes too, since it does not count as valid
      // UTF-8.
      if (!qzStringUtils::IsUtf8String(names[i]) || names[i].find('\0') != std::string::npos) continue;
      // Keeps the way back from a position in the shorter list of units to the name and key it
      // came from.
      wellFormed.push_back(i);
      units.push_back(qzStringUtils::convertToUnicode(names[i], qzStringUtils::UTF8));
      EXPECT_EQ(qzStringUtils::UTF16NaturalSortKey(units.back().data(), units.back().size()),
                keys[i])
          << locale << ": " << names[i];
    }
    for (std::size_t i = 0; i < units.size(); ++i)
      for (std::size_t j = 0; j < units.size(); ++j) {
        const std::wstring& keyA = keys[wellFormed[i]];
        const std::wstring& keyB = keys[wellFormed[j]];
        ASSERT_EQ(keyA < keyB ? -1 : (keyB < keyA ? 1 : 0),
                  qzStringUtils::CompareUTF16Natural(units[i].data(), units[i].size(),
                                                     units[j].data(), units[j].size(), true))
            << locale << ": " << names[wellFormed[i]] << " vs " << names[wellFormed[j]];
      }
  };
  checkAllPairs("C");
  qztest::ScopedProcessLocale french("fr_FR.UTF-8");
  checkAllPairs("fr_FR.UTF-8");
}

// Longer texts: one unit of every kind (each ASCII unit, the first
// non-ASCII ones, a letter with case, the two 16-bit halves) at every place
// of texts of 7 to 25 units, which UTF-16 keys take many units at a time:
// the key of the UTF-16 units is the key of the same text in UTF-8, and a
// digit put there compares by value.
TEST(StringUtilsCompare, NaturalKeysOfEveryUnitAtEveryPlace) {
  std::vector<char16_t> kinds;
  // Zero is left out because conversion stops at a NUL. The range runs past 0x7F, where UTF-8 goes
  // from one byte to two; 0x7FFF and 0x8000 below differ in the top bit, which a signed 16-bit
  // comparison would get wrong.
  for (char16_t unit = 1; unit <= 0x81; ++unit) kinds.push_back(unit);
  for (char16_t unit : {0xC9, 0xE9, 0xFF, 0x100, 0x7FFF, 0x8000, 0xFF21, 0xFFFD}) kinds.push_back(unit);
  // These are 25 units. Cutting them to every length from 7 up gives texts on both sides of 8, 16
  // and 24 units, with each possible remainder when eight are taken at a time.
  const std::u16string letters = u"OptiON Abcdefghij Zz rev ";
  for (const char* locale : {"C", "fr_FR.UTF-8"}) {
    qztest::ScopedProcessLocale scoped(locale);
    for (std::size_t length = 7; length <= letters.size(); ++length)
      for (std::size_t at = 0; at < length; ++at)
        for (char16_t kind : kinds) {
          std::u16string units = letters.substr(0, length);
          // Overwriting, not inserting, keeps the length under test.
          units[at] = kind;
          const std::string utf8 = qzStringUtils::convertTo8Bits(units, qzStringUtils::UTF8);
          ASSERT_EQ(qzStringUtils::UTF16NaturalSortKey(units.data(), units.size()),
                    qzStringUtils::UTF8NaturalSortKey(utf8))
              << locale << ": unit " << int(kind) << " at " << at << " of " << length;
        }
    // "...7..." against "...10...": the digit runs decide wherever they are.
    for (std::size_t at = 0; at + 2 <= letters.size(); ++at) {
      // Both numbers fill the same two places, so the texts differ in the digit run alone, and 7 <
      // 10 must give -1 whatever surrounds it.
      std::u16string seven = letters, ten = letters;
      seven.replace(at, 2, u"07");
      ten.replace(at, 2, u"10");
      EXPECT_EQ(qzStringUtils::CompareUTF16Natural(seven.data(), seven.size(), ten.data(), ten.size(), true), -1)
          << locale << ": at " << at;
    }
  }
}

// The comparison keeps the keys of the texts it last saw: the same pair
// compared again after the locale changed follows the new locale.
TEST(StringUtilsCompare, NaturalOrderFollowsALocaleChangedBetweenCalls) {
  const std::u16string ete = u"\u00E9t\u00E9";
  const std::u16string fa = u"fa";
  // Each call passes the same unchanged strings, so only the locale can alter the answer. One
  // comparison ignores case and the other does not, but with no capitals in the texts both must
  // agree.
  const auto compare = [&] {
    return std::pair(
        qzStringUtils::CompareUTF16Natural(ete.data(), ete.size(), fa.data(), fa.size(), true),
        qzStringUtils::CompareUTF8Natural("\xC3\xA9t\xC3\xA9", "fa", false));
  };
  // The accented letter sorts with "e" in French, after every ASCII letter
  // in code-point order.
  for (const auto& [locale, expected] : {std::pair("fr_FR.UTF-8", -1), std::pair("C.UTF-8", 1),
                                         std::pair("fr_FR.UTF-8", -1), std::pair("C", 1)}) {
    // Returning to French after a code-point locale would also expose a key left over from an
    // earlier turn.
    qztest::ScopedProcessLocale scoped(locale);
    EXPECT_EQ(compare(), std::pair(expected, expected)) << locale;
  }
}

// Threads comparing at once each get the order they get alone: what the
// comparison keeps between calls is the calling thread's own.
TEST(StringUtilsCompare, NaturalOrderOfThreadsComparingAtOnce) {
  // The locale belongs to the whole process, so it is set before any thread starts and kept until
  // all have been joined.
  qztest::ScopedProcessLocale french("fr_FR.UTF-8");
  constexpr int kThreads = 4;
  // Names that share their start and length within a thread and across
  // threads, so that a key of another thread's text would be taken as ours.
  std::vector<Strings> names(kThreads);
  std::vector<std::vector<std::wstring>> keys(kThreads);
  for (int t = 0; t < kThreads; ++t)
    for (int n = 0; n < 120; ++n) {
      // For t = 1 and n = 1 the number is (37 + 11) % 97 = 48, which gives "Option 48 rev 1".
      names[t].push_back((n % 2 ? "Option " : "\xC3\x89tape ") +
                         std::to_string((n * 37 + t * 11) % 97) + (n % 3 ? " rev " : " Rev ") +
                         std::to_string(t));
      // These keys are made before the threads start and serve as the expected order; the threads
      // only read them.
      keys[t].push_back(qzStringUtils::UTF8NaturalSortKey(names[t].back()));
    }
  std::vector<int> wrong(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      std::vector<std::u16string> units;
      for (const std::string& name : names[t])
        units.push_back(qzStringUtils::convertToUnicode(name, qzStringUtils::UTF8));
      for (std::size_t i = 0; i < units.size(); ++i)
        for (std::size_t j = 0; j < units.size(); ++j) {
          const int byKey = keys[t][i] < keys[t][j] ? -1 : (keys[t][j] < keys[t][i] ? 1 : 0);
          // Mismatches are counted here and checked after the joins. Each thread writes only its
          // own element, so the counters need no lock.
          wrong[t] +=
              qzStringUtils::CompareUTF16Natural(units[i].data(), units[i].size(), units[j].data(),
                                                 units[j].size(), true) != byKey;
          wrong[t] += qzStringUtils::CompareUTF8Natural(names[t][i], names[t][j], true) != byKey;
        }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
}

TEST(StringUtilsCompare, SoftwareVersions) {
  using R = qzStringUtils::SoftwareVersionComparisonResult;
  struct Case {
    std::string a, b;
    std::size_t max;
    R expected;
  };
  // Fields missing from the first text count as 0, so "1.2" is OLDER than "1.2.1". Extra fields of
  // the first text do not decide, which makes "1.2.1" EQUAL to "1.2", yet they must parse: "1.x"
  // against "1" fails. Swapping the arguments therefore need not mirror the result. The maximum
  // limits the fields compared, and 0 is an error. A leading 0 means octal, so 010 is 8 and 08 is
  // an error; values beyond 32 bits fail instead of wrapping.
  const Case cases[] = {
      {"2.10", "2.9", 4, R::NEWER},
      {"1.2", "1.2.0", 4, R::EQUAL},
      {"1.2.1", "1.2", 4, R::EQUAL},
      {"1.2", "1.2.1", 4, R::OLDER},
      {"1.x", "1", 4, R::PARSE_ERROR},
      {"1.2", "1.3", 0, R::PARSE_ERROR},
      {"10.4", "10", 2147483647, R::EQUAL},
      {"10", "10.4", 2147483647, R::OLDER},
      {" 0x10.010 ", "16.8", 4, R::EQUAL}, // automatic base, trimmed
      {"1.08", "1", 4, R::PARSE_ERROR},
      {"1..2", "1.0.2", 4, R::EQUAL}, // an empty field is 0
      {"", "1", 4, R::PARSE_ERROR},
      {"1", "  ", 4, R::PARSE_ERROR},
      {"4294967295", "4294967294", 4, R::NEWER},
      {"4294967296", "1", 4, R::PARSE_ERROR},
      {"-1", "1", 4, R::PARSE_ERROR},
      {"3.2.1", "3.1.9", 1, R::EQUAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzStringUtils::compareSoftwareVersion(c.a, c.b, c.max), c.expected)
        << "'" << c.a << "' vs '" << c.b << "' max " << c.max;
  }
}

TEST(StringUtilsNumbers, IntegerText) {
  // The width is a minimum that includes the sign: -5 at width 3 gets one zero, and longer numbers
  // are never cut.
  EXPECT_EQ(qzStringUtils::fromInt(-5, 3), "-05");
  EXPECT_EQ(qzStringUtils::fromInt(42, 1), "42");
  EXPECT_EQ(qzStringUtils::fromInt(42, 0), "42");
  EXPECT_EQ(qzStringUtils::fromInt(-42, 2), "-42");
  EXPECT_EQ(qzStringUtils::fromUInt64(7, 3), "007");
  EXPECT_EQ(qzStringUtils::fromUInt(4294967295u, 12), "004294967295");
  // The magnitude of this value does not fit in a signed 64-bit integer, so negating it before
  // formatting would overflow.
  EXPECT_EQ(qzStringUtils::fromInt64(std::numeric_limits<std::int64_t>::min(), 1),
            "-9223372036854775808");
  EXPECT_EQ(qzStringUtils::fromUInt64(std::numeric_limits<std::uint64_t>::max(), 1),
            "18446744073709551615");
  EXPECT_EQ(qzStringUtils::fromInt(123456, 1), "123456"); // never grouped
}

TEST(StringUtilsNumbers, FloatText) {
  struct Case {
    double value;
    int precision;
    bool fixed;
    std::string expected;
  };
  // The precision counts decimals in fixed form and significant digits otherwise, where trailing
  // zeros vanish and large values take an exponent. An exact tie goes to the even digit: 2.5
  // without decimals is "2".
  const Case cases[] = {
      {3.14159, 2, true, "3.14"},
      {1234.5, 3, false, "1.23e+03"},
      {0.5, 3, false, "0.5"},
      {1.23456, 3, false, "1.23"},
      {2.0, 6, false, "2"},
      {1e20, 6, false, "1e+20"},
      {-0.125, 1, true, "-0.1"},
      {2.5, 0, true, "2"},
      {1234567.0, 6, false, "1.23457e+06"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(qzStringUtils::fromFloat(c.value, c.precision, c.fixed), c.expected) << c.value;
  }
  // Widened to double, 0.1f is about 0.1000000015; three significant digits hide the excess.
  EXPECT_EQ(qzStringUtils::fromFloat(0.1f, 3, false), "0.1");
}

TEST(StringUtilsNumbers, RoundNumberForDisplay) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    unsigned char subdivision;
    char decimals;
    bool forceSign;
    unsigned char showDecimals;
    std::string expected;
  };
  // The value is rounded to a step of one unit of the last decimal divided by the subdivision. For
  // 2.26 with 4 and 1 the step is 0.1 / 4 = 0.025; 2.26 is 90.4 steps, so 90 steps give 2.25,
  // shown with the three decimals that step needs. Ties go away from zero: 1.5 gives 2 and -1.5
  // gives -2. A negative value rounded to zero loses its minus unless the sign is forced. A
  // subdivision of 16 works, while 17 falls back to integers.
  const Case cases[] = {
      {2.26, 4, 1, false, 1, "2.250"},
      {-0.001, 1, 2, false, 1, "0.00"},
      {-0.001, 1, 2, true, 1, "-0.00"},
      {1.5, 1, 0, true, 0, "+2"},
      {-1.5, 1, 0, false, 0, "-2"},
      {2.97, 1, 1, false, 0, "3"},
      {2.7, 1, 1, false, 0, "3"}, // the hidden fraction still rounds
      {2.4, 1, 1, false, 0, "2"},
      {-0.3, 1, 1, false, 0, "0"},
      {1.25, 2, 1, false, 2, "1.25"}, // halves of 0.1
      {1.26, 2, 1, false, 2, "1.25"},
      {1.28, 2, 1, true, 2, "+1.30"},
      {0.999, 1, 2, false, 2, "1.00"}, // carry into the integer part
      {3.195, 5, 1, false, 1, "3.20"}, // fifths of 0.1 (steps of 0.02)
      {0.0625, 16, 0, false, 1, "0.0625"},
      {2.5, 1, 20, false, 1, "3"}, // more than 16 decimals: integer
      {-2.5, 17, 1, true, 1, "-3"},
      {nan, 1, 2, false, 2, "nan"},
      {inf, 1, 2, false, 2, "inf"},
      {-inf, 1, 2, false, 2, "-inf"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        qzStringUtils::roundNumber(c.value, c.subdivision, c.decimals, c.forceSign, c.showDecimals),
        c.expected)
        << c.value << " sub " << int(c.subdivision) << " dec " << int(c.decimals);
  }
}

TEST(StringUtilsNumbers, FractionalRepresentation) {
  struct Case {
    double value;
    std::int64_t maxDenominator, numerator, denominator;
  };
  // The limit on the denominator picks the fraction: 3.14159265 gives 22/7 with a limit of 7 and
  // 355/113 with 1000. The sign sits in the numerator. 1e15 + 0.125 is exact in a double, and 8 *
  // 1e15 + 1 over 8 reproduces it.
  const Case cases[] = {
      {0.333333, 100, 1, 3},
      {3.14159265, 1000, 355, 113},
      {0.5, 10, 1, 2},
      {2.0, 10, 2, 1},
      {-0.75, 100, -3, 4},
      {0.0, 5, 0, 1},
      {3.14159265, 7, 22, 7},
      // The bounded second candidate of these would not fit in 64 bits.
      {1e17, 1000, 100000000000000000, 1},
      {1e15 + 0.125, 1000000, 8000000000000001, 8},
      {-(1e15 + 0.125), 1000000, -8000000000000001, 8},
  };
  for (const Case& c : cases) {
    // No expected denominator is 0, so a call that wrote nothing would fail.
    std::int64_t n = 0, d = 0;
    qzStringUtils::computeFractionnalRepresentation(c.value, n, d, c.maxDenominator);
    EXPECT_EQ(n, c.numerator) << c.value;
    EXPECT_EQ(d, c.denominator) << c.value;
  }
}

TEST(StringUtilsNumbers, ParseBool) {
  // Null, "0", "f" and "false" are false, whatever their case and surrounding blanks. Other text
  // is true, even "no" and the empty string; "00" is not read as a number.
  EXPECT_FALSE(qzStringUtils::parseBool(nullptr));
  for (const char* no : {" FALSE ", "0", "f", "False"}) EXPECT_FALSE(qzStringUtils::parseBool(no));
  for (const char* yes : {"", "no", "off", "00", "true"})
    EXPECT_TRUE(qzStringUtils::parseBool(yes)) << yes;
}

// Programs run with the user's locale (comma decimal here); number text and
// parsing must not follow it.
TEST(StringUtilsNumbers, TextIgnoresACommaDecimalProcessLocale) {
  qztest::ScopedProcessLocale german("de_DE.UTF-8");
  // Without a comma in force the checks below would prove nothing.
  ASSERT_EQ(qztest::ScopedProcessLocale::decimalPoint(), ",");
  EXPECT_EQ(qzStringUtils::fromFloat(3.14159, 2, true), "3.14");
  EXPECT_EQ(qzStringUtils::fromFloat(1234.5, 3, false), "1.23e+03");
  EXPECT_EQ(qzStringUtils::fromInt(1234567, 1), "1234567");
  EXPECT_EQ(qzStringUtils::roundNumber(2.26, 4, 1, false, 1), "2.250");
  EXPECT_EQ(qzStringUtils::compareSoftwareVersion("2.10", "2.9", 4), qzStringUtils::NEWER);
}

TEST(StringUtilsLifeCycle, InitialiseOnceTerminateOnce) {
  // The test environment has initialised them.
  ASSERT_NE(qzStringUtils::GetCLocale(), static_cast<locale_t>(0));
  ASSERT_NE(qzStringUtils::GetCPlusLocale(), nullptr);
  // The result says whether the call changed anything: true the first time, false when repeated.
  // Afterwards both getters give null values.
  EXPECT_TRUE(qzStringUtils::TerminateStringUtils());
  EXPECT_EQ(qzStringUtils::GetCLocale(), static_cast<locale_t>(0));
  EXPECT_EQ(qzStringUtils::GetCPlusLocale(), nullptr);
  EXPECT_FALSE(qzStringUtils::TerminateStringUtils());

  // Number text before initialisation still works.
  EXPECT_EQ(qzStringUtils::fromFloat(0.5, 3, false), "0.5");
  EXPECT_EQ(qzStringUtils::compareSoftwareVersion("0x10", "16", 4), qzStringUtils::EQUAL);

  // Restores the objects for tests that run later and for the environment's own terminate call at
  // the end of the run. The getters are asked again because earlier pointers ended with the old
  // objects.
  EXPECT_TRUE(qzStringUtils::InitializeStringUtils());
  EXPECT_FALSE(qzStringUtils::InitializeStringUtils());
  EXPECT_TRUE(std::has_facet<std::numpunct<char>>(*qzStringUtils::GetCPlusLocale()));
  EXPECT_EQ(std::use_facet<std::numpunct<char>>(*qzStringUtils::GetCPlusLocale()).decimal_point(),
            '.');
  qzStringUtils::InitializeForThread();
}

} // namespace
