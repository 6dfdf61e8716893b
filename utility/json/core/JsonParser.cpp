#include "JsonParser.h"

#include <JsonKit/JsonReadLimits.h>

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <system_error>

// One pass over the text with an explicit level stack of fixed size instead
// of recursion, so that no document can exhaust the call stack. Strings are
// decoded behind their own source bytes (an escape never grows), numbers are
// read with std::from_chars so that every double the writer prints exactly
// comes back to the same bits.

namespace qz::json {

namespace {

enum CharClass : std::uint8_t {
  CLASS_SPACE = 1,
  CLASS_DELIMITER = 2,  // white space, the terminating zero, ',', ':', ']', '}'
  CLASS_STRING_STOP = 4 // bytes that end a plain run inside a string
};

constexpr std::array<std::uint8_t, 256> makeClasses() {
  std::array<std::uint8_t, 256> table{};
  for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
    table[c] = CLASS_SPACE | CLASS_DELIMITER;
  for (unsigned char c : {'\0', ',', ':', ']', '}'}) table[c] |= CLASS_DELIMITER;
  for (unsigned char c : {'\0', '"', '\\'}) table[c] |= CLASS_STRING_STOP;
  return table;
}
constexpr std::array<std::uint8_t, 256> kClasses = makeClasses();

/// The byte each one-letter escape stands for; 0 for the others.
constexpr std::array<char, 256> makeSimpleEscapes() {
  std::array<char, 256> table{};
  table['"'] = '"', table['\\'] = '\\', table['/'] = '/';
  table['b'] = '\b', table['f'] = '\f', table['n'] = '\n', table['r'] = '\r', table['t'] = '\t';
  return table;
}
constexpr std::array<char, 256> kSimpleEscapes = makeSimpleEscapes();

inline bool isSpace(char c) { return kClasses[static_cast<unsigned char>(c)] & CLASS_SPACE; }
inline bool isDelimiter(char c) {
  return kClasses[static_cast<unsigned char>(c)] & CLASS_DELIMITER;
}
inline bool isStringStop(char c) {
  return kClasses[static_cast<unsigned char>(c)] & CLASS_STRING_STOP;
}
inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

inline int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

/// Four hexadecimal digits at text; -1 with bad pointing at the first byte
/// that is not one (never beyond the terminating zero).
inline long readHex4(const char* text, const char** bad) {
  long value = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexValue(text[i]);
    if (digit < 0) {
      *bad = text + i;
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

inline char* encodeUtf8(char* out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    *out++ = static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    *out++ = static_cast<char>(0xC0 | (codePoint >> 6));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else if (codePoint < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (codePoint >> 12));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (codePoint >> 18));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (codePoint & 0x3F));
  }
  return out;
}

/// Decodes the string whose first content byte is at text. Returns the byte
/// that ended it (the closing quote, closed true, or the terminating zero)
/// with its decoded text zero-terminated in place, or null with bad set on a
/// bad escape.
char* decodeString(char* text, bool& closed, const char** bad) {
  char* in = text;
  // Until the first escape the decoded text is the source itself.
  while (!isStringStop(*in)) ++in;
  char* out = in;
  while (*in == '\\') {
    const char letter = in[1];
    if (const char simple = kSimpleEscapes[static_cast<unsigned char>(letter)]) {
      *out++ = simple;
      in += 2;
    } else if (letter == 'u') {
      const long unit = readHex4(in + 2, bad);
      if (unit < 0) return nullptr;
      in += 6;
      std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        // A pair is one code point; a surrogate on its own has no meaning in
        // UTF-8 and becomes the replacement character.
        codePoint = 0xFFFD;
        if (unit <= 0xDBFF && in[0] == '\\' && in[1] == 'u') {
          const char* ignored;
          const long low = readHex4(in + 2, &ignored);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            codePoint = 0x10000 + ((static_cast<std::uint32_t>(unit) - 0xD800) << 10) +
                        (static_cast<std::uint32_t>(low) - 0xDC00);
            in += 6;
          }
        }
      }
      out = encodeUtf8(out, codePoint);
    } else {
      *bad = in + 1;
      return nullptr;
    }
    while (!isStringStop(*in)) *out++ = *in++;
  }
  closed = *in == '"';
  *out = '\0'; // may be the closing quote itself
  return in;
}

/// Where an out-of-range decimal lies: true when it is too large for a
/// double, false when it is too small. digits..digitsEnd is the mantissa
/// (with at most one point), exponent its exponent digits.
bool overflows(const char* digits, const char* digitsEnd, const char* exponent,
               const char* exponentEnd, bool exponentNegative) {
  // Decimal position of the first significant digit, saturated well beyond
  // the range of a double so that no length of text can overflow it.
  constexpr std::int64_t kSaturation = std::int64_t{1} << 40;
  std::int64_t position = 0;
  bool seenPoint = false, seenDigit = false;
  for (const char* c = digits; c < digitsEnd && !seenDigit; ++c) {
    if (*c == '.')
      seenPoint = true;
    else if (*c != '0')
      seenDigit = true;
    else if (seenPoint)
      --position;
  }
  if (!seenDigit) return false;
  if (!seenPoint) {
    const char* c = digits;
    while (*c == '0') ++c;
    while (c < digitsEnd && isDigit(*c) && position < kSaturation) ++position, ++c;
  }
  std::int64_t scale = 0;
  for (const char* c = exponent; c < exponentEnd && scale < kSaturation; ++c)
    scale = scale * 10 + (*c - '0');
  return position + (exponentNegative ? -scale : scale) > 0;
}

} // namespace

double ParseJsonNumber(const char* text, const char** endPosition, bool& isInteger,
                       std::int64_t& integer) {
  const char* p = text;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* mantissa = p;
  // Up to 19 digits always fit an unsigned 64-bit accumulator.
  std::uint64_t accumulator = 0;
  int digits = 0;
  while (*p == '0') ++p;
  while (isDigit(*p)) {
    if (digits < 19) accumulator = accumulator * 10 + static_cast<unsigned>(*p - '0');
    ++digits;
    ++p;
  }
  const char* mantissaEnd = p;
  bool plain = true;
  if (*p == '.') {
    plain = false;
    ++p;
    while (isDigit(*p)) ++p;
    mantissaEnd = p;
  }
  const char* exponent = p;
  const char* exponentEnd = p;
  bool exponentNegative = false;
  if (*p == 'e' || *p == 'E') {
    plain = false;
    ++p;
    if (*p == '+' || *p == '-') exponentNegative = *p++ == '-';
    exponent = p;
    while (isDigit(*p)) ++p;
    exponentEnd = p;
  }
  *endPosition = p;

  isInteger = false;
  if (plain && digits <= 19) {
    constexpr std::uint64_t kMostNegative = std::uint64_t{1} << 63;
    if (accumulator < kMostNegative || (negative && accumulator == kMostNegative)) {
      isInteger = true;
      integer = negative ? static_cast<std::int64_t>(0 - accumulator)
                         : static_cast<std::int64_t>(accumulator);
    }
    // The conversion rounds to nearest, as the decimal reading would.
    const double magnitude = static_cast<double>(accumulator);
    return negative ? -magnitude : magnitude;
  }
  double magnitude = 0.0;
  // from_chars leaves out an exponent letter without digits ("1e").
  const std::from_chars_result read = std::from_chars(mantissa, p, magnitude);
  if (read.ec == std::errc::invalid_argument) {
    magnitude = 0.0; // no digit at all: "-", "-.", "."
  } else if (read.ec == std::errc::result_out_of_range) {
    magnitude = overflows(mantissa, mantissaEnd, exponent, exponentEnd, exponentNegative)
                    ? std::numeric_limits<double>::infinity()
                    : 0.0;
  }
  return negative ? -magnitude : magnitude;
}

double ParseJsonNumber(const char* text, const char** endPosition) {
  bool isInteger;
  std::int64_t integer;
  return ParseJsonNumber(text, endPosition, isInteger, integer);
}

void* JsonBlockAllocator::allocate(std::size_t size) {
  if (size > std::numeric_limits<std::size_t>::max() - kHeaderSize - 8) return nullptr;
  const std::size_t rounded = (size + 7) & ~std::size_t{7};
  if (mCurrent && mCurrent->used + rounded <= kBlockSize) {
    void* memory = reinterpret_cast<char*>(mCurrent) + mCurrent->used;
    mCurrent->used += rounded;
    return memory;
  }
  const std::size_t needed = rounded + kHeaderSize;
  Block* block = static_cast<Block*>(std::malloc(needed > kBlockSize ? needed : kBlockSize));
  if (!block) return nullptr;
  block->used = needed;
  if (needed > kBlockSize && mCurrent) {
    // A large request gets its own block behind the current one, which goes
    // on serving small requests.
    block->next = mCurrent->next;
    mCurrent->next = block;
  } else {
    block->next = mCurrent;
    mCurrent = block;
  }
  return block + 1;
}

void JsonBlockAllocator::releaseAll() {
  while (mCurrent) {
    Block* next = mCurrent->next;
    std::free(mCurrent);
    mCurrent = next;
  }
}

JsonParseError ParseJsonText(char* text, char** endPosition, JsonValue& root,
                             JsonBlockAllocator& allocator) {
  bool isObject[kMaxReadDepth];
  // The last node of each open level; while the level is open its next
  // points back to the first node, so appending and closing cost O(1).
  JsonNode* last[kMaxReadDepth];
  char* pendingKey[kMaxReadDepth];
  int depth = 0;
  bool separator = true;
  char* unused;
  if (!endPosition) endPosition = &unused;

  char* p = text;
  for (;;) {
    while (isSpace(*p)) ++p;
    if (*p == '\0') return PARSE_UNEXPECTED_END;
    *endPosition = p;
    JsonValue value;
    switch (*p) {
    case '{':
    case '[':
      if (depth == kMaxReadDepth) return PARSE_TOO_DEEP;
      isObject[depth] = *p == '{';
      last[depth] = nullptr;
      pendingKey[depth] = nullptr;
      ++depth;
      ++p;
      continue;
    case '}':
    case ']': {
      if (depth == 0) return PARSE_UNBALANCED_CLOSE;
      const bool closesObject = *p == '}';
      if (isObject[depth - 1] != closesObject) return PARSE_MISMATCHED_CLOSE;
      --depth;
      JsonNode* first = nullptr;
      if (JsonNode* tail = last[depth]) {
        first = tail->next;
        tail->next = nullptr;
      }
      value = JsonValue(closesObject ? VALUE_OBJECT : VALUE_ARRAY, first);
      ++p;
      break;
    }
    case ',':
      if (separator || depth == 0 || (isObject[depth - 1] && pendingKey[depth - 1]))
        return PARSE_UNEXPECTED_CHARACTER;
      separator = true;
      ++p;
      continue;
    case ':':
      if (separator || depth == 0 || !isObject[depth - 1] || !pendingKey[depth - 1])
        return PARSE_UNEXPECTED_CHARACTER;
      separator = true;
      ++p;
      continue;
    case '"': {
      const char* bad = nullptr;
      bool closed = false;
      char* stop = decodeString(p + 1, closed, &bad);
      if (!stop) {
        *endPosition = const_cast<char*>(bad);
        return PARSE_BAD_STRING;
      }
      value = JsonValue(VALUE_STRING, p + 1);
      if (closed) {
        ++stop;
        if (!isDelimiter(*stop)) {
          *endPosition = stop;
          return PARSE_BAD_STRING;
        }
      }
      // A string cut off by the end of the text is accepted as a whole
      // document; in a container the end is found at the next step.
      p = stop;
      break;
    }
    case '-':
      if (!isDigit(p[1]) && p[1] != '.') {
        *endPosition = p + 1;
        return PARSE_BAD_NUMBER;
      }
      [[fallthrough]];
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      const char* end;
      bool isInteger;
      std::int64_t integer;
      const double number = ParseJsonNumber(p, &end, isInteger, integer);
      if (!isDelimiter(*end)) {
        *endPosition = const_cast<char*>(end);
        return PARSE_BAD_NUMBER;
      }
      constexpr std::int64_t kExact = std::int64_t{1} << 53;
      if (isInteger && (integer > kExact || integer < -kExact)) {
        auto* boxed = static_cast<std::int64_t*>(allocator.allocate(sizeof(std::int64_t)));
        if (!boxed) return PARSE_OUT_OF_MEMORY;
        *boxed = integer;
        value = JsonValue(VALUE_INTEGER, boxed);
      } else {
        value = JsonValue(number);
      }
      p = const_cast<char*>(end);
      break;
    }
    case 't':
    case 'f':
    case 'n': {
      const char* word = *p == 't' ? "true" : *p == 'f' ? "false" : "null";
      const std::size_t length = std::strlen(word);
      // strncmp stops at the terminating zero, so it never reads past it.
      if (std::strncmp(p, word, length) != 0 || !isDelimiter(p[length])) return PARSE_BAD_LITERAL;
      value = *p == 'n' ? JsonValue() : JsonValue(VALUE_BOOL, std::uint64_t{*p == 't'});
      p += length;
      break;
    }
    default:
      return PARSE_UNEXPECTED_CHARACTER;
    }

    // A value is complete.
    separator = false;
    if (depth == 0) {
      root = value;
      *endPosition = p;
      return PARSE_OK;
    }
    const int level = depth - 1;
    JsonNode* node;
    if (isObject[level]) {
      if (!pendingKey[level]) {
        if (value.getTag() != VALUE_STRING) return PARSE_KEY_NOT_STRING;
        pendingKey[level] = value.getPointer<char>();
        continue;
      }
      node = static_cast<JsonNode*>(allocator.allocate(sizeof(JsonNode)));
      if (!node) return PARSE_OUT_OF_MEMORY;
      node->key = pendingKey[level];
      pendingKey[level] = nullptr;
    } else {
      // Element nodes carry no key field.
      node = static_cast<JsonNode*>(allocator.allocate(offsetof(JsonNode, key)));
      if (!node) return PARSE_OUT_OF_MEMORY;
    }
    node->value = value;
    if (JsonNode* tail = last[level]) {
      node->next = tail->next;
      tail->next = node;
    } else {
      node->next = node;
    }
    last[level] = node;
  }
}

} // namespace qz::json
