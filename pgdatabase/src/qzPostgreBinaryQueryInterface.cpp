/*
 * Stores a statement with its typed parameters and encodes each value into the PostgreSQL binary
 * format as it is set. setStatement must come first: it fixes the parameter types and makes every
 * parameter NULL. The setters then go through slot, which checks index and type and hands back an
 * emptied buffer, and the Write helpers fill that buffer. Finally PackBinaryParameters gathers
 * pointers, lengths and formats into the parallel arrays that libpq takes.
 */
#include <qzPgDatabase/qzPostgreBinaryQueryInterface.h>

#include "PgBinaryParameters.h"
#include "PgWire.h"

#include <JsonKit/Json2Variant.h>

#include <cstring>

namespace qz::pg {

using namespace impl;

namespace {

// Five 4-byte fields, as WriteArrayHeader lays them out.
constexpr std::size_t kArrayHeader = 20;

/// The 20-byte header of a one-dimensional array without NULL elements.
void WriteArrayHeader(std::vector<char>& out, std::uint32_t elementOid, std::size_t count) {
  out.resize(kArrayHeader);
  char* p = out.data();
  WriteU32(p, 1);                                   // dimensions
  WriteU32(p + 4, 0);                               // no NULL element
  WriteU32(p + 8, elementOid);
  WriteU32(p + 12, static_cast<std::uint32_t>(count));
  WriteU32(p + 16, 1);                              // lower bound
}

// The value's bits are copied unchanged into an unsigned integer of the same width, so one path
// serves signed integers and floating point alike: 1.0f is passed on as 0x3F800000. The one-byte
// case is for bool and writes strictly 0 or 1.
template <class T> void WriteFixed(char* p, T value) {
  if constexpr (sizeof(T) == 1) {
    *p = static_cast<char>(value ? 1 : 0);
  } else if constexpr (sizeof(T) == 2) {
    std::uint16_t bits;
    std::memcpy(&bits, &value, 2);
    WriteU16(p, bits);
  } else if constexpr (sizeof(T) == 4) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    WriteU32(p, bits);
  } else {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    WriteU64(p, bits);
  }
}

// Each element is a 4-byte length followed by its value, so three int32 values take 20 + 3 * (4 +
// 4) = 44 bytes. The resize keeps the header already written.
template <class T, class Values>
void WriteFixedArray(std::vector<char>& out, std::uint32_t elementOid, const Values& values) {
  WriteArrayHeader(out, elementOid, values.size());
  out.resize(kArrayHeader + values.size() * (4 + sizeof(T)));
  char* p = out.data() + kArrayHeader;
  // Taken by value and cast to T because std::vector<bool> yields proxy objects, not bool
  // references.
  for (const auto value : values) {
    WriteU32(p, sizeof(T));
    WriteFixed<T>(p + 4, static_cast<T>(value));
    p += 4 + sizeof(T);
  }
}

// Sizes everything first, so the buffer grows once and p stays valid. The texts "ab" and "" take
// 20 + (4 + 2) + (4 + 0) = 30 bytes.
template <class Values>
void WriteVariableArray(std::vector<char>& out, std::uint32_t elementOid, const Values& values) {
  WriteArrayHeader(out, elementOid, values.size());
  std::size_t total = kArrayHeader;
  for (const auto& value : values) total += 4 + value.size();
  out.resize(total);
  char* p = out.data() + kArrayHeader;
  for (const auto& value : values) {
    WriteU32(p, static_cast<std::uint32_t>(value.size()));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!value.empty()) std::memcpy(p + 4, value.data(), value.size());
    p += 4 + value.size();
  }
}

} // namespace

qzPostgreBinaryQueryInterface::qzPostgreBinaryQueryInterface() = default;
qzPostgreBinaryQueryInterface::~qzPostgreBinaryQueryInterface() = default;

// All types are checked before anything is stored, so a refused call leaves the previous statement
// and its values as they were.
bool qzPostgreBinaryQueryInterface::setStatement(const std::string& sql,
                                                 const std::vector<PgType>& types, bool prepare) {
  for (const PgType type : types)
    if (type < 0 || type >= PG_UNKNOWN) {
      mLastError = "Unknown parameter type " + std::to_string(static_cast<int>(type));
      return false;
    }
  mStatement = sql;
  mTypes = types;
  mOids.resize(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) mOids[i] = PgTypeToOid(types[i]);
  mValues.resize(types.size());
  // Clearing rather than replacing the buffers lets a repeated statement reuse their memory.
  for (std::vector<char>& value : mValues) value.clear();
  // A parameter that is never set is therefore sent as NULL.
  mIsNull.assign(types.size(), 1);
  mPrepare = prepare;
  return true;
}

// With mStatement empty, the asynchronous binary query refuses to execute until setStatement is
// called again.
void qzPostgreBinaryQueryInterface::clearQueryImpl() {
  mStatement.clear();
  mTypes.clear();
  mOids.clear();
  mValues.clear();
  mIsNull.clear();
  mPrepare = false;
}

// Index is 1-based, like $1 in the SQL text. On success the parameter is already non-NULL and
// empty, so a caller that writes nothing has set an empty value; on failure the parameter keeps
// its old value and mLastError says why.
std::vector<char>* qzPostgreBinaryQueryInterface::slot(int index, PgType type,
                                                       PgType alternative) {
  if (index < 1 || index > getParameterCount()) {
    mLastError = "Parameter $" + std::to_string(index) + " out of range";
    return nullptr;
  }
  const std::size_t i = static_cast<std::size_t>(index - 1);
  if (mTypes[i] != type && mTypes[i] != alternative) {
    mLastError = "Parameter $" + std::to_string(index) + " is not of that type";
    return nullptr;
  }
  mIsNull[i] = 0;
  mValues[i].clear();
  return &mValues[i];
}

// Null stands for SQL NULL in libpq, and is also the answer for an index out of range. The pointer
// leads into the stored buffer, so it holds only until that parameter or the statement is set
// again.
const char* qzPostgreBinaryQueryInterface::getParameterValue(int index) const {
  if (index < 1 || index > getParameterCount() || mIsNull[index - 1]) return nullptr;
  // A non-NULL empty value still needs a non-null pointer.
  static const char kEmpty = 0;
  const std::vector<char>& value = mValues[index - 1];
  return value.empty() ? &kEmpty : value.data();
}

// NULL and an empty value both give 0; only the pointer from getParameterValue tells them apart.
int qzPostgreBinaryQueryInterface::getParameterLength(int index) const {
  if (index < 1 || index > getParameterCount() || mIsNull[index - 1]) return 0;
  return static_cast<int>(mValues[index - 1].size());
}

// No type check is needed, since NULL fits every parameter type.
bool qzPostgreBinaryQueryInterface::setParameterValueAsNull(int index) {
  if (index < 1 || index > getParameterCount()) {
    mLastError = "Parameter $" + std::to_string(index) + " out of range";
    return false;
  }
  mIsNull[index - 1] = 1;
  mValues[index - 1].clear();
  return true;
}

namespace {
// Takes the result of slot directly, so a refused index or type arrives here as null and becomes
// false. T decides the number of bytes written and must have the width of the declared type.
template <class T> bool SetFixed(std::vector<char>* out, T value) {
  if (!out) return false;
  out->resize(sizeof(T));
  WriteFixed<T>(out->data(), value);
  return true;
}
} // namespace

// There is no widening in these setters: an int16 given for a PG_INT4 parameter is refused, since
// 2 bytes would be sent where the server expects 4.
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt16(int index, std::int16_t value) {
  return SetFixed(slot(index, PG_INT2), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt32(int index, std::int32_t value) {
  return SetFixed(slot(index, PG_INT4), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt64(int index, std::int64_t value) {
  return SetFixed(slot(index, PG_INT8), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsFloat(int index, float value) {
  return SetFixed(slot(index, PG_FLOAT4), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsDouble(int index, double value) {
  return SetFixed(slot(index, PG_FLOAT8), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsOid(int index, std::uint32_t value) {
  return SetFixed(slot(index, PG_OID), value);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsBoolean(int index, bool value) {
  return SetFixed(slot(index, PG_BOOL), value);
}

bool qzPostgreBinaryQueryInterface::setParameterValueAsText(int index, const std::string& value) {
  std::vector<char>* out = slot(index, PG_TEXT, PG_JSON);
  // slot accepts two types at most, so PG_NAME needs a second try. The range is tested again
  // because the first try may have failed on the index, and mTypes must not be read with a bad
  // one.
  if (!out && index >= 1 && index <= getParameterCount() && mTypes[index - 1] == PG_NAME)
    out = slot(index, PG_NAME);
  if (!out) return false;
  out->assign(value.begin(), value.end());
  return true;
}

bool qzPostgreBinaryQueryInterface::setParameterValueAsBytea(int index,
                                                             const std::vector<char>& value) {
  return setParameterValueAsBytea(index, value.data(), value.size());
}

bool qzPostgreBinaryQueryInterface::setParameterValueAsBytea(int index, const char* data,
                                                             std::size_t length) {
  std::vector<char>* out = slot(index, PG_BYTEA);
  if (!out) return false;
  // For length 0 the buffer that slot emptied is already the right value, and data may be null.
  if (length > 0) out->assign(data, data + length);
  return true;
}

bool qzPostgreBinaryQueryInterface::setParameterValueAsJson(
    int index, const qzVariant::qzVariantMapImpl& value) {
  std::string text;
  // Converted before slot is called, so a value that cannot be written as JSON leaves the
  // parameter untouched.
  if (!json::Json2Variant::Convert(value, text, false)) {
    mLastError = "Parameter $" + std::to_string(index) + " cannot be written as JSON";
    return false;
  }
  std::vector<char>* out = slot(index, PG_JSON, PG_TEXT);
  if (!out) return false;
  out->assign(text.begin(), text.end());
  return true;
}

// The three descriptions must agree: type is the array type declared for the parameter, elementOid
// goes into the array header, and T sets the width of each element.
template <class T, class Values>
bool qzPostgreBinaryQueryInterface::setFixedArray(int index, PgType type, std::uint32_t elementOid,
                                                  const Values& values) {
  std::vector<char>* out = slot(index, type);
  if (!out) return false;
  WriteFixedArray<T>(*out, elementOid, values);
  return true;
}

bool qzPostgreBinaryQueryInterface::setParameterValueAsBoolArray(int index, const std::vector<bool>& values) {
  return setFixedArray<bool>(index, PG_BOOL_ARRAY, OID_BOOL, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt16Array(int index, const std::vector<std::int16_t>& values) {
  return setFixedArray<std::int16_t>(index, PG_INT2_ARRAY, OID_INT2, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt32Array(int index, const std::vector<std::int32_t>& values) {
  return setFixedArray<std::int32_t>(index, PG_INT4_ARRAY, OID_INT4, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt32Array(
    int index, const std::vector<std::int32_t>* values) {
  // A missing array is an error here, not SQL NULL, which has to be asked for with
  // setParameterValueAsNull.
  if (!values) {
    mLastError = "Parameter $" + std::to_string(index) + " given no array";
    return false;
  }
  return setParameterValueAsInt32Array(index, *values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsInt64Array(int index, const std::vector<std::int64_t>& values) {
  return setFixedArray<std::int64_t>(index, PG_INT8_ARRAY, OID_INT8, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsFloatArray(int index, const std::vector<float>& values) {
  return setFixedArray<float>(index, PG_FLOAT4_ARRAY, OID_FLOAT4, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsDoubleArray(int index, const std::vector<double>& values) {
  return setFixedArray<double>(index, PG_FLOAT8_ARRAY, OID_FLOAT8, values);
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsOidArray(int index, const std::vector<std::uint32_t>& values) {
  return setFixedArray<std::uint32_t>(index, PG_OID_ARRAY, OID_OID, values);
}
// An empty string becomes an element of length 0; the header declares that no element is NULL, so
// one cannot be expressed here.
bool qzPostgreBinaryQueryInterface::setParameterValueAsTextArray(
    int index, const std::vector<std::string>& values) {
  std::vector<char>* out = slot(index, PG_TEXT_ARRAY);
  if (!out) return false;
  WriteVariableArray(*out, OID_TEXT, values);
  return true;
}
bool qzPostgreBinaryQueryInterface::setParameterValueAsByteaArray(
    int index, const std::vector<std::vector<char>>& values) {
  std::vector<char>* out = slot(index, PG_BYTEA_ARRAY);
  if (!out) return false;
  WriteVariableArray(*out, OID_BYTEA, values);
  return true;
}

// Copies no values: the packed pointers lead into the query's own buffers, so the query must stay
// alive and unchanged until the send is done.
impl::BinaryParameters impl::PackBinaryParameters(const qzPostgreBinaryQueryInterface& query,
                                                  const std::string& statement) {
  const auto count = static_cast<std::size_t>(query.getParameterCount());
  BinaryParameters packed;
  packed.values.resize(count);
  packed.lengths.resize(count);
  // Format 1 is binary for libpq, and applies to every parameter.
  packed.formats.assign(count, 1);
  packed.bytes = static_cast<std::int64_t>(statement.size());
  for (std::size_t i = 0; i < count; ++i) {
    packed.values[i] = query.getParameterValue(static_cast<int>(i) + 1);
    packed.lengths[i] = query.getParameterLength(static_cast<int>(i) + 1);
    // The byte count covers the statement, plus a 4-byte length and the data of each parameter:
    // "SELECT $1" with one int32 gives 9 + 4 + 4 = 17. A NULL adds just the 4.
    packed.bytes += 4 + packed.lengths[i];
  }
  return packed;
}

} // namespace qz::pg
