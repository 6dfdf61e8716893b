/*
 * Decodes a binary query reply kept in mRawResult: a header, one type code per column, then rows
 * made of a null bitmap followed by the values that are not null. processResult checks the header
 * and records where each row starts; the getters then go through locate, which finds a cell's
 * offset, and test that the value fits the body before reading it. The body must be complete
 * before processResult runs and unchanged afterwards, because the tables hold offsets into it. The
 * const getters share a cache of one row's cells and rewrite it, so threads reading the same
 * result need a lock around their calls.
 */
#include <KevraneDBAdapter/kvHttpResult.h>

#include "PgWireSizes.h"

#include <JsonKit/Json2Variant.h>

#include <bit>
#include <limits>
#include <type_traits>

namespace kv::kvimpl {

namespace {

constexpr std::uint32_t kMagic = 0xDEADBEEFu;
// Three 4-byte fields: the magic at 0, the row count at 4, the column count at 8. The column type
// codes start at 12.
constexpr std::int64_t kHeaderSize = 12;

// The reply is little-endian whatever the host.
template <class T> T ReadLittleEndian(const char* data) {
  using Unsigned = std::make_unsigned_t<
      std::conditional_t<std::is_floating_point_v<T>,
                         std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
  // The value is built unsigned so that shifts and the top bit behave, then bit_cast gives it its
  // signed or floating type. The bytes 2C 01 become 0x2C + (0x01 << 8) = 300. There is no bounds
  // check here: callers make sure sizeof(T) bytes are present.
  Unsigned value = 0;
  // Going byte by byte needs no alignment, which offsets in the body do not have. The cast to
  // unsigned char keeps a byte such as 0xFF from spreading its sign over the higher bits.
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= Unsigned(static_cast<unsigned char>(data[i])) << (8 * i);
  return std::bit_cast<T>(value);
}

const char kEmptyText[] = "";

// One bitmap word more than the columns need: the proxy writes it so.
std::int64_t BitmapWords(std::int32_t columns) { return columns / 32 + 1; }

} // namespace

kvHttpResult::kvHttpResult() = default;
kvHttpResult::~kvHttpResult() = default;

// Drops what was derived from the body but not the body, so processResult can start with it.
void kvHttpResult::resetTables() {
  mReadPosition = 0;
  mRowCount = 0;
  mColumnCount = 0;
  mHeldRowCount = 0;
  mColumnTypes.clear();
  mRowOffsets.clear();
  mRowCells.clear();
  // No row has this number, so the next read has to walk its row first.
  mCellsRow = -1;
  mIsValid = false;
}

void kvHttpResult::clearResult() {
  mRawResult.clear();
  resetTables();
}

// Returns the position just after the value, or -1 if it is cut off, has a negative count or is of
// a type without a known size. A text of 5 bytes at 40 ends at 40 + 4 + 5 = 49. The sums are
// 64-bit because a claimed count times the element size can exceed 32 bits.
std::int64_t kvHttpResult::valueEnd(std::int32_t type, std::int64_t position) const {
  const std::int64_t end = std::int64_t(mRawResult.size());
  const std::int64_t fixed = WireFixedSize(type);
  // A negative size marks a type whose value starts with its own 4-byte length or count.
  if (fixed >= 0) {
    position += fixed;
  } else {
    if (position + 4 > end) return -1;
    const std::int32_t count = ReadLittleEndian<std::int32_t>(mRawResult.data() + position);
    if (count < 0) return -1;
    position += 4;
    if (type == qz::pg::PG_TEXT || type == qz::pg::PG_BYTEA) {
      position += count;
    } else if (const std::int64_t element = WireArrayElementSize(type); element > 0) {
      position += element * count;
    } else if (type == qz::pg::PG_TEXT_ARRAY || type == qz::pg::PG_BYTEA_ARRAY) {
      // Each element takes at least its length field, so the loop is bounded
      // by the body, whatever the count claims.
      for (std::int32_t i = 0; i < count; ++i) {
        if (position + 4 > end) return -1;
        const std::int32_t length = ReadLittleEndian<std::int32_t>(mRawResult.data() + position);
        if (length < 0) return -1;
        position += 4 + std::int64_t(length);
        if (position > end) return -1;
      }
    } else {
      return -1; // a type the reply format gives no size to
    }
  }
  // Fixed sizes, texts and arrays of fixed elements moved on without looking at the end, so they
  // are checked here. Ending exactly at the last byte is allowed.
  return position > end ? -1 : position;
}

// Fills mRowCells for one row and returns where the next row starts, or -1 if the row breaks off.
// A cell is -1 for null, 0 if not reached, otherwise the offset of its value; 0 is free for this
// because the header occupies it. The whole bitmap must lie inside the body, which processResult
// checks before it records a row.
std::int64_t kvHttpResult::walkRow(std::int32_t start) const {
  const std::int64_t size = std::int64_t(mRawResult.size());
  const char* bitmap = mRawResult.data() + start;
  // 3 columns take one bitmap word and 32 columns take two, so the values start 4 or 8 bytes after
  // the row does.
  std::int64_t position = start + 4 * BitmapWords(mColumnCount);
  mRowCells.assign(std::size_t(mColumnCount), 0);
  for (std::int32_t j = 0; j < mColumnCount; ++j) {
    // Column 37 is bit 5 of word 1, which lies 4 bytes into the bitmap.
    const std::uint32_t word = ReadLittleEndian<std::uint32_t>(bitmap + 4 * (j / 32));
    if (word & (1u << (j % 32))) {
      mRowCells[std::size_t(j)] = -1;
      // A null takes no bytes after the bitmap, so the position stays for the next column.
      continue;
    }
    const qz::pg::PgType type = mColumnTypes[std::size_t(j)];
    // A cell whose fixed-size value or bytes run past the end keeps its
    // offset (its reads then find it does not fit); one without its length
    // or count field stays unreached, and so do the cells after it.
    const bool fieldThere = WireFixedSize(type) >= 0 || position + 4 <= size;
    if (fieldThere && type != qz::pg::PG_UNKNOWN) mRowCells[std::size_t(j)] = std::int32_t(position);
    position = valueEnd(type, position);
    // Values lie back to back, so without this one's end the later ones cannot be found.
    if (position < 0) return -1;
  }
  return position;
}

// Returns false, with empty tables, when the size, magic or counts of the header do not hold. A
// body cut off later still counts as valid: with 5 rows claimed and the break among the values of
// the third, mRowCount is 5, mHeldRowCount is 3, and the third row can be read up to the break.
bool kvHttpResult::processResult() {
  resetTables();
  const std::int64_t size = std::int64_t(mRawResult.size());
  // Offsets are 32-bit: a larger body cannot be indexed.
  if (size < kHeaderSize || size > std::numeric_limits<std::int32_t>::max()) return false;
  const char* data = mRawResult.data();
  if (ReadLittleEndian<std::uint32_t>(data) != kMagic) return false;
  const std::int32_t rows = ReadLittleEndian<std::int32_t>(data + 4);
  const std::int32_t columns = ReadLittleEndian<std::int32_t>(data + 8);
  // The product is 64-bit: 1073741824 columns would need 4294967296 bytes, which 32 bits cannot
  // hold. Passing this test also bounds the reserve below by the body size.
  if (rows < 0 || columns < 0 || kHeaderSize + 4 * std::int64_t(columns) > size) return false;
  mColumnTypes.reserve(std::size_t(columns));
  for (std::int32_t j = 0; j < columns; ++j) {
    const std::int32_t code = ReadLittleEndian<std::int32_t>(data + kHeaderSize + 4 * j);
    // An unexpected code still gets an entry, so the type table stays in step with the column
    // numbers.
    mColumnTypes.push_back(code >= qz::pg::PG_INT2 && code < qz::pg::PG_UNKNOWN
                               ? qz::pg::PgType(code)
                               : qz::pg::PG_UNKNOWN);
  }
  mRowCount = rows;
  mColumnCount = columns;
  std::int64_t position = kHeaderSize + 4 * std::int64_t(columns);

  // A row takes at least its bitmap, so the body bounds the rows it holds:
  // the table, one offset per held row, is never larger than the body,
  // whatever the row count claims.
  const std::int64_t bitmapBytes = 4 * BitmapWords(columns);
  // With 1000 bytes left and one column, a bitmap takes 4 bytes, so room for at most 250 rows is
  // reserved.
  mRowOffsets.reserve(std::size_t(std::min<std::int64_t>(rows, (size - position) / bitmapBytes)));
  while (mHeldRowCount < rows && position < size && position + bitmapBytes <= size) {
    // The row is recorded before it is walked, so a row that breaks off is still held and its
    // leading cells can be read.
    mRowOffsets.push_back(std::int32_t(position));
    ++mHeldRowCount;
    position = walkRow(std::int32_t(position));
    if (position < 0) break;
  }
  // The cells of the row walked last are still in place, so that row needs no second walk. Without
  // rows this gives -1 again.
  mCellsRow = mHeldRowCount - 1;
  mReadPosition = std::int32_t(position < 0 ? size : position);
  mIsValid = true;
  return true;
}

qz::pg::PgType kvHttpResult::getColumnType(int column) const {
  if (column < 0 || column >= mColumnCount) return qz::pg::PG_UNKNOWN;
  return mColumnTypes[std::size_t(column)];
}

// Sorts a cell into Value, Null or Missing; the offset is usable for Value alone. Reading row
// after row walks a row once per visit, while going down a column walks again at each change of
// row.
kvHttpResult::Cell kvHttpResult::locate(int row, int column, std::int32_t& offset) const {
  offset = 0;
  if (row < 0 || row >= mHeldRowCount || column < 0 || column >= mColumnCount) return Cell::Missing;
  if (row != mCellsRow) {
    // The result can be ignored: cells beyond a break stay 0 and come out as Missing below.
    walkRow(mRowOffsets[std::size_t(row)]);
    mCellsRow = row;
  }
  offset = mRowCells[std::size_t(column)];
  if (offset < 0) return Cell::Null;
  return offset == 0 ? Cell::Missing : Cell::Value;
}

bool kvHttpResult::isValueNull(int row, int column) const {
  std::int32_t offset;
  return locate(row, column, offset) == Cell::Null;
}

// walkRow keeps the offset of a fixed-size value that runs past the end, so the fit is tested
// here: 8 bytes at 96 in a body of 100 fail. The size comes from the getter and not from the
// column, so callers choose the getter by getColumnType.
bool kvHttpResult::fixedValue(int row, int column, std::int64_t size, std::int32_t& offset) const {
  return locate(row, column, offset) == Cell::Value &&
         std::int64_t(offset) + size <= std::int64_t(mRawResult.size());
}

// Reads the 4-byte count at offset and checks that this many elements follow. With an element size
// of 1 the count is a length in bytes. The count may be overwritten even when the answer is false.
bool kvHttpResult::countedValue(std::int32_t offset, std::int64_t elementSize,
                                std::int32_t& count) const {
  const std::int64_t end = std::int64_t(mRawResult.size());
  if (std::int64_t(offset) + 4 > end) return false;
  count = ReadLittleEndian<std::int32_t>(mRawResult.data() + offset);
  return count >= 0 && std::int64_t(offset) + 4 + elementSize * count <= end;
}

// Points data into the body without copying; the bytes have no terminating zero. On false, data is
// not set and must not be used.
bool kvHttpResult::variableValue(int row, int column, const char*& data,
                                 std::int32_t& length) const {
  std::int32_t offset;
  if (locate(row, column, offset) != Cell::Value || !countedValue(offset, 1, length)) return false;
  data = mRawResult.data() + offset + 4;
  return true;
}

bool kvHttpResult::getValueAsBool(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 1, offset) && mRawResult[std::size_t(offset)] != 0;
}

std::int16_t kvHttpResult::getValueAsInt16(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 2, offset)
             ? ReadLittleEndian<std::int16_t>(mRawResult.data() + offset)
             : 0;
}

std::int32_t kvHttpResult::getValueAsInt32(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 4, offset)
             ? ReadLittleEndian<std::int32_t>(mRawResult.data() + offset)
             : 0;
}

std::int64_t kvHttpResult::getValueAsInt64(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 8, offset)
             ? ReadLittleEndian<std::int64_t>(mRawResult.data() + offset)
             : 0;
}

float kvHttpResult::getValueAsFloat(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 4, offset) ? ReadLittleEndian<float>(mRawResult.data() + offset)
                                            : 0.0f;
}

double kvHttpResult::getValueAsDouble(int row, int column) const {
  std::int32_t offset;
  return fixedValue(row, column, 8, offset) ? ReadLittleEndian<double>(mRawResult.data() + offset)
                                            : 0.0;
}

std::uint32_t kvHttpResult::getValueAsOid(int row, int column) const {
  return std::uint32_t(getValueAsInt32(row, column));
}

std::string kvHttpResult::getValueAsText(int row, int column) const {
  const char* data;
  std::int32_t length;
  // A null or missing cell and an empty text all give an empty string.
  if (!variableValue(row, column, data, length)) return {};
  return std::string(data, std::size_t(length));
}

std::string kvHttpResult::getValueAsJson(int, int) const { return {}; }

template <class Target> bool kvHttpResult::readJson(int row, int column, Target& target) const {
  const char* data;
  std::int32_t length;
  if (!variableValue(row, column, data, length)) return false;
  // Cleared only once there is something to parse, so a null or missing cell leaves the target's
  // old content.
  target.clear();
  return qz::json::Json2Variant::Convert(data, std::uint64_t(length), target);
}

bool kvHttpResult::getValueAsJson(int row, int column, qz::qzVariant::qzVariantMapImpl& map) const {
  return readJson(row, column, map);
}

bool kvHttpResult::getValueAsJson(int row, int column,
                                  qz::qzVariant::qzVariantListImpl& list) const {
  return readJson(row, column, list);
}

bool kvHttpResult::getValueAsBytea(int row, int column, std::vector<char>& bytes) const {
  const char* data;
  std::int32_t length;
  if (!variableValue(row, column, data, length)) return false;
  bytes.assign(data, data + length);
  return true;
}

const char* kvHttpResult::getValueAsByteaConstRef(int row, int column, int& length) const {
  const char* data;
  std::int32_t size;
  if (!variableValue(row, column, data, size)) {
    // -1 sets a missing value apart from an empty one, which has length 0.
    length = -1;
    return kEmptyText;
  }
  length = size;
  return data;
}

template <class T>
bool kvHttpResult::readFixedArray(int row, int column, std::vector<T>& values) const {
  values.clear();
  std::int32_t offset;
  const Cell cell = locate(row, column, offset);
  if (cell != Cell::Value) return cell == Cell::Null;
  std::int32_t count;
  // The count is checked against the body before the resize, so a false count cannot ask for more
  // elements than the body has bytes for. Three int16 values need 4 + 3 * 2 = 10 bytes.
  if (!countedValue(offset, sizeof(T), count)) return false;
  values.resize(std::size_t(count));
  const char* element = mRawResult.data() + offset + 4;
  for (std::int32_t i = 0; i < count; ++i, element += sizeof(T))
    values[std::size_t(i)] = ReadLittleEndian<T>(element);
  return true;
}

// Reads elements that each carry their own length, for both strings and byte vectors: either can
// be built from a pair of pointers. The caller gets all elements or, on failure, an empty
// container.
template <class Container>
bool kvHttpResult::readVariableArray(int row, int column, Container& values) const {
  values.clear();
  std::int32_t offset;
  const Cell cell = locate(row, column, offset);
  if (cell != Cell::Value) return cell == Cell::Null;
  std::int32_t count;
  // Every element holds at least its length field.
  if (!countedValue(offset, 4, count)) return false;
  values.reserve(std::size_t(count));
  std::int32_t position = offset + 4;
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t length;
    if (!countedValue(position, 1, length)) {
      values.clear();
      return false;
    }
    const char* data = mRawResult.data() + position + 4;
    values.emplace_back(data, data + length);
    // This cannot overflow: countedValue has just shown that the element ends inside the body,
    // whose size fits 32 bits.
    position += 4 + length;
  }
  return true;
}

// Elements are bytes because std::vector<bool> packs its bits, and any non-zero byte from the body
// is passed on as it is.
bool kvHttpResult::getValueAsBoolArray(int row, int column,
                                       std::vector<std::uint8_t>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsInt16Array(int row, int column,
                                        std::vector<std::int16_t>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsInt32Array(int row, int column,
                                        std::vector<std::int32_t>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsInt64Array(int row, int column,
                                        std::vector<std::int64_t>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsFloatArray(int row, int column, std::vector<float>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsDoubleArray(int row, int column, std::vector<double>& values) const {
  return readFixedArray(row, column, values);
}
bool kvHttpResult::getValueAsTextArray(int row, int column,
                                       std::vector<std::string>& values) const {
  return readVariableArray(row, column, values);
}
bool kvHttpResult::getValueAsByteaArray(int row, int column,
                                        std::vector<std::vector<char>>& values) const {
  return readVariableArray(row, column, values);
}

} // namespace kv::kvimpl
