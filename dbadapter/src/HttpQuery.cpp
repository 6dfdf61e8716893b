/*
 * Serializes a SQL statement and its bound parameters into one binary post body: a 12-byte header,
 * a type word for each value, a null bitmap, then the values themselves. The statement travels as
 * value 0 and the parameters follow it. getPostSize measures the body and getData allocates that
 * size and fills it, both relying on EncodeValue for the values. Integers in the envelope are
 * little-endian, while parameter values arrive in network order and are reversed on the way.
 */
#include <KevraneDBAdapter/HttpQuery.h>

#include "PgWireSizes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace kv::kvimpl {

namespace {

constexpr std::uint32_t kMagic = 0xDEADBEEFu;
constexpr std::uint32_t kFormatVersion = 1;
// Dimension count, null flag, element oid, element count, lower bound.
constexpr std::int64_t kArrayHeader = 20;
// Sizes are returned as int but summed in 64 bits; a total that reaches this limit is reported as
// -1.
constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();

// Reads through unsigned char because a plain char may be signed: a byte 0xFF would then extend to
// 0xFFFFFFFF and spoil the other bytes.
std::uint32_t ReadBigEndian32(const char* data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  return std::uint32_t(bytes[0]) << 24 | std::uint32_t(bytes[1]) << 16 | std::uint32_t(bytes[2]) << 8 |
         std::uint32_t(bytes[3]);
}

void WriteLittleEndian32(char* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = char((value >> (8 * i)) & 0xffu);
}

// Network order to the envelope's little-endian order.
void WriteSwapped(char* out, const char* in, int size) {
  // The bytes 00 00 01 02 come out as 02 01 00 00.
  for (int i = 0; i < size; ++i) out[i] = in[size - 1 - i];
}

// Relies on the array types being contiguous in PgType, from PG_INT2_ARRAY to PG_BYTEA_ARRAY.
bool IsArray(qz::pg::PgType type) { return type >= qz::pg::PG_INT2_ARRAY && type <= qz::pg::PG_BYTEA_ARRAY; }

// The wire form of one non-NULL value: sized when `out` is null, written
// otherwise, by the same walk, so that the size announced is always the
// size written. An array value is read from PostgreSQL's binary form; one
// too short for its header is an empty array, and the elements stop at the
// first that does not lie whole inside the value.
std::int64_t EncodeValue(qz::pg::PgType type, const char* value, std::int64_t length, char* out) {
  switch (type) {
  case qz::pg::PG_INT2:
  case qz::pg::PG_INT4:
  case qz::pg::PG_FLOAT4:
  case qz::pg::PG_INT8:
  case qz::pg::PG_FLOAT8: {
    const int size = int(WireFixedSize(type));
    if (out) {
      // A value shorter than its type is written as zeros, so the announced size still holds: a
      // PG_INT4 of length 2 gives four zero bytes.
      if (length >= size) WriteSwapped(out, value, size);
      else std::memset(out, 0, std::size_t(size));
    }
    return size;
  }
  case qz::pg::PG_BOOL:
    if (out) *out = length >= 1 ? value[0] : 0;
    return 1;
  case qz::pg::PG_TEXT:
  case qz::pg::PG_BYTEA:
    if (out) {
      // The text "abc" takes 7 bytes: 03 00 00 00, then the three characters.
      WriteLittleEndian32(out, std::uint32_t(length));
      if (length > 0) std::memcpy(out + 4, value, std::size_t(length));
    }
    return 4 + length;
  default:
    break;
  }
  if (!IsArray(type)) return 0;

  std::int64_t declared = 0;
  if (length >= kArrayHeader) {
    // Offset 12 skips the dimension count, null flag and element oid. A count with its top bit set
    // would be negative as a signed number and leaves declared at 0.
    const std::uint32_t count = ReadBigEndian32(value + 12);
    if (!(count & 0x80000000u)) declared = count;
  }
  // 0 for codes 12 and 13, whose elements carry their length.
  const int numeric = int(std::max<std::int64_t>(0, WireArrayElementSize(type)));
  // Two passes over the elements: the count written first is the number of
  // elements that are really there.
  std::int64_t elements = 0;
  std::int64_t bytes = 0;
  std::int64_t position = kArrayHeader;
  for (; elements < declared; ++elements) {
    if (position + 4 > length) break;
    const std::int64_t size = std::int32_t(ReadBigEndian32(value + position));
    // A NULL element has length -1 in PostgreSQL's binary form, so it ends the walk, as does a
    // numeric element of unexpected size.
    if (size < 0 || position + 4 + size > length || (numeric && size != numeric)) break;
    // Numeric elements drop their length word. An int4 array of two elements takes 20 + 2 * 8 = 36
    // bytes on input and 4 + 2 * 4 = 12 on output.
    bytes += numeric ? numeric : 4 + size;
    position += 4 + size;
  }
  if (out) {
    WriteLittleEndian32(out, std::uint32_t(elements));
    char* at = out + 4;
    position = kArrayHeader;
    // No bounds checks are needed here, because the first pass has verified exactly these
    // elements.
    for (std::int64_t i = 0; i < elements; ++i) {
      const std::int64_t size = std::int32_t(ReadBigEndian32(value + position));
      const char* data = value + position + 4;
      if (numeric) {
        WriteSwapped(at, data, numeric);
        at += numeric;
      } else {
        WriteLittleEndian32(at, std::uint32_t(size));
        if (size > 0) std::memcpy(at + 4, data, std::size_t(size));
        at += 4 + size;
      }
      position += 4 + size;
    }
  }
  return 4 + bytes;
}

} // namespace

HttpQuery::HttpQuery() = default;
HttpQuery::~HttpQuery() = default;

void HttpQuery::clearQueryImpl() { qz::pg::qzPostgreBinaryQueryInterface::clearQueryImpl(); }

// One bit for each value, rounded up to whole 32-bit words: 1 to 32 values take 4 bytes, 33 take
// 8.
int HttpQuery::GetSizeForNullData(int count) { return count <= 0 ? 0 : 4 * ((count + 31) / 32); }

int HttpQuery::GetPGObjectStreamSize(qz::pg::PgType type, int length, const char* value) {
  if (!value) return 0;
  const std::int64_t size = EncodeValue(type, value, length < 0 ? 0 : length, nullptr);
  return size >= kLimit ? -1 : int(size);
}

// The extra one is the statement. Two parameters give n = 3 and 12 + 12 + 4 = 28 bytes.
int HttpQuery::getPGHeaderStreamSize() const {
  const int n = getParameterCount() + 1;
  return 12 + 4 * n + GetSizeForNullData(n);
}

int HttpQuery::getPostSize() const {
  std::int64_t size = std::int64_t(getPGHeaderStreamSize()) + 4 + std::int64_t(getStatement().size());
  // Parameters are numbered from 1 but their types are stored from 0. The loop stops as soon as
  // the limit is reached.
  for (int i = 1; i <= getParameterCount() && size < kLimit; ++i) {
    const int value = GetPGObjectStreamSize(getParameterTypes()[std::size_t(i - 1)], getParameterLength(i),
                                            getParameterValue(i));
    if (value < 0) return -1;
    size += value;
  }
  return size >= kLimit ? -1 : int(size);
}

// Writes one value and advances the caller's cursors, which must be carried unchanged from call to
// call. A null value sets its bit and takes no value bytes. The bitmap has to be zeroed
// beforehand, because bits are only ever added.
void HttpQuery::WritePGObjectContentStream(int& typePosition, int& bitmapPosition, int& valuePosition,
                                           int& bitIndex, char* buffer, qz::pg::PgType type, int length,
                                           const char* value) {
  WriteLittleEndian32(buffer + typePosition, std::uint32_t(type));
  typePosition += 4;
  if (!value) {
    char* word = buffer + bitmapPosition;
    std::uint32_t bits = 0;
    // The word is read back byte by byte in the order it was written, so earlier bits survive:
    // bitIndex 5 adds 0x20 to the first byte.
    for (int i = 0; i < 4; ++i) bits |= std::uint32_t(static_cast<unsigned char>(word[i])) << (8 * i);
    WriteLittleEndian32(word, bits | (1u << bitIndex));
  } else {
    valuePosition += int(EncodeValue(type, value, length < 0 ? 0 : length, buffer + valuePosition));
  }
  if (++bitIndex == 32) {
    bitmapPosition += 4;
    bitIndex = 0;
  }
}

bool HttpQuery::getData(std::vector<char>& data) const {
  const int size = getPostSize();
  if (size < 0) {
    data.clear();
    return false;
  }
  data.resize(std::size_t(size));
  const int n = getParameterCount() + 1;
  char* buffer = data.data();
  WriteLittleEndian32(buffer, kMagic);
  WriteLittleEndian32(buffer + 4, kFormatVersion);
  WriteLittleEndian32(buffer + 8, std::uint32_t(n));
  WriteLittleEndian32(buffer + 12, std::uint32_t(qz::pg::PG_TEXT));
  const int bitmap = 12 + 4 * n;
  // Needed for a reused vector, since resize keeps its old content and stale bits would mark
  // values as NULL.
  std::memset(buffer + bitmap, 0, std::size_t(GetSizeForNullData(n)));
  int valuePosition = getPGHeaderStreamSize();
  const std::string& statement = getStatement();
  valuePosition += int(EncodeValue(qz::pg::PG_TEXT, statement.data(), std::int64_t(statement.size()),
                                   buffer + valuePosition));
  // The first type word, at offset 12, and bit 0 belong to the statement, so the parameters start
  // at offset 16 and bit 1.
  int typePosition = 16;
  int bitmapPosition = bitmap;
  int bitIndex = 1;
  for (int i = 1; i < n; ++i)
    WritePGObjectContentStream(typePosition, bitmapPosition, valuePosition, bitIndex, buffer,
                               getParameterTypes()[std::size_t(i - 1)], getParameterLength(i),
                               getParameterValue(i));
  return true;
}

} // namespace kv::kvimpl
