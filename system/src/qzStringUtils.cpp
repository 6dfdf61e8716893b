#include <qzSystem/qzStringUtils.h>

#include "qzAsciiCase.h"
#include "qzCLocale.h"
#include "qzCNumberParse.h"
#include "qzCSpace.h"
#include "qzInt64Range.h"

#include <utf8.h>

#include <emmintrin.h>
#include <langinfo.h>
#include <string.h>
#include <wctype.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cwchar>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace qz {

locale_t qzStringUtils::msCLocale = static_cast<locale_t>(0);
std::locale* qzStringUtils::msCplusLocale = nullptr;

namespace {


int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text is built anew rather than edited in place: an edit in place moves
// the whole tail at every match, which is quadratic in the number of matches.
template <class tString>
int replaceAll(tString& text, const tString& pattern, const tString& replacement) {
  if (pattern.empty()) return 0;
  std::size_t pos = text.find(pattern);
  if (pos == tString::npos) return 0;
  tString out;
  out.reserve(text.size());
  std::size_t from = 0;
  int count = 0;
  for (; pos != tString::npos; pos = text.find(pattern, from)) {
    out.append(text, from, pos - from);
    out.append(replacement);
    from = pos + pattern.size();
    ++count;
  }
  out.append(text, from, tString::npos);
  text.swap(out);
  return count;
}

// The text up to its first NUL: every character-set conversion stops there.
std::string_view untilNul(const std::string& text) {
  return std::string_view(text.data(), ::strnlen(text.data(), text.size()));
}

bool isUtf8Family(qzStringUtils::qzCharSet set) {
  return set == qzStringUtils::LOCAL_CODEPAGE || set == qzStringUtils::UTF8;
}

void reportConversionFailure(const char* what) { std::cout << what << std::endl; }

// Reads the 32 digits of a UUID text: the braced 38-character form with the
// separators at fixed places (not checked), or the whole text.
bool uuidDigits(const std::string& text, std::string& digits) {
  if (text.size() == 38) {
    digits.assign(text, 1, 8);
    digits.append(text, 10, 4);
    digits.append(text, 15, 4);
    digits.append(text, 20, 4);
    digits.append(text, 25, 12);
  } else {
    digits = text;
  }
  return digits.size() == 32;
}

// Case folding for the natural comparison: Unicode-aware and the same
// whatever the process locale is.
char32_t foldCase(char32_t c) {
  const locale_t utf8 = impl::CUtf8Locale();
  if (c < 0x80 || !utf8) return static_cast<char32_t>(impl::AsciiLower(static_cast<char>(c)));
  return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), utf8));
}

char32_t nextCodePoint(const char16_t* s, std::size_t length, std::size_t& i) {
  const char32_t unit = s[i++];
  if (unit >= 0xD800 && unit <= 0xDBFF && i < length && s[i] >= 0xDC00 && s[i] <= 0xDFFF)
    return 0x10000 + ((unit - 0xD800) << 10) + (s[i++] - 0xDC00);
  return unit;
}

// Well-formed UTF-8 only (checked by the caller).
char32_t nextCodePoint(const char* s, std::size_t length, std::size_t& i) {
  const char* it = s + i;
  const char32_t cp = utf8::unchecked::next(it);
  i = std::min(static_cast<std::size_t>(it - s), length);
  return cp;
}

template <class tUnit> bool isDigitUnit(tUnit c) { return c >= '0' && c <= '9'; }

// The digit run that starts at `from`: where its significant digits start
// (after the leading zeros) and where it ends.
template <class tUnit>
std::pair<std::size_t, std::size_t> digitRun(const tUnit* s, std::size_t length, std::size_t from) {
  std::size_t start = from;
  while (start < length && s[start] == '0') ++start;
  std::size_t end = start;
  while (end < length && isDigitUnit(s[end])) ++end;
  return {start, end};
}

std::string unsignedDigits(std::uint64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

// Sign, then zeros up to the width, then the digits: -5 at width 3 is "-05".
std::string paddedDecimal(bool negative, std::uint64_t magnitude, int width) {
  std::string digits = unsignedDigits(magnitude);
  const std::size_t used = digits.size() + (negative ? 1 : 0);
  std::string text;
  if (negative) text.push_back('-');
  if (width > 0 && static_cast<std::size_t>(width) > used)
    text.append(static_cast<std::size_t>(width) - used, '0');
  text += digits;
  return text;
}

std::string doubleText(double value, std::chars_format format, int precision) {
  if (precision < 0) precision = 6;
  // Fixed notation of the largest double has 309 integer digits.
  std::string buffer(static_cast<std::size_t>(precision) + 330, '\0');
  const auto result =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
  buffer.resize(static_cast<std::size_t>(result.ptr - buffer.data()));
  return buffer;
}

// The sign rule of display rounding: '-' for a negative value unless what is
// shown is zero and no sign is forced; '+' only when forced.
std::string displaySign(bool negative, bool shownIsZero, bool forceSign) {
  if (negative) return (shownIsZero && !forceSign) ? std::string() : std::string("-");
  return forceSign ? std::string("+") : std::string();
}

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// True when the calling thread's collation is plain code-point order (the
// "C" and "POSIX" locales), which the comparison then does itself, without
// the cost of the C library's collation.
bool collatesByCodePoint() {
  const locale_t current = ::uselocale(static_cast<locale_t>(0));
  const char* name = current == LC_GLOBAL_LOCALE
                         ? ::nl_langinfo(NL_LOCALE_NAME(LC_COLLATE))
                         : ::nl_langinfo_l(NL_LOCALE_NAME(LC_COLLATE), current);
  // Told apart by their first letters before any call: this runs once a
  // comparison, and sorts compare often.
  if (!name) return true;
  if (name[0] == 'C') return name[1] == '\0';
  return name[0] == 'P' && ::strcmp(name, "POSIX") == 0;
}

// The room naturalKey needs for a text of `length` units: a unit gives at
// most one character, a run of n digits at most 1 + n + (the count's
// digits, at most n): 3 characters a unit at most.
constexpr std::size_t naturalKeyBound(std::size_t length) { return 3 * length; }

// Writes the eight units from `s` lowered as AsciiLower does, widened to
// characters, and returns how many of them, from the first, are ASCII and
// not digits; the characters written past those are not part of a key.
std::size_t asciiLowered(const char16_t* s, wchar_t* out) {
  static_assert(sizeof(wchar_t) == 4, "keys are made of 32-bit characters");
  const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  // Units from 0x80 up read as negative or above 0x7F: neither is plain.
  const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16(-1)),
                                      _mm_cmplt_epi16(units, _mm_set1_epi16(0x80)));
  const __m128i digit = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('0' - 1)),
                                      _mm_cmplt_epi16(units, _mm_set1_epi16('9' + 1)));
  const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, _mm_set1_epi16('A' - 1)),
                                      _mm_cmplt_epi16(units, _mm_set1_epi16('Z' + 1)));
  const __m128i lowered = _mm_add_epi16(units, _mm_and_si128(upper, _mm_set1_epi16(32)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lowered, _mm_setzero_si128()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lowered, _mm_setzero_si128()));
  const unsigned notPlain = ~unsigned(_mm_movemask_epi8(_mm_andnot_si128(digit, ascii))) & 0xFFFFu;
  return notPlain ? std::size_t(__builtin_ctz(notPlain)) / 2 : 8;
}

// The key under which the user's collation orders a text naturally: the
// case-folded text with each digit run replaced by its value in a form that
// collates by magnitude: the count of significant digits, led by the length
// of that count, then the digits ("a7" gives "a117", "a10" gives "a2110").
// Comparing whole keys keeps the order the user's collation gives to blanks
// and punctuation against digits, and stays a strict weak order.
// Writes at most naturalKeyBound(length) characters from `begin` (no nul)
// and returns how many.
template <class tUnit>
std::size_t naturalKey(const tUnit* s, std::size_t length, wchar_t* const begin) {
  wchar_t* out = begin;
  for (std::size_t i = 0; i < length;) {
    if constexpr (std::is_same_v<tUnit, char16_t>) {
      if (length - i >= 8) {
        // Eight units at once while they are ASCII and not digits. All
        // eight characters are written even when fewer are kept: at most
        // three a unit were written before, so the room of the eight
        // units left holds them.
        const std::size_t plain = asciiLowered(s + i, out);
        out += plain;
        i += plain;
        if (plain == 8) continue;
      }
    }
    const auto unit = static_cast<std::make_unsigned_t<tUnit>>(s[i]);
    if (unit < 0x80 && !isDigitUnit(unit)) {
      // What foldCase gives, without a code point to read.
      *out++ = static_cast<wchar_t>(impl::AsciiLower(static_cast<char>(unit)));
      ++i;
      continue;
    }
    if (!isDigitUnit(unit)) {
      *out++ = static_cast<wchar_t>(foldCase(nextCodePoint(s, length, i)));
      continue;
    }
    const auto [start, end] = digitRun(s, length, i);
    if (end - start < 10) {
      // The usual run: its count is one digit.
      *out++ = L'1';
      *out++ = static_cast<wchar_t>(L'0' + (end - start));
    } else {
      char count[24];
      const char* const countEnd = std::to_chars(count, count + sizeof count, end - start).ptr;
      *out++ = static_cast<wchar_t>(L'0' + (countEnd - count));
      out = std::copy(static_cast<const char*>(count), countEnd, out);
    }
    for (std::size_t k = start; k < end; ++k) *out++ = static_cast<wchar_t>(s[k]);
    i = end;
  }
  return static_cast<std::size_t>(out - begin);
}

// The natural keys of the two texts last compared on one thread: a sort
// compares its pivot with one text after another, and a merge one text of
// a run with the texts of the other, so that text's key is made once.
template <class tUnit>
class NaturalKeyMemo {
public:
  /// The slots holding the keys of `a` and of `b`; a text that neither
  /// holds takes the slot the other text does not use.
  std::pair<std::size_t, std::size_t> find(const tUnit* a, std::size_t lengthA, const tUnit* b,
                                           std::size_t lengthB) {
    int slotA = holding(a, lengthA);
    int slotB = holding(b, lengthB);
    if (slotA < 0) {
      slotA = slotB == 0 ? 1 : 0;
      fill(std::size_t(slotA), a, lengthA);
    }
    if (slotB < 0) {
      slotB = 1 - slotA;
      fill(std::size_t(slotB), b, lengthB);
    }
    return {std::size_t(slotA), std::size_t(slotB)};
  }
  /// The key in the slot, followed by a nul; valid until the slot is reused.
  std::wstring_view key(std::size_t slot) const { return {mKeys[slot].data(), mKeyLengths[slot]}; }

  /// Kept per thread: sorting compares often, and one text many times.
  /// Found once a comparison: each use of a thread's variable in a shared
  /// library looks its address up again.
  [[gnu::noinline]] static NaturalKeyMemo& ofThisThread() {
    thread_local NaturalKeyMemo memo;
    return memo;
  }

private:
  /// The slot holding the text, or -1.
  int holding(const tUnit* s, std::size_t length) const {
    for (int slot = 0; slot < 2; ++slot) {
      const tUnit* const text = mTexts[slot].data();
      // Texts compared in a sort often share their start: the last unit
      // tells most others apart before a whole comparison.
      if (mFilled[slot] && mTextLengths[slot] == length &&
          (length == 0 || text[length - 1] == s[length - 1]) && std::equal(s, s + length, text))
        return slot;
    }
    return -1;
  }
  void fill(std::size_t slot, const tUnit* s, std::size_t length) {
    // The buffers only grow: they are not cleared before each text.
    std::vector<tUnit>& text = mTexts[slot];
    if (text.size() < length) text.resize(length);
    std::copy(s, s + length, text.data());
    mTextLengths[slot] = length;
    std::vector<wchar_t>& key = mKeys[slot];
    if (key.size() <= naturalKeyBound(length)) key.resize(naturalKeyBound(length) + 1);
    mKeyLengths[slot] = naturalKey(s, length, key.data());
    key[mKeyLengths[slot]] = L'\0';
    mFilled[slot] = true;
  }

  std::vector<tUnit> mTexts[2];
  std::size_t mTextLengths[2] = {};
  std::vector<wchar_t> mKeys[2];
  std::size_t mKeyLengths[2] = {};
  bool mFilled[2] = {};
};

// The order of two keys, each followed by a nul, in the collation of the
// process locale, which the application sets from the user's environment
// at start-up; 0 when they collate equal or the locale cannot collate them.
int collate(std::wstring_view a, std::wstring_view b) {
  // Keys compared in a sort often share their start: the last character
  // tells most unequal keys of one length apart.
  if (a.size() == b.size() && (a.empty() || a.back() == b.back()) && a == b) return 0;
  const int savedErrno = errno;
  errno = 0;
  const int result = ::wcscoll(a.data(), b.data());
  const bool failed = errno != 0;
  errno = savedErrno;
  return failed ? 0 : sign(result);
}

// The key whose code-point order is the natural order ignoring case of
// naturalCompare: the collation key of the natural key (none where the
// locale collates by code point), then the natural key itself, then the
// written length of each digit run, each part ended by a nul, which sorts
// below every other unit, so that the parts weigh one after the other.
template <class tUnit> std::wstring naturalSortKey(const tUnit* s, std::size_t length) {
  std::wstring natural(naturalKeyBound(length), L'\0');
  natural.resize(naturalKey(s, length, natural.data()));
  std::wstring key;
  if (!collatesByCodePoint()) {
    const int savedErrno = errno;
    errno = 0;
    // Made once into room for the usual length (a few weights a character),
    // again only when it needs more.
    key.resize(6 * natural.size() + 16);
    const std::size_t size = ::wcsxfrm(key.data(), natural.c_str(), key.size());
    if (errno == 0 && size >= key.size()) {
      key.resize(size + 1);
      ::wcsxfrm(key.data(), natural.c_str(), size + 1);
    }
    key.resize(errno == 0 ? size : 0);
    errno = savedErrno;
  }
  key.push_back(L'\0');
  key += natural;
  key.push_back(L'\0');
  for (std::size_t i = 0; i < length;) {
    if (!isDigitUnit(s[i])) {
      ++i;
      continue;
    }
    const std::size_t end = digitRun(s, length, i).second;
    key.push_back(static_cast<wchar_t>(std::min<std::size_t>(end - i, WCHAR_MAX)));
    i = end;
  }
  return key;
}

// Digit runs compare by value (leading zeros do not count), the rest by the
// user's collation of the case-folded text (see naturalKey). Where the
// locale collates by code point, cannot collate, or sees the texts as equal,
// the folded texts go by code point, one character at a time, a digit run
// weighing as its first digit against another character. Ties are broken,
// in this order, by case (lower case first, when case matters) and by the
// written length of the digit runs, so that different texts only compare
// equal when they differ in nothing but case and case is ignored.
template <class tUnit>
int naturalCompare(const tUnit* a, std::size_t lengthA, const tUnit* b, std::size_t lengthB,
                   bool ignoreCase) {
  if (!collatesByCodePoint()) {
    NaturalKeyMemo<tUnit>& keys = NaturalKeyMemo<tUnit>::ofThisThread();
    const auto [slotA, slotB] = keys.find(a, lengthA, b, lengthB);
    if (const int order = collate(keys.key(slotA), keys.key(slotB))) return order;
  }
  std::size_t i = 0;
  std::size_t j = 0;
  int caseTie = 0;
  int digitTie = 0;
  while (i < lengthA && j < lengthB) {
    const bool digitA = isDigitUnit(a[i]);
    const bool digitB = isDigitUnit(b[j]);
    if (digitA && digitB) {
      const auto [startA, endA] = digitRun(a, lengthA, i);
      const auto [startB, endB] = digitRun(b, lengthB, j);
      const std::size_t significantA = endA - startA;
      const std::size_t significantB = endB - startB;
      if (significantA != significantB) return significantA < significantB ? -1 : 1;
      for (std::size_t k = 0; k < significantA; ++k)
        if (a[startA + k] != b[startB + k]) return a[startA + k] < b[startB + k] ? -1 : 1;
      if (!digitTie && endA - i != endB - j) digitTie = (endA - i < endB - j) ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    const char32_t ca = nextCodePoint(a, lengthA, i);
    const char32_t cb = nextCodePoint(b, lengthB, j);
    if (ca == cb) continue;
    const char32_t fa = digitA ? ca : foldCase(ca);
    const char32_t fb = digitB ? cb : foldCase(cb);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!caseTie) caseTie = (ca == fa) ? -1 : (cb == fb ? 1 : (ca < cb ? -1 : 1));
  }
  if (i < lengthA) return 1;
  if (j < lengthB) return -1;
  if (!ignoreCase && caseTie) return caseTie;
  return digitTie;
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

bool qzStringUtils::InitializeStringUtils() {
  if (msCLocale || msCplusLocale) return false;
  msCLocale = impl::CLocale();
  msCplusLocale = new std::locale(std::locale::classic());
  return true;
}

bool qzStringUtils::TerminateStringUtils() {
  if (!msCLocale && !msCplusLocale) return false;
  // The locale object itself lives on for the rest of the process: number
  // parsing uses it whether or not the utilities are initialised.
  msCLocale = static_cast<locale_t>(0);
  delete msCplusLocale;
  msCplusLocale = nullptr;
  return true;
}

void qzStringUtils::InitializeForThread() {}

locale_t qzStringUtils::GetCLocale() { return msCLocale; }

const std::locale* qzStringUtils::GetCPlusLocale() { return msCplusLocale; }

// ---------------------------------------------------------------------------
// Search, prefixes, replacing

bool qzStringUtils::StartsWith(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool qzStringUtils::endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool qzStringUtils::Contains(const std::string& text, const std::string& part, bool caseSensitive) {
  if (caseSensitive) return text.find(part) != std::string::npos;
  return FindCaseInsensitive(text, part) != std::string::npos;
}

std::size_t qzStringUtils::FindCaseSensitive(const std::string& text, const std::string& part) {
  return text.find(part);
}

std::size_t qzStringUtils::FindCaseInsensitive(const std::string& text, const std::string& part) {
  std::string lowerText = text;
  std::string lowerPart = part;
  toLower(lowerText);
  toLower(lowerPart);
  return lowerText.find(lowerPart);
}

int qzStringUtils::ReplaceAllOccurences(std::string& text, const std::string& pattern,
                                        const std::string& replacement) {
  return replaceAll(text, pattern, replacement);
}

void qzStringUtils::replace(std::string& text, const std::string& pattern,
                            const std::string& replacement) {
  replaceAll(text, pattern, replacement);
}

void qzStringUtils::replace(std::u16string& text, const std::u16string& pattern,
                            const std::u16string& replacement) {
  replaceAll(text, pattern, replacement);
}

void qzStringUtils::SecureClear(std::string& text) {
  text.resize(text.capacity());
  // explicit_bzero is not optimised away although the bytes are dead after it.
  ::explicit_bzero(text.data(), text.size());
  text.clear();
}

// ---------------------------------------------------------------------------
// Splitting

std::vector<std::string>& qzStringUtils::Split(const std::string& text, char separator,
                                               std::vector<std::string>& out, bool skipEmpty) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t found = text.find(separator, pos);
    const std::size_t end = (found == std::string::npos) ? text.size() : found;
    if (!skipEmpty || end > pos) out.emplace_back(text, pos, end - pos);
    if (found == std::string::npos) break;
    pos = found + 1;
  }
  return out;
}

std::vector<std::string> qzStringUtils::Split(const std::string& text, char separator,
                                              bool skipEmpty) {
  std::vector<std::string> out;
  Split(text, separator, out, skipEmpty);
  return out;
}

std::vector<char*>& qzStringUtils::Split(char* text, char separator, std::vector<char*>& out) {
  out.clear();
  if (!text) return out;
  out.push_back(text);
  for (char* c = text; *c; ++c) {
    if (*c == separator) {
      *c = '\0';
      out.push_back(c + 1);
    }
  }
  return out;
}

std::vector<std::string>& qzStringUtils::SplitFirst(const std::string& text, char separator,
                                                    std::vector<std::string>& out) {
  const std::size_t found = text.find(separator);
  if (found == std::string::npos) {
    out.push_back(text);
  } else {
    out.emplace_back(text, 0, found);
    out.emplace_back(text, found + 1);
  }
  return out;
}

std::vector<std::string> qzStringUtils::SplitFirst(const std::string& text, char separator) {
  std::vector<std::string> out;
  SplitFirst(text, separator, out);
  return out;
}

// ---------------------------------------------------------------------------
// Trimming and case

std::string& qzStringUtils::ltrim(std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && impl::IsCSpace(text[first])) ++first;
  text.erase(0, first);
  return text;
}

std::string& qzStringUtils::rtrim(std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && impl::IsCSpace(text[end - 1])) --end;
  text.erase(end);
  return text;
}

std::string& qzStringUtils::trim(std::string& text) { return rtrim(ltrim(text)); }

std::string& qzStringUtils::trimAndRemoveConsecutiveSpaces(std::string& text) {
  trim(text);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool space = impl::IsCSpace(text[i]);
    if (space && i > 0 && impl::IsCSpace(text[i - 1])) continue;
    text[kept++] = text[i];
  }
  text.resize(kept);
  return text;
}

void qzStringUtils::toLower(std::string& text) {
  for (char& c : text) c = impl::AsciiLower(c);
}

void qzStringUtils::toUpper(std::string& text) {
  for (char& c : text) c = impl::AsciiUpper(c);
}

// ---------------------------------------------------------------------------
// Hexadecimal and UUID text

void qzStringUtils::ToHex(const char* data, std::size_t length, std::string& out) {
  static const char kDigits[] = "0123456789abcdef";
  out.resize(2 * length);
  for (std::size_t i = 0; i < length; ++i) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    out[2 * i] = kDigits[byte >> 4];
    out[2 * i + 1] = kDigits[byte & 0x0F];
  }
}

std::string qzStringUtils::ToHex(std::uint64_t value, unsigned width) {
  char buffer[17];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
  std::string digits(buffer, result.ptr);
  toUpper(digits);
  const std::size_t wanted = std::min(width, 16u);
  if (digits.size() < wanted) digits.insert(0, wanted - digits.size(), '0');
  return digits;
}

bool qzStringUtils::FromHex(const char* text, std::size_t length, std::string& out) {
  out.resize(length / 2);
  if (length % 2 != 0) return false;
  for (std::size_t i = 0; i < length / 2; ++i) {
    const int high = hexValue(text[2 * i]);
    const int low = hexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<char>((high << 4) | low);
  }
  return true;
}

bool qzStringUtils::IsUUID(const std::string& text) {
  std::string digits;
  if (!uuidDigits(text, digits)) return false;
  return std::all_of(digits.begin(), digits.end(), [](char c) { return hexValue(c) >= 0; });
}

bool qzStringUtils::UUIDToBinary(const std::string& text, unsigned char* out) {
  std::string digits;
  if (!uuidDigits(text, digits)) return false;
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hexValue(digits[2 * i]);
    const int low = hexValue(digits[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<unsigned char>((high << 4) | low);
  }
  return true;
}

bool qzStringUtils::UUIDToHex(const unsigned char* data, std::string& out, bool braces) {
  static const char kDigits[] = "0123456789ABCDEF";
  out.clear();
  out.reserve(38);
  if (braces) out.push_back('{');
  for (std::size_t i = 0; i < 16; ++i) {
    if (braces && (i == 4 || i == 6 || i == 8 || i == 10)) out.push_back('-');
    out.push_back(kDigits[data[i] >> 4]);
    out.push_back(kDigits[data[i] & 0x0F]);
  }
  if (braces) out.push_back('}');
  return true;
}

// ---------------------------------------------------------------------------
// UTF-8 and character sets

bool qzStringUtils::IsUtf8String(const std::string& text) {
  if (text.empty()) return false;
  try {
    return utf8::is_valid(text.begin(), text.end());
  } catch (...) {
    return false;
  }
}

std::size_t qzStringUtils::CountUtf8Char(const std::string& text) {
  try {
    if (!utf8::is_valid(text.begin(), text.end())) return 0;
    return static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
  } catch (...) {
    return 0;
  }
}

std::string qzStringUtils::convertCharset(const std::string& text, qzCharSet from, qzCharSet to) {
  // The local code page is UTF-8 here: between the two the bytes stay as they
  // are, so that file names which are not valid UTF-8 still reach the file.
  if (isUtf8Family(from) && isUtf8Family(to)) return std::string(untilNul(text));
  return convertTo8Bits(convertToUnicode(text, from), to);
}

std::u16string qzStringUtils::convertToUnicode(const std::string& text, qzCharSet from) {
  const std::string_view bytes = untilNul(text);
  std::u16string out;
  if (from == ASCII) {
    out.reserve(bytes.size());
    for (const char c : bytes) out.push_back(static_cast<unsigned char>(c));
    return out;
  }
  if (!isUtf8Family(from)) {
    reportConversionFailure("qzStringUtils::convertCharset failed ");
    return out;
  }
  out.reserve(bytes.size());
  if (utf8::is_valid(bytes.begin(), bytes.end())) {
    utf8::utf8to16(bytes.begin(), bytes.end(), std::back_inserter(out));
  } else {
    // Malformed sequences become U+FFFD, as the system converter does.
    std::string repaired;
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(repaired));
    utf8::utf8to16(repaired.begin(), repaired.end(), std::back_inserter(out));
  }
  return out;
}

std::string qzStringUtils::convertTo8Bits(const std::u16string& text, qzCharSet to) {
  const std::size_t length = std::min(text.find(u'\0'), text.size());
  std::string out;
  if (to == ASCII) {
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
      if (text[i] > 0xFF) {
        reportConversionFailure("qzStringUtils::fromAscii failed ");
        return std::string();
      }
      out.push_back(static_cast<char>(text[i]));
    }
    return out;
  }
  if (!isUtf8Family(to)) {
    reportConversionFailure("qzStringUtils::toUT8 failed ");
    return out;
  }
  out.reserve(length * 3);
  for (std::size_t i = 0; i < length;) {
    char32_t cp = nextCodePoint(text.data(), length, i);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD; // unpaired surrogate
    utf8::append(static_cast<std::uint32_t>(cp), std::back_inserter(out));
  }
  return out;
}

std::string qzStringUtils::UnknownEncodingToUtf8(const std::string& text, char replacement) {
  if (IsUtf8String(text)) return text;
  std::string converted = convertCharset(text, LOCAL_CODEPAGE, UTF8);
  if (IsUtf8String(converted)) return converted;
  std::string out = text;
  for (char& c : out)
    if (static_cast<unsigned char>(c) >= 0x80) c = replacement;
  return out;
}

// ---------------------------------------------------------------------------
// Comparison

int qzStringUtils::CompareUTF16Natural(const char16_t* a, std::size_t lengthA, const char16_t* b,
                                       std::size_t lengthB, bool ignoreCase) {
  if ((!a && lengthA) || (!b && lengthB)) return -2;
  return naturalCompare(a, lengthA, b, lengthB, ignoreCase);
}

int qzStringUtils::CompareUTF8Natural(const std::string& a, const std::string& b, bool ignoreCase) {
  // Well-formed texts are compared as they are; the others go through the
  // UTF-16 conversion, which repairs them, as the comparison of their
  // UTF-16 forms would.
  const std::string_view textA = untilNul(a);
  const std::string_view textB = untilNul(b);
  if (utf8::is_valid(textA.begin(), textA.end()) && utf8::is_valid(textB.begin(), textB.end()))
    return naturalCompare(textA.data(), textA.size(), textB.data(), textB.size(), ignoreCase);
  const std::u16string wideA = convertToUnicode(a, UTF8);
  const std::u16string wideB = convertToUnicode(b, UTF8);
  return naturalCompare(wideA.data(), wideA.size(), wideB.data(), wideB.size(), ignoreCase);
}

std::wstring qzStringUtils::UTF8NaturalSortKey(const std::string& text) {
  const std::string_view valid = untilNul(text);
  if (utf8::is_valid(valid.begin(), valid.end())) return naturalSortKey(valid.data(), valid.size());
  const std::u16string wide = convertToUnicode(text, UTF8);
  return naturalSortKey(wide.data(), wide.size());
}

std::wstring qzStringUtils::UTF16NaturalSortKey(const char16_t* text, std::size_t length) {
  if (!text && length) return std::wstring();
  return naturalSortKey(text, length);
}

bool qzStringUtils::UTF8NaturalSortFunction(const std::string& a, const std::string& b) {
  return CompareUTF8Natural(a, b, true) == -1;
}

bool qzStringUtils::UTF8NaturalSortFunctionCaseInsensitive(const std::string& a,
                                                           const std::string& b) {
  return CompareUTF8Natural(a, b, false) == -1;
}

namespace {

bool parseVersion(const std::string& text, std::vector<std::uint32_t>& components) {
  std::string copy = text;
  qzStringUtils::trim(copy);
  for (const std::string& field : qzStringUtils::Split(copy, '.', false)) {
    std::int64_t value = 0;
    if (!impl::ParseWholeInt64(field, value)) return false;
    if (value < 0 || value > 4294967295LL) return false;
    components.push_back(static_cast<std::uint32_t>(value));
  }
  return !components.empty();
}

} // namespace

qzStringUtils::SoftwareVersionComparisonResult
qzStringUtils::compareSoftwareVersion(const std::string& a, const std::string& b,
                                      std::size_t maxComponents) {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> second;
  if (!parseVersion(a, first) || !parseVersion(b, second)) return PARSE_ERROR;
  if (second.size() > maxComponents) second.resize(maxComponents);
  first.resize(second.size(), 0);
  if (second.empty()) return PARSE_ERROR;
  for (std::size_t i = 0; i < second.size(); ++i) {
    if (first[i] < second[i]) return OLDER;
    if (first[i] > second[i]) return NEWER;
  }
  return EQUAL;
}

// ---------------------------------------------------------------------------
// Numbers to text and back

std::string qzStringUtils::fromInt(int value, int width) { return fromInt64(value, width); }

std::string qzStringUtils::fromUInt(unsigned value, int width) { return fromUInt64(value, width); }

std::string qzStringUtils::fromInt64(std::int64_t value, int width) {
  const bool negative = value < 0;
  // Negate in unsigned arithmetic so that the smallest value has a magnitude.
  const std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  return paddedDecimal(negative, magnitude, width);
}

std::string qzStringUtils::fromUInt64(std::uint64_t value, int width) {
  return paddedDecimal(false, value, width);
}

std::string qzStringUtils::fromFloat(float value, int precision, bool fixed) {
  return fromFloat(static_cast<double>(value), precision, fixed);
}

std::string qzStringUtils::fromFloat(double value, int precision, bool fixed) {
  return doubleText(value, fixed ? std::chars_format::fixed : std::chars_format::general,
                    precision);
}

std::string qzStringUtils::roundNumber(double value, unsigned char subdivision, char decimals,
                                       bool forceSign, unsigned char showDecimals) {
  if (std::isnan(value)) return "nan";
  if (value > std::numeric_limits<double>::max()) return "inf";
  if (value < -std::numeric_limits<double>::max()) return "-inf";

  // One unit of the last decimal split into `subdivision` steps, written with
  // extra digits: quarters of 0.1 are steps of 25 in units of 0.001.
  struct Subdivision {
    unsigned char subdivision;
    std::uint64_t step;
    unsigned extraDigits;
  };
  static constexpr Subdivision kSubdivisions[] = {
      {2, 5, 1}, {4, 25, 2}, {5, 2, 1}, {8, 125, 3}, {16, 625, 4}};
  // 1, and the subdivisions without a row, round to whole units of the decimal.
  std::uint64_t step = 1;
  unsigned extraDigits = 0;
  for (const Subdivision& row : kSubdivisions) {
    if (row.subdivision == subdivision) {
      step = row.step;
      extraDigits = row.extraDigits;
    }
  }
  const unsigned decimalCount = static_cast<unsigned char>(decimals);
  const unsigned digits = decimalCount + extraDigits;
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);

  if (decimalCount > 16 || subdivision > 16 || digits == 0) {
    const double rounded = std::round(value);
    if (std::fabs(rounded) < impl::kTwoPow63) {
      const std::int64_t whole = static_cast<std::int64_t>(rounded);
      return (forceSign && whole >= 0 ? "+" : "") + fromInt64(whole, 1);
    }
    return (forceSign && rounded >= 0 ? "+" : "") + fromFloat(rounded, 0, true);
  }

  const bool showFraction = std::min(digits, static_cast<unsigned>(showDecimals)) >= 1;
  if (!showFraction) {
    // No fraction is shown: round the value itself to whole units, so that
    // 2.7 shows as 3.
    const double whole = std::round(magnitude);
    if (whole < impl::kTwoPow63) {
      const std::uint64_t m = static_cast<std::uint64_t>(whole);
      return displaySign(negative, m == 0, forceSign) + unsignedDigits(m);
    }
    return displaySign(negative, false, forceSign) + fromFloat(whole, 0, true);
  }

  if (digits > 19 || magnitude >= impl::kTwoPow63) {
    // Beyond what 64-bit scaled arithmetic holds: plain fixed notation.
    const std::string text = fromFloat(magnitude, static_cast<int>(digits), true);
    const bool zero = text.find_first_not_of("0.") == std::string::npos;
    return displaySign(negative, zero, forceSign) + text;
  }

  std::uint64_t scale = 1;
  for (unsigned k = 0; k < digits; ++k) scale *= 10;
  std::uint64_t m = static_cast<std::uint64_t>(std::floor(magnitude));
  const double scaledFraction = static_cast<double>(scale) * (magnitude - std::floor(magnitude));
  std::uint64_t low = static_cast<std::uint64_t>(std::floor(scaledFraction));
  low -= low % step;
  const std::uint64_t high = low + step;
  std::uint64_t fraction =
      (scaledFraction - static_cast<double>(low) >= static_cast<double>(high) - scaledFraction)
          ? high
          : low;
  if (fraction >= scale) {
    m += 1;
    fraction -= scale;
  }
  std::string fractionText = unsignedDigits(fraction);
  fractionText.insert(0, digits - fractionText.size(), '0');
  return displaySign(negative, m == 0 && fraction == 0, forceSign) + unsignedDigits(m) + "." +
         fractionText;
}

void qzStringUtils::computeFractionnalRepresentation(double value, std::int64_t& numerator,
                                                     std::int64_t& denominator,
                                                     std::int64_t maxDenominator) {
  // Continued fractions: the convergents p/q are kept as (p0, p1) / (q0, q1),
  // the newest first; the last semiconvergent below the bound competes with
  // the last convergent.
  if (std::isnan(value)) {
    numerator = 0;
    denominator = 1;
    return;
  }
  if (maxDenominator < 1) maxDenominator = 1;
  const bool negative = value < 0;
  const double magnitude = std::fabs(value);
  if (magnitude >= 4611686018427387904.0) { // 2^62: no fraction part left to approximate
    numerator = negative ? std::numeric_limits<std::int64_t>::min() + 1
                         : std::numeric_limits<std::int64_t>::max();
    denominator = 1;
    return;
  }
  // first * factor + second, or nothing when it does not fit in 64 bits: a
  // fraction whose terms cannot be held is no candidate.
  const auto combine = [](std::int64_t first, std::int64_t factor,
                          std::int64_t second) -> std::optional<std::int64_t> {
    std::int64_t product = 0;
    std::int64_t sum = 0;
    if (__builtin_mul_overflow(first, factor, &product) ||
        __builtin_add_overflow(product, second, &sum))
      return std::nullopt;
    return sum;
  };
  std::int64_t p0 = 1, p1 = 0, q0 = 0, q1 = 1;
  double x = magnitude;
  for (;;) {
    const std::int64_t a = static_cast<std::int64_t>(x);
    const std::optional<std::int64_t> q = combine(q0, a, q1);
    if (!q || *q > maxDenominator) break;
    const std::optional<std::int64_t> p = combine(p0, a, p1);
    if (!p) break;
    p1 = p0;
    p0 = *p;
    q1 = q0;
    q0 = *q;
    if (x == static_cast<double>(a)) break;
    x = 1.0 / (x - static_cast<double>(a));
    if (x > 2147483647.0) break;
  }
  numerator = p0;
  denominator = q0;
  const std::int64_t k = (maxDenominator - q1) / q0;
  const std::optional<std::int64_t> p2 = combine(p0, k, p1);
  const std::optional<std::int64_t> q2 = combine(q0, k, q1);
  if (p2 && q2) {
    const double error1 = std::fabs(magnitude - static_cast<double>(p0) / static_cast<double>(q0));
    const double error2 =
        std::fabs(magnitude - static_cast<double>(*p2) / static_cast<double>(*q2));
    if (error2 < error1) {
      numerator = *p2;
      denominator = *q2;
    }
  }
  if (negative) numerator = -numerator;
}

bool qzStringUtils::parseBool(const char* text) {
  if (!text) return false;
  std::string value = text;
  toLower(value);
  trim(value);
  return !(value == "f" || value == "false" || value == "0");
}

} // namespace qz
