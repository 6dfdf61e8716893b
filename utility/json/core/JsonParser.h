#pragma once

// The one JSON reader of JsonKit and JsonQtKit, compiled into each of them and
// exported by neither: an in-place, non-recursive parser that builds a tree of
// NaN-boxed 64-bit words and linked nodes in a caller-owned block allocator.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qz::json {

/// Kind of a boxed JsonValue (bits 47 to 50 of the word).
enum JsonValueTag : std::uint32_t {
  VALUE_NUMBER = 0,
  VALUE_STRING = 1,
  VALUE_BOOL = 2,
  VALUE_ARRAY = 3,
  VALUE_OBJECT = 4,
  /// An integer token that a double cannot hold exactly but 64 signed bits
  /// can: the payload is the address of the std::int64_t, in the allocator.
  VALUE_INTEGER = 5,
  VALUE_NULL = 15
};

/// One 64-bit word: a plain double when, read as a signed integer, it is at
/// most 0x7FF8000000000000; otherwise a boxed value with a tag and a payload
/// below 2^47 (an address, or 0/1 for a bool).
struct JsonValue {
  static constexpr std::uint64_t kNanMask = 0x7FF8000000000000ull;
  static constexpr std::uint64_t kPayloadMask = 0x00007FFFFFFFFFFFull;

  std::uint64_t word = kNanMask | (std::uint64_t{VALUE_NULL} << 47);

  JsonValue() = default;
  explicit JsonValue(double number) { std::memcpy(&word, &number, sizeof word); }
  JsonValue(JsonValueTag tag, std::uint64_t payload)
      : word(kNanMask | (std::uint64_t{tag} << 47) | (payload & kPayloadMask)) {}
  JsonValue(JsonValueTag tag, const void* address)
      : JsonValue(tag, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address))) {}

  bool isNumber() const {
    return static_cast<std::int64_t>(word) <= static_cast<std::int64_t>(kNanMask);
  }
  /// VALUE_NUMBER for plain doubles (and for a boxed tag 0, read as a number).
  JsonValueTag getTag() const {
    return isNumber() ? VALUE_NUMBER : static_cast<JsonValueTag>((word >> 47) & 0xF);
  }
  std::uint64_t getPayload() const { return word & kPayloadMask; }
  double getNumber() const {
    double number;
    std::memcpy(&number, &word, sizeof number);
    return number;
  }
  template <class T> T* getPointer() const {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(getPayload()));
  }
  const char* getString() const { return getPointer<const char>(); }
  bool getBool() const { return getPayload() != 0; }
};

/// An element of an array or, with key, a member of an object. Element nodes
/// are allocated without the key field.
struct JsonNode {
  JsonValue value;
  JsonNode* next;
  char* key;
};

/// Bump allocator in blocks of 4096 bytes (16 of them a header), 8-byte
/// granularity, no release of single allocations. Owns every block.
class JsonBlockAllocator {
public:
  static constexpr std::size_t kBlockSize = 4096;
  static constexpr std::size_t kHeaderSize = 16;

  JsonBlockAllocator() = default;
  ~JsonBlockAllocator() { releaseAll(); }
  JsonBlockAllocator(const JsonBlockAllocator&) = delete;
  JsonBlockAllocator& operator=(const JsonBlockAllocator&) = delete;

  /// Null when the system allocator fails.
  void* allocate(std::size_t size);
  void releaseAll();

  /// The chain, for inspection: the current block first.
  struct Block {
    Block* next;
    std::size_t used;
  };
  const Block* getCurrentBlock() const { return mCurrent; }

private:
  Block* mCurrent = nullptr;
};

enum JsonParseError : std::int32_t {
  PARSE_OK = 0,
  PARSE_BAD_NUMBER = 1,
  PARSE_BAD_STRING = 2,
  PARSE_BAD_LITERAL = 3,
  PARSE_TOO_DEEP = 4,
  PARSE_UNBALANCED_CLOSE = 5,
  PARSE_MISMATCHED_CLOSE = 6,
  PARSE_UNEXPECTED_CHARACTER = 7,
  PARSE_KEY_NOT_STRING = 8,
  PARSE_UNEXPECTED_END = 9,
  /// The block allocator could not get memory.
  PARSE_OUT_OF_MEMORY = 10
};

/// Parses the zero-terminated, writable text in place (strings are decoded
/// into the text itself). On PARSE_OK root holds the first complete top-level
/// value and endPosition points just behind it; on failure root is unchanged
/// and endPosition points at the start of the token being read, or at the
/// offending byte for PARSE_BAD_NUMBER and PARSE_BAD_STRING. The tree points
/// into text and allocator: both must outlive it.
JsonParseError ParseJsonText(char* text, char** endPosition, JsonValue& root,
                             JsonBlockAllocator& allocator);

/// Reads the number that starts at text (an optional sign, digits, an
/// optional fraction and exponent, each part possibly empty) to the correctly
/// rounded double; endPosition receives the byte behind it. An exponent too
/// large for any double gives infinity or zero.
double ParseJsonNumber(const char* text, const char** endPosition);

/// The same, and true with the exact value in integer when the token is an
/// integer (no point, no exponent) that fits 64 signed bits.
double ParseJsonNumber(const char* text, const char** endPosition, bool& isInteger,
                       std::int64_t& integer);

} // namespace qz::json
