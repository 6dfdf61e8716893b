/*
 * Turns version text such as "QEB 6.32" into one 32-bit value, with the major number in the upper
 * 16 bits and the minor in the lower. Text that does not parse is logged at debug level and
 * assigns nothing. The setters take numbers directly and replace what does not fit 16 bits with
 * zero.
 */
#include <qzSceneGraph/qzStreamVersion.h>

#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzOutputStreamVersion.h>

#include <cstring>
#include <optional>
#include <string>

namespace qz {

namespace {

bool fitsHalf(int value) { return value >= 0 && value <= 0xFFFF; }

// A base-10 number as the C library reads one (leading blanks, a sign, digits
// up to the first other character) within [begin, end), accepted only when it
// lies within 0 to 65535 (a negative number taken as unsigned does not).
std::optional<std::uint32_t> parseHalf(const char* begin, const char* end) {
  const char* p = begin;
  while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  std::uint64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + std::uint64_t(*p - '0');
    // Testing after each digit keeps a long run of digits from overflowing: 65536 fails at its
    // last digit.
    if (value > 0xFFFF) return std::nullopt;
  }
  // "-0" passes as 0, and so does text without any digit, so "6.x" reads as 6.0.
  if (negative && value != 0) return std::nullopt;
  return std::uint32_t(value);
}

void logParseFailure(const char* text, int length) {
  // The text need not end in a zero byte, so the search for one stops at the given length.
  const std::size_t shown = length > 0 ? strnlen(text, std::size_t(length)) : 0;
  qzLogObject(DEBUG, "qzstream", qzLog::editPtr())
      << "Fail to parse qzStreamVersion string '" << std::string(text, shown) << "'";
}

} // namespace

qzStreamVersion::qzStreamVersion(const char* text, int length) {
  if (text == nullptr) {
    qzLogObject(DEBUG, "qzstream", qzLog::editPtr()) << "Fail to parse qzStreamVersion input is NULL";
    return;
  }
  // A negative length names no readable text.
  if (length < 0) {
    logParseFailure(text, 0);
    return;
  }
  const char* begin = text;
  const char* end = text + length;
  if (length >= 4 && std::memcmp(text, "QEB ", 4) == 0) begin += 4;
  // The shortest version, such as "6.0", has three characters. The prefix is optional.
  const char* dot = end - begin >= 3 ? static_cast<const char*>(std::memchr(begin, '.', std::size_t(end - begin)))
                                     : nullptr;
  if (dot == nullptr || dot == begin || dot + 1 >= end) {
    logParseFailure(text, length);
    return;
  }
  const auto major = parseHalf(begin, dot);
  // When the length includes the closing zero byte, parseHalf stops there as at any other
  // non-digit.
  const auto minor = parseHalf(dot + 1, end);
  if (!major || !minor) {
    logParseFailure(text, length);
    return;
  }
  // 6.32 becomes 0x00060020.
  mValue = *major << 16 | *minor;
}

qzStreamVersion qzStreamVersion::Output() {
  return qzStreamVersion(qzMajorOutputStreamVersion, qzMinorOutputStreamVersion);
}

void qzStreamVersion::SetMajor(int major) {
  // A major number out of range clears its half and keeps the minor; SetMinor mirrors this.
  mValue = (fitsHalf(major) ? std::uint32_t(major) << 16 : 0u) | (mValue & 0xFFFFu);
}

void qzStreamVersion::SetMinor(int minor) {
  mValue = (mValue & 0xFFFF0000u) | (fitsHalf(minor) ? std::uint32_t(minor) : 0u);
}

void qzStreamVersion::SetVersion(int major, int minor) {
  // One bad number clears both halves: (6, 70000) gives 0, where SetMinor(70000) on 6.32 leaves
  // 6.0.
  mValue = fitsHalf(major) && fitsHalf(minor) ? std::uint32_t(major) << 16 | std::uint32_t(minor) : 0u;
}

} // namespace qz
