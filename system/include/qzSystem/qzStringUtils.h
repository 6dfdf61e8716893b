#pragma once

#include <qzSystem/qzSystemExport.h>

#include <locale.h>

#include <cstddef>
#include <cstdint>
#include <locale>
#include <string>
#include <vector>

namespace qz {

/// The string toolbox of every deliverable: static operations over UTF-8 byte
/// strings and UTF-16 strings (std::u16string).
///
/// Every operation is reentrant and may run on any thread. The two "C" locale
/// objects are created by InitializeStringUtils and freed by
/// TerminateStringUtils, both called from the thread that initialises the
/// system library; they are read-only in between. Number text and number
/// parsing never depend on the process locale, also before initialisation.
///
/// Failures: conversions print one line on standard output and return an
/// empty text; the other operations report bad input through their result.
class QZSYSTEM_EXPORT qzStringUtils {
public:
  /// Character set of an 8-bit text. On this platform the local code page is
  /// UTF-8.
  enum qzCharSet { LOCAL_CODEPAGE = 0, UTF8 = 1, ASCII = 2 };

  enum SoftwareVersionComparisonResult { PARSE_ERROR = 1, EQUAL = 2, OLDER = 4, NEWER = 8 };

  qzStringUtils() = delete;

  // Life cycle of the "C" locale objects.
  static bool InitializeStringUtils();
  static bool TerminateStringUtils();
  static void InitializeForThread();
  /// The "C" run-time locale, or null when not initialised. Pass it to the
  /// *_l functions (strtod_l, strtoll_l, ...).
  static locale_t GetCLocale();
  /// The "C" std::locale to imbue text streams with, or null when not
  /// initialised. Owned by this class.
  static const std::locale* GetCPlusLocale();

  // Search, prefixes, replacing.
  static bool StartsWith(const std::string& text, const std::string& prefix);
  static bool endsWith(const std::string& text, const std::string& suffix);
  static bool Contains(const std::string& text, const std::string& part, bool caseSensitive);
  static std::size_t FindCaseSensitive(const std::string& text, const std::string& part);
  static std::size_t FindCaseInsensitive(const std::string& text, const std::string& part);
  /// Replaces left to right without rescanning inserted text; returns the count.
  static int ReplaceAllOccurences(std::string& text, const std::string& pattern,
                                  const std::string& replacement);
  static void replace(std::string& text, const std::string& pattern,
                      const std::string& replacement);
  static void replace(std::u16string& text, const std::u16string& pattern,
                      const std::u16string& replacement);
  /// Zeroes the whole allocation of the string (passwords, tokens), then
  /// empties it; the allocation stays with the string.
  static void SecureClear(std::string& text);

  // Splitting at one separator byte.
  /// Appends the fields as repeated std::getline reads them: no field for an
  /// empty text, no trailing empty field after a final separator.
  static std::vector<std::string>& Split(const std::string& text, char separator,
                                         std::vector<std::string>& out, bool skipEmpty);
  static std::vector<std::string> Split(const std::string& text, char separator, bool skipEmpty);
  /// Cuts a writable NUL-terminated text in place; out is cleared first and
  /// always receives the last piece. The pointers point into text.
  static std::vector<char*>& Split(char* text, char separator, std::vector<char*>& out);
  static std::vector<std::string>& SplitFirst(const std::string& text, char separator,
                                              std::vector<std::string>& out);
  static std::vector<std::string> SplitFirst(const std::string& text, char separator);

  // Trimming ("C" white space) and ASCII case, in place.
  static std::string& ltrim(std::string& text);
  static std::string& rtrim(std::string& text);
  static std::string& trim(std::string& text);
  static std::string& trimAndRemoveConsecutiveSpaces(std::string& text);
  static void toLower(std::string& text);
  static void toUpper(std::string& text);

  // Hexadecimal and UUID text.
  static void ToHex(const char* data, std::size_t length, std::string& out);
  static std::string ToHex(std::uint64_t value, unsigned width);
  static bool FromHex(const char* text, std::size_t length, std::string& out);
  static bool IsUUID(const std::string& text);
  /// Writes 16 bytes to out on success.
  static bool UUIDToBinary(const std::string& text, unsigned char* out);
  /// Reads 16 bytes from data.
  static bool UUIDToHex(const unsigned char* data, std::string& out, bool braces);

  // UTF-8 and character sets.
  static bool IsUtf8String(const std::string& text);
  static std::size_t CountUtf8Char(const std::string& text);
  static std::string convertCharset(const std::string& text, qzCharSet from, qzCharSet to);
  static std::u16string convertToUnicode(const std::string& text, qzCharSet from);
  static std::string convertTo8Bits(const std::u16string& text, qzCharSet to);
  static std::string UnknownEncodingToUtf8(const std::string& text, char replacement);

  // Comparison.
  /// Digit runs compare by value ('file2' before 'file10'), the text between
  /// them by the collation of the calling thread's locale (the process
  /// locale, which the application sets from the user's environment), case
  /// only breaking ties, lower case first. Code-point order where the locale
  /// collates by code point or cannot collate the texts. -1, 0, 1, or -2
  /// when the comparison cannot be made (a null text of non-zero length).
  static int CompareUTF16Natural(const char16_t* a, std::size_t lengthA, const char16_t* b,
                                 std::size_t lengthB, bool ignoreCase);
  static int CompareUTF8Natural(const std::string& a, const std::string& b, bool ignoreCase);
  /// Strict less-than that ignores case (the name is historical).
  static bool UTF8NaturalSortFunction(const std::string& a, const std::string& b);
  /// The key of a text in the order of UTF8NaturalSortFunction, in the
  /// calling thread's locale: a < b exactly when key(a) < key(b). A sort
  /// makes each text's key once and compares keys.
  static std::wstring UTF8NaturalSortKey(const std::string& text);
  /// The same for UTF-16 units, in the order of CompareUTF16Natural ignoring
  /// case; null with a non-zero length gives an empty key.
  static std::wstring UTF16NaturalSortKey(const char16_t* text, std::size_t length);
  /// Strict less-than that distinguishes case (the name is historical).
  static bool UTF8NaturalSortFunctionCaseInsensitive(const std::string& a, const std::string& b);
  static SoftwareVersionComparisonResult
  compareSoftwareVersion(const std::string& a, const std::string& b, std::size_t maxComponents);

  // Numbers to text ("C" conventions: full stop, no grouping) and back.
  /// At least width characters, zeros inserted after a minus sign.
  static std::string fromInt(int value, int width = 1);
  static std::string fromUInt(unsigned value, int width = 1);
  static std::string fromInt64(std::int64_t value, int width = 1);
  static std::string fromUInt64(std::uint64_t value, int width = 1);
  static std::string fromFloat(float value, int precision, bool fixed);
  static std::string fromFloat(double value, int precision, bool fixed);
  static std::string roundNumber(double value, unsigned char subdivision, char decimals,
                                 bool forceSign, unsigned char showDecimals);
  static void computeFractionnalRepresentation(double value, std::int64_t& numerator,
                                               std::int64_t& denominator,
                                               std::int64_t maxDenominator);
  static bool parseBool(const char* text);

private:
  QZSYSTEM_NO_EXPORT static locale_t msCLocale;
  QZSYSTEM_NO_EXPORT static std::locale* msCplusLocale;
};

} // namespace qz
