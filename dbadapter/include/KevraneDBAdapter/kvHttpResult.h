#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzPgDatabase/PgType.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kv::kvimpl {

struct kvHttpResultAccess;

/// The result table of a statement run by the proxy over HTTP: the reply
/// body as received and, once parsed, the offset of every cell's value in
/// it. Values are read in place; every read checks that the value lies
/// inside the body, so a cut or forged reply answers "no value" rather than
/// reading past its end. Only the library makes one, through its private
/// factory (the HTTP worker); readers get it through kvGenericResult.
/// Not thread-safe: one thread fills and reads it (reads fill a cache of the
/// row read last). Reading row by row walks each row once; reading column
/// by column walks a row per cell.
/// Rows and columns are numbered from 0. Getters do not look at the column's
/// type: the reader picks the getter that matches it.
class KEVRANEDBADAPTER_EXPORT kvHttpResult {
public:
  kvHttpResult(const kvHttpResult&) = delete;
  kvHttpResult& operator=(const kvHttpResult&) = delete;

  /// The body's bytes, written by the worker before processResult.
  std::vector<char>& editRawResult() { return mRawResult; }
  /// Parses the body into the offset table; false for a body too short for
  /// its header, a wrong magic number or a negative count.
  bool processResult();
  /// Empties the body and the tables; the vectors keep their capacity.
  void clearResult();

  bool isValid() const { return mIsValid && !mRawResult.empty(); }
  int getRowCount() const { return mRowCount; }
  /// The rows the body reaches (their null bitmap is there), at most
  /// `getRowCount`: a reply may announce more rows than it carries. A row
  /// cut inside its values counts; its missing cells have no value.
  int getHeldRowCount() const { return mHeldRowCount; }
  int getColumnCount() const { return mColumnCount; }
  /// PG_UNKNOWN for a column out of range.
  qz::pg::PgType getColumnType(int column) const;
  /// False for a cell out of range or one the reply did not reach.
  bool isValueNull(int row, int column) const;

  // NULL cells, cells out of range and values that end past the body answer
  // false, 0 or empty.
  bool getValueAsBool(int row, int column) const;
  std::int16_t getValueAsInt16(int row, int column) const;
  std::int32_t getValueAsInt32(int row, int column) const;
  std::int64_t getValueAsInt64(int row, int column) const;
  float getValueAsFloat(int row, int column) const;
  double getValueAsDouble(int row, int column) const;
  std::uint32_t getValueAsOid(int row, int column) const;
  std::string getValueAsText(int row, int column) const;
  /// JSON travels as text, read through the overloads with a target: this
  /// one is always empty.
  std::string getValueAsJson(int row, int column) const;
  /// Clears the target and fills it from the cell's JSON text; without a
  /// value the target is left as it was and the answer is false.
  bool getValueAsJson(int row, int column, qz::qzVariant::qzVariantMapImpl& map) const;
  bool getValueAsJson(int row, int column, qz::qzVariant::qzVariantListImpl& list) const;
  /// Resizes bytes to the value; without a value bytes is left as it was.
  bool getValueAsBytea(int row, int column, std::vector<char>& bytes) const;
  /// The value's bytes inside this result (valid until it is cleared or
  /// destroyed); without a value an empty text and length -1.
  const char* getValueAsByteaConstRef(int row, int column, int& length) const;

  // The array getters empty the vector first; a NULL cell answers true with
  // it empty, a cell without a value false.
  bool getValueAsBoolArray(int row, int column, std::vector<std::uint8_t>& values) const;
  bool getValueAsInt16Array(int row, int column, std::vector<std::int16_t>& values) const;
  bool getValueAsInt32Array(int row, int column, std::vector<std::int32_t>& values) const;
  bool getValueAsInt64Array(int row, int column, std::vector<std::int64_t>& values) const;
  bool getValueAsFloatArray(int row, int column, std::vector<float>& values) const;
  bool getValueAsDoubleArray(int row, int column, std::vector<double>& values) const;
  bool getValueAsTextArray(int row, int column, std::vector<std::string>& values) const;
  bool getValueAsByteaArray(int row, int column, std::vector<std::vector<char>>& values) const;

private:
  friend struct kvHttpResultAccess;

  kvHttpResult();
  ~kvHttpResult();

  enum class Cell { Value, Null, Missing };
  /// Where the cell's value starts, or why there is none.
  Cell locate(int row, int column, std::int32_t& offset) const;
  /// The value's offset when the cell holds one and its first `size` bytes
  /// lie inside the body.
  bool fixedValue(int row, int column, std::int64_t size, std::int32_t& offset) const;
  /// The length or count field at offset, when it and `elementSize` bytes
  /// per unit it announces lie inside the body; the data follow it.
  bool countedValue(std::int32_t offset, std::int64_t elementSize, std::int32_t& count) const;
  /// The bytes of a variable-size value (text, bytea) of a cell.
  bool variableValue(int row, int column, const char*& data, std::int32_t& length) const;
  template <class T> bool readFixedArray(int row, int column, std::vector<T>& values) const;
  template <class Container> bool readVariableArray(int row, int column, Container& values) const;
  template <class Target> bool readJson(int row, int column, Target& target) const;
  /// Where a value of the type at `position` ends; -1 when its length or
  /// count field, or its bytes, end past the body.
  std::int64_t valueEnd(std::int32_t type, std::int64_t position) const;
  /// Reads the row whose null bitmap starts at `start` into `mRowCells`;
  /// where the row ends, or -1 when the body ends inside it.
  std::int64_t walkRow(std::int32_t start) const;
  void resetTables();

  std::vector<char> mRawResult;
  std::int32_t mReadPosition = 0;
  std::int32_t mRowCount = 0;
  std::int32_t mColumnCount = 0;
  std::int32_t mHeldRowCount = 0;
  std::vector<qz::pg::PgType> mColumnTypes;
  /// Where the null bitmap of each row the body reaches starts. Cells are
  /// found from there, not kept per cell: a row takes at least its 4-byte
  /// bitmap, so this table never outgrows the body, while one offset per
  /// cell made a reply of NULL rows 31 times its size.
  std::vector<std::int32_t> mRowOffsets;
  /// The cells of row `mCellsRow`, the one read last (-1 for NULL, 0 for
  /// a cell the reply did not reach, else its value's offset): reading a
  /// row's cells walks the row once. A cache that reads fill.
  mutable std::vector<std::int32_t> mRowCells;
  mutable std::int32_t mCellsRow = -1;
  bool mIsValid = false;
};

} // namespace kv::kvimpl
