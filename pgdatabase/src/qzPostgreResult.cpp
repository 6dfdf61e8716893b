/*
 * Owns one libpq result and turns its cells into C++ values. setResult() takes the PGresult and
 * caches row count, column count, column type oids and formats; the getters then work from that
 * cache. Cell reads pass through cell(), which checks the indexes and NULL, after which
 * readScalar(), readJson() or readArray() decode the bytes as text or binary according to the
 * column's format. The scalar getters report failure only as a zero value, whereas the JSON
 * container, bytea and array getters return a bool or a length of -1. Pointers into a cell last
 * only as long as the PGresult is held.
 */
#include <qzPgDatabase/qzPostgreResult.h>

#include "PgInternal.h"
#include "PgTextArray.h"
#include "PgWire.h"

#include <JsonKit/Json2Variant.h>

#include <charconv>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace qz::pg {

using namespace impl;

// Missing means there is no result or an index is out of range. cell() returns false both for
// Missing and for Null, so a caller that treats them differently must look at the state.
enum class CellState { Missing, Null, Value };

// A view of one cell, not a copy: mData points into the PGresult and dangles once that result is
// cleared or replaced. mData and mLength are filled in only when mState is Value.
struct qzPostgreResult::Cell {
  const char* mData = nullptr;
  int mLength = 0;
  std::uint32_t mOid = 0;
  bool mBinary = false;
  CellState mState = CellState::Missing;
};

namespace {

// Static storage, so the pointer getValueAsByteaConstRef() hands out on failure does not depend on
// any result staying alive.
constexpr char kEmpty[] = "";

/// A whole text as a number; false when anything but the number is there.
template <class T> bool ParseNumber(const char* data, std::size_t length, T& value) {
  if constexpr (std::is_floating_point_v<T>) {
    // The server writes "Infinity" and "NaN", which from_chars reads in any case.
    const auto [end, error] = std::from_chars(data, data + length, value);
    return error == std::errc() && end == data + length;
  } else {
    const auto [end, error] = std::from_chars(data, data + length, value);
    // Both tests are needed: "12abc" parses without error but stops at the 'a', "40000" does not
    // fit an int16, and an empty text is an error. After "12abc" value already holds 12, so
    // callers must go by the return value.
    return error == std::errc() && end == data + length;
  }
}

/// One element or scalar in binary form: exactly sizeof(T) bytes, network order.
template <class T> bool DecodeBinary(const char* data, int length, T& value) {
  // The width must match exactly, so a 4-byte cell is refused as an 8-byte type instead of being
  // read past its end.
  if (length != static_cast<int>(sizeof(T))) return false;
  if constexpr (sizeof(T) == 1) {
    // One-byte types are treated as booleans: any nonzero byte becomes 1, not its own value.
    value = static_cast<T>(*data != 0);
  } else if constexpr (sizeof(T) == 2) {
    // Copying the bits with memcpy lets one path serve signed integers and floats without an
    // aliasing violation; 0xFFFF comes out as -1 in an int16.
    const std::uint16_t bits = ReadU16(data);
    std::memcpy(&value, &bits, 2);
  } else if constexpr (sizeof(T) == 4) {
    const std::uint32_t bits = ReadU32(data);
    std::memcpy(&value, &bits, 4);
  } else {
    // This last branch takes whatever is not 1, 2 or 4 bytes wide and assumes 8, so T must not
    // have any other size.
    const std::uint64_t bits = ReadU64(data);
    std::memcpy(&value, &bits, 8);
  }
  return true;
}

/// One element or scalar in text form.
template <class T> bool DecodeText(const char* data, std::size_t length, T& value) {
  if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::uint8_t>) {
    // uint8_t counts as a boolean here because bool arrays are read into a vector of uint8_t. Only
    // the single letters pass; the word "true" is refused by its length.
    if (length != 1 || (*data != 't' && *data != 'f')) return false;
    value = *data == 't';
    return true;
  } else {
    return ParseNumber(data, length, value);
  }
}

// For floats, to_chars without a precision writes the shortest text that reads back as the same
// value, so 0.1f gives "0.1" and not the digits of its double. Should the conversion fail, text
// stays as it was.
template <class T> void AppendNumber(std::string& text, T value) {
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error == std::errc()) text.append(buffer, end);
}

/// The JSON text of a value, narrowed in place: json and text-like values
/// as they are, jsonb without its version byte in binary form (only version
/// 1 exists); false for other types.
bool JsonText(std::uint32_t oid, bool binary, const char*& data, std::size_t& length) {
  if (oid == OID_JSONB) {
    if (binary) {
      // The length is tested before the version byte is read, so an empty cell fails here. The
      // bytes 01 7B 7D pass and leave data at "{}" with length 2.
      if (length < 1 || data[0] != 1) return false;
      ++data;
      --length;
    }
    return true;
  }
  return IsTextLikeOid(oid);
}

/// Whether a text-form column holds arrays of the element type (the binary
/// form names its element type itself).
bool TextArrayColumnMatches(std::uint32_t columnOid, std::uint32_t elementOid) {
  // There is no case for OID_BYTEA, so a bytea array in text form ends in the default and is
  // refused.
  switch (elementOid) {
  case OID_BOOL: return columnOid == OID_BOOL_ARRAY;
  case OID_INT2: return columnOid == OID_INT2_ARRAY;
  case OID_INT4: return columnOid == OID_INT4_ARRAY;
  case OID_INT8: return columnOid == OID_INT8_ARRAY;
  case OID_FLOAT4: return columnOid == OID_FLOAT4_ARRAY;
  case OID_FLOAT8: return columnOid == OID_FLOAT8_ARRAY;
  // text[], name[], bpchar[], varchar[]
  case OID_TEXT: return columnOid == OID_TEXT_ARRAY || columnOid == 1003 || columnOid == 1014 ||
                        columnOid == 1015;
  default: return false;
  }
}

} // namespace

qzPostgreResult::qzPostgreResult() = default;
// PQclear does nothing with a null pointer, so an empty or moved-from object needs no test.
qzPostgreResult::~qzPostgreResult() { PQclear(mResult); }

// The assignment hands mResult to PQclear before overwriting it, so mResult must already be null
// at this point through its member initializer.
qzPostgreResult::qzPostgreResult(qzPostgreResult&& other) noexcept { *this = std::move(other); }

qzPostgreResult& qzPostgreResult::operator=(qzPostgreResult&& other) noexcept {
  // Without this test a self-move would free the result and then drop it.
  if (this == &other) return *this;
  PQclear(mResult);
  mResult = other.mResult;
  mRows = other.mRows;
  mColumns = other.mColumns;
  mColumnOids = std::move(other.mColumnOids);
  mColumnBinary = std::move(other.mColumnBinary);
  // Ownership has moved: unless the source is nulled, both destructors would clear the same
  // PGresult. The -1 counts put the source in the state setResult(nullptr) leaves.
  other.mResult = nullptr;
  other.mRows = other.mColumns = -1;
  other.mColumnOids.clear();
  other.mColumnBinary.clear();
  return *this;
}

// Takes ownership of the result; the previous one is cleared unless it is the same pointer, in
// which case only the cached column data is read again. Cell pointers obtained from a replaced
// result are invalid afterwards.
void qzPostgreResult::setResult(pg_result* result) {
  if (mResult != result) PQclear(mResult);
  mResult = result;
  mColumnOids.clear();
  mColumnBinary.clear();
  if (!result) {
    // -1 stands for no result at all, as distinct from 0 for a result without rows or columns.
    mRows = mColumns = -1;
    return;
  }
  mRows = PQntuples(result);
  mColumns = PQnfields(result);
  mColumnOids.resize(static_cast<std::size_t>(mColumns));
  mColumnBinary.resize(static_cast<std::size_t>(mColumns));
  for (int c = 0; c < mColumns; ++c) {
    mColumnOids[c] = PQftype(result, c);
    // libpq reports format 1 for binary and 0 for text. The format is kept per column, and the
    // decoders choose their path by it.
    mColumnBinary[c] = PQfformat(result, c) == 1;
  }
}

// PGRES_COMMAND_OK covers statements that return no rows, and PGRES_SINGLE_TUPLE the one-row
// results of row-by-row mode. Having a PGresult is not enough, since errors and COPY states also
// come as one.
bool qzPostgreResult::isValid() const {
  if (!mResult) return false;
  const ExecStatusType status = PQresultStatus(mResult);
  return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_SINGLE_TUPLE;
}

int qzPostgreResult::getRowCount() const { return mResult ? mRows : -1; }
int qzPostgreResult::getColumnCount() const { return mResult ? mColumns : -1; }

// A column out of range gives 0, which is no valid type oid. After setResult(nullptr) mColumns is
// -1, so each index fails the range test before the emptied vector is touched.
std::uint32_t qzPostgreResult::getColumnOid(int column) const {
  return column >= 0 && column < mColumns ? mColumnOids[column] : 0;
}

PgType qzPostgreResult::getColumnType(int column) const {
  return OidToPgType(getColumnOid(column));
}

// The single gate to cell data: true only when there is a value to decode. For a NULL the type and
// format are still filled in, while for a missing cell only the state is set.
bool qzPostgreResult::cell(int row, int column, Cell& out) const {
  if (!mResult || row < 0 || row >= mRows || column < 0 || column >= mColumns) {
    out.mState = CellState::Missing;
    return false;
  }
  out.mOid = mColumnOids[column];
  out.mBinary = mColumnBinary[column] != 0;
  if (PQgetisnull(mResult, row, column)) {
    out.mState = CellState::Null;
    return false;
  }
  out.mState = CellState::Value;
  out.mData = PQgetvalue(mResult, row, column);
  out.mLength = PQgetlength(mResult, row, column);
  return true;
}

// The return value of cell() is ignored on purpose, as it is false for both NULL and missing
// cells. A cell out of range is therefore not null here.
bool qzPostgreResult::isValueNull(int row, int column) const {
  Cell c;
  cell(row, column, c);
  return c.mState == CellState::Null;
}

// Reads the row count out of the server's command tag. "UPDATE 42" loses its first 7 characters
// and 42 is parsed; "INSERT 0 5" loses "INSERT " and then "0 " to leave 5. When the tag belongs to
// another command, the result is false and count keeps its old value.
bool qzPostgreResult::commandCount(const char* command, std::uint64_t& count) const {
  if (!mResult) return false;
  std::string_view tag = PQcmdStatus(mResult);
  const std::size_t length = std::strlen(command);
  // The size test comes first: it requires at least one character after the blank and keeps
  // tag[length] within the view.
  if (tag.size() <= length + 1 || tag.compare(0, length, command) != 0 || tag[length] != ' ')
    return false;
  tag.remove_prefix(length + 1);
  // "INSERT oid rows": the object id before the count is always 0 today.
  if (std::string_view(command) == "INSERT") {
    const std::size_t blank = tag.find(' ');
    if (blank == std::string_view::npos) return false;
    tag.remove_prefix(blank + 1);
  }
  std::uint64_t value = 0;
  if (!ParseNumber(tag.data(), tag.size(), value)) return false;
  count = value;
  return true;
}

bool qzPostgreResult::getInsertedRowCount(std::uint64_t& count) const {
  return commandCount("INSERT", count);
}
bool qzPostgreResult::getUpdatedRowCount(std::uint64_t& count) const {
  return commandCount("UPDATE", count);
}
bool qzPostgreResult::getDeletedRowCount(std::uint64_t& count) const {
  return commandCount("DELETE", count);
}

// Returns T{} for a missing cell, a NULL, another column type or malformed data, so a zero alone
// does not prove a stored zero; isValueNull() tells a NULL apart. Types are not widened: an int4
// column read through getValueAsInt64() gives 0.
template <class T> T qzPostgreResult::readScalar(int row, int column, std::uint32_t oid) const {
  Cell c;
  if (!cell(row, column, c) || c.mOid != oid) return T{};
  T value{};
  const bool ok = c.mBinary ? DecodeBinary(c.mData, c.mLength, value)
                            : DecodeText(c.mData, static_cast<std::size_t>(c.mLength), value);
  return ok ? value : T{};
}

bool qzPostgreResult::getValueAsBool(int row, int column) const {
  return readScalar<bool>(row, column, OID_BOOL);
}
std::int16_t qzPostgreResult::getValueAsInt16(int row, int column) const {
  return readScalar<std::int16_t>(row, column, OID_INT2);
}
std::int32_t qzPostgreResult::getValueAsInt32(int row, int column) const {
  return readScalar<std::int32_t>(row, column, OID_INT4);
}
std::int64_t qzPostgreResult::getValueAsInt64(int row, int column) const {
  return readScalar<std::int64_t>(row, column, OID_INT8);
}
float qzPostgreResult::getValueAsFloat(int row, int column) const {
  return readScalar<float>(row, column, OID_FLOAT4);
}
double qzPostgreResult::getValueAsDouble(int row, int column) const {
  return readScalar<double>(row, column, OID_FLOAT8);
}
std::uint32_t qzPostgreResult::getValueAsOid(int row, int column) const {
  return readScalar<std::uint32_t>(row, column, OID_OID);
}

std::string qzPostgreResult::getValueAsText(int row, int column) const {
  Cell c;
  if (!cell(row, column, c)) return {};
  // Text-form cells already hold the server's own wording, and text-like types have the same bytes
  // in both formats. From here on the cell is binary and has to be rendered by type.
  if (!c.mBinary || IsTextLikeOid(c.mOid)) return std::string(c.mData, c.mLength);
  std::string text;
  const char* json = c.mData;
  std::size_t jsonLength = static_cast<std::size_t>(c.mLength);
  switch (c.mOid) {
  case OID_JSONB:
    if (JsonText(c.mOid, true, json, jsonLength)) text.assign(json, jsonLength);
    break;
  case OID_BOOL:
    // The same letters the server uses in text form, so the outcome does not depend on the
    // column's format.
    if (c.mLength == 1) text = c.mData[0] ? "t" : "f";
    break;
  case OID_INT2:
    // readScalar() looks the cell up again and decodes it; the oid passed is the one the switch
    // just matched, so its type test holds.
    AppendNumber(text, readScalar<std::int16_t>(row, column, OID_INT2));
    break;
  case OID_INT4:
    AppendNumber(text, readScalar<std::int32_t>(row, column, OID_INT4));
    break;
  case OID_INT8:
    AppendNumber(text, readScalar<std::int64_t>(row, column, OID_INT8));
    break;
  case OID_OID:
    AppendNumber(text, readScalar<std::uint32_t>(row, column, OID_OID));
    break;
  case OID_FLOAT4:
    AppendNumber(text, readScalar<float>(row, column, OID_FLOAT4));
    break;
  case OID_FLOAT8:
    AppendNumber(text, readScalar<double>(row, column, OID_FLOAT8));
    break;
  // Binary values of other types have no rendering here and give an empty string, the same as a
  // NULL.
  default:
    break;
  }
  return text;
}

// Returns the JSON text without parsing it, so a malformed text in a text column comes back as it
// is. A NULL, a missing cell and a column of another type all give an empty string.
std::string qzPostgreResult::getValueAsJson(int row, int column) const {
  Cell c;
  if (!cell(row, column, c)) return {};
  const char* data = c.mData;
  std::size_t length = static_cast<std::size_t>(c.mLength);
  if (!JsonText(c.mOid, c.mBinary, data, length)) return {};
  return std::string(data, length);
}

template <class Container>
bool qzPostgreResult::readJson(int row, int column, Container& target) const {
  target.clear();
  Cell c;
  // A NULL counts as an empty container and succeeds; a missing cell fails. Since target was
  // cleared first, it is empty in both cases.
  if (!cell(row, column, c)) return c.mState == CellState::Null;
  const char* data = c.mData;
  std::size_t length = static_cast<std::size_t>(c.mLength);
  if (!JsonText(c.mOid, c.mBinary, data, length)) return false;
  // An empty text counts as an empty container and does not reach the parser.
  if (length == 0) return true;
  return json::Json2Variant::Convert(data, length, target);
}

bool qzPostgreResult::getValueAsJson(int row, int column, qzVariant::qzVariantMapImpl& map) const {
  return readJson(row, column, map);
}
bool qzPostgreResult::getValueAsJson(int row, int column,
                                     qzVariant::qzVariantListImpl& list) const {
  return readJson(row, column, list);
}

// Copies the raw bytes of any binary cell without checking the column type. Text form is refused
// because the server writes bytea there in an escaped form, which is not the bytes themselves. A
// NULL also gives false.
bool qzPostgreResult::getValueAsBytea(int row, int column, std::vector<char>& bytes) const {
  bytes.clear();
  Cell c;
  if (!cell(row, column, c) || !c.mBinary) return false;
  bytes.assign(c.mData, c.mData + c.mLength);
  return true;
}

// Gives the bytes without a copy; the pointer is good until this object replaces, moves away or
// clears its result. Length -1 marks failure or NULL, while an empty value has length 0.
const char* qzPostgreResult::getValueAsByteaConstRef(int row, int column, int& length) const {
  Cell c;
  if (!cell(row, column, c) || !c.mBinary) {
    length = -1;
    return kEmpty;
  }
  length = c.mLength;
  return c.mData;
}

template <class T, class Convert>
bool qzPostgreResult::readArray(int row, int column, std::uint32_t elementOid, bool nullIsEmpty,
                                std::vector<T>& values, Convert convert) const {
  // Cleared before anything can fail, and again on each later failure, so a false return does not
  // leave a partly filled vector behind.
  values.clear();
  Cell c;
  if (!cell(row, column, c)) return c.mState == CellState::Null && nullIsEmpty;
  if (!c.mBinary) {
    // The text form does not name its element type, so the column's array oid is compared before
    // any element is parsed.
    const bool read =
        TextArrayColumnMatches(c.mOid, elementOid) &&
        ForEachTextArrayElement(c.mData, static_cast<std::size_t>(c.mLength),
                                [&](const char* data, std::size_t length) {
                                  T value{};
                                  if (!convert(false, data, length, value)) return false;
                                  values.push_back(std::move(value));
                                  return true;
                                });
    if (!read) values.clear();
    return read;
  }
  // Header: dimensions, has-null flag, element oid; with one dimension also
  // its length and lower bound. Every length is checked against what is left.
  const char* data = c.mData;
  const std::size_t size = static_cast<std::size_t>(c.mLength);
  // 12 bytes are the three 4-byte header fields that are present even in an empty array.
  if (size < 12) return false;
  const auto dimensions = static_cast<std::int32_t>(ReadU32(data));
  const std::uint32_t oid = ReadU32(data + 8);
  // A request for text also accepts the other text-like element types, as their bytes are the
  // same, but not json.
  const bool oidMatches =
      oid == elementOid || (elementOid == OID_TEXT && IsTextLikeOid(oid) && oid != OID_JSON);
  if (!oidMatches) return false;
  // The server sends an empty array with zero dimensions and nothing after the header, so further
  // bytes mean malformed data.
  if (dimensions == 0) return size == 12;
  // Arrays of two or more dimensions are refused rather than flattened. 20 is the 12-byte header
  // plus 4 bytes each for the length and lower bound of the single dimension.
  if (dimensions != 1 || size < 20) return false;
  const auto count = static_cast<std::int32_t>(ReadU32(data + 12));
  std::size_t at = 20;
  // Each element takes at least its 4-byte length: a count beyond that is a lie.
  if (count < 0 || static_cast<std::size_t>(count) > (size - at) / 4) return false;
  // The bound above keeps this allocation in proportion to the cell. An int4 array of two elements
  // has 20 + 2 * (4 + 4) = 36 bytes, so a count up to (36 - 20) / 4 = 4 gets this far.
  values.reserve(static_cast<std::size_t>(count));
  for (std::int32_t i = 0; i < count; ++i) {
    // at does not pass size, because each step is checked before it is taken; the unsigned
    // subtraction therefore cannot wrap.
    if (size - at < 4) return values.clear(), false;
    const auto length = static_cast<std::int32_t>(ReadU32(data + at));
    at += 4;
    // A NULL element is sent with length -1. The vector has no way to show it, so one NULL makes
    // the whole array fail.
    if (length < 0 || static_cast<std::size_t>(length) > size - at) return values.clear(), false;
    T value{};
    if (!convert(true, data + at, static_cast<std::size_t>(length), value))
      return values.clear(), false;
    values.push_back(std::move(value));
    at += static_cast<std::size_t>(length);
  }
  // All bytes must be used up; leftovers mean the count did not match the data.
  if (at != size) return values.clear(), false;
  return true;
}

namespace {

/// Element conversion of the fixed-size types, binary or text.
template <class T> auto FixedElement() {
  return [](bool binary, const char* data, std::size_t length, T& value) {
    return binary ? DecodeBinary(data, static_cast<int>(length), value)
                  : DecodeText(data, length, value);
  };
}

} // namespace

// For this and the following getters up to getValueAsTextArray(), a NULL cell is a success with an
// empty vector, so it looks the same as an empty array. isValueNull() separates them.
bool qzPostgreResult::getValueAsBoolArray(int row, int column,
                                          std::vector<std::uint8_t>& values) const {
  return readArray(row, column, OID_BOOL, true, values, FixedElement<std::uint8_t>());
}
bool qzPostgreResult::getValueAsInt16Array(int row, int column,
                                           std::vector<std::int16_t>& values) const {
  return readArray(row, column, OID_INT2, true, values, FixedElement<std::int16_t>());
}
bool qzPostgreResult::getValueAsInt32Array(int row, int column,
                                           std::vector<std::int32_t>& values) const {
  return readArray(row, column, OID_INT4, true, values, FixedElement<std::int32_t>());
}
bool qzPostgreResult::getValueAsInt64Array(int row, int column,
                                           std::vector<std::int64_t>& values) const {
  return readArray(row, column, OID_INT8, true, values, FixedElement<std::int64_t>());
}
bool qzPostgreResult::getValueAsFloatArray(int row, int column, std::vector<float>& values) const {
  return readArray(row, column, OID_FLOAT4, true, values, FixedElement<float>());
}
bool qzPostgreResult::getValueAsDoubleArray(int row, int column,
                                            std::vector<double>& values) const {
  return readArray(row, column, OID_FLOAT8, true, values, FixedElement<double>());
}

bool qzPostgreResult::getValueAsTextArray(int row, int column,
                                          std::vector<std::string>& values) const {
  // The format flag is ignored because a text element has the same bytes in both forms.
  return readArray(row, column, OID_TEXT, true, values,
                   [](bool, const char* data, std::size_t length, std::string& value) {
                     value.assign(data, length);
                     return true;
                   });
}

bool qzPostgreResult::getValueAsByteaArray(int row, int column,
                                           std::vector<std::vector<char>>& values) const {
  // Needed although readArray() clears too: the return below can leave before readArray() is
  // reached.
  values.clear();
  Cell c;
  // Unlike the other array getters, this one gives false for a NULL, in line with
  // getValueAsBytea().
  if (!cell(row, column, c) || !c.mBinary) return false;
  return readArray(row, column, OID_BYTEA, false, values,
                   [](bool, const char* data, std::size_t length, std::vector<char>& value) {
                     value.assign(data, data + length);
                     return true;
                   });
}

} // namespace qz::pg
