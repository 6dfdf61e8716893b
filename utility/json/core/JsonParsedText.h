#pragma once

#include "JsonParser.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

namespace qz::json {

/// A private, zero-terminated copy of a text parsed in place, with the block
/// allocator and the text buffer that its tree points into; both go with
/// the object. The converters of both libraries read through it.
class JsonParsedText {
public:
  JsonParsedText() = default;
  JsonParsedText(const JsonParsedText&) = delete;
  JsonParsedText& operator=(const JsonParsedText&) = delete;

  /// A zero byte inside the text ends it there.
  JsonParseError parse(const char* text, std::uint64_t length) {
    if (length >= UINT64_MAX / 2) return PARSE_OUT_OF_MEMORY;
    mBuffer.reset(new (std::nothrow) char[length + 1]);
    if (!mBuffer) return PARSE_OUT_OF_MEMORY;
    std::memcpy(mBuffer.get(), text, length);
    mBuffer[length] = '\0';
    char* end;
    return ParseJsonText(mBuffer.get(), &end, mRoot, mAllocator);
  }
  const JsonValue& getRoot() const { return mRoot; }

private:
  std::unique_ptr<char[]> mBuffer;
  JsonBlockAllocator mAllocator;
  JsonValue mRoot;
};

/// The integer a number value stands for when it has one: a boxed 64-bit
/// integer, or a double that truncates to a 64-bit integer and back to
/// itself (so 3, 3.0 and 3e0 are integers, 1.5 and 1e19 are not).
inline bool JsonNumberAsInteger(const JsonValue& value, std::int64_t& integer) {
  if (value.getTag() == VALUE_INTEGER) {
    integer = *value.getPointer<const std::int64_t>();
    return true;
  }
  const double number = value.getNumber();
  // Outside this range (and for NaN) the truncation is undefined; those
  // numbers are reals.
  if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) return false;
  integer = static_cast<std::int64_t>(number);
  return static_cast<double>(integer) == number;
}

inline std::size_t JsonCountNodes(const JsonNode* node) {
  std::size_t count = 0;
  for (; node; node = node->next) ++count;
  return count;
}

} // namespace qz::json
