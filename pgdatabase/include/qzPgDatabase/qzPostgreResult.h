#pragma once

#include <qzPgDatabase/PgType.h>
#include <qzPgDatabase/qzPgDatabaseExport.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

struct pg_result;

namespace qz::pg {

/// The result of one statement, owned: typed reads of its cells in binary
/// form (binary queries) or text form (generic queries). Rows and columns
/// count from 0.
///
/// Every read checks the cell: out of range, NULL, a column of another type
/// or a value that does not have the expected form answer 0, false or empty
/// as each read says, never a guess. Binary values are read with lengths
/// checked against what the server sent (array headers, element lengths, the
/// jsonb version byte), so a malformed value fails cleanly.
///
/// Scalars read exactly their own column type (getValueAsInt32 an int4
/// column, ...). Arrays are one-dimensional without NULL elements; the empty
/// array is read as an empty vector; a NULL array gives true and an empty
/// vector, except for getValueAsByteaArray, which answers false.
///
/// A result is read by one thread at a time; the reads do not change it.
class QZPGDATABASE_EXPORT qzPostgreResult {
public:
  qzPostgreResult();
  ~qzPostgreResult();
  qzPostgreResult(qzPostgreResult&& other) noexcept;
  qzPostgreResult& operator=(qzPostgreResult&& other) noexcept;
  qzPostgreResult(const qzPostgreResult&) = delete;
  qzPostgreResult& operator=(const qzPostgreResult&) = delete;

  /// Takes ownership of `result` (may be null), freeing the previous one.
  void setResult(pg_result* result);
  /// Frees the held result.
  void clear() { setResult(nullptr); }
  /// The held libpq result, still owned by this object (null without one).
  pg_result* getHandle() const { return mResult; }

  /// A result is held and its statement succeeded.
  bool isValid() const;
  /// -1 without a result.
  int getRowCount() const;
  /// -1 without a result.
  int getColumnCount() const;
  /// PG_UNKNOWN for a column out of range or of a type outside the table.
  PgType getColumnType(int column) const;
  /// The column's type oid; 0 out of range.
  std::uint32_t getColumnOid(int column) const;
  /// False out of range.
  bool isValueNull(int row, int column) const;

  /// Command tags: "INSERT 0 3" gives 3 inserted rows. False when the tag is
  /// not of that command (or there is no result); the count is then untouched.
  bool getInsertedRowCount(std::uint64_t& count) const;
  bool getUpdatedRowCount(std::uint64_t& count) const;
  bool getDeletedRowCount(std::uint64_t& count) const;

  bool getValueAsBool(int row, int column) const;
  std::int16_t getValueAsInt16(int row, int column) const;
  std::int32_t getValueAsInt32(int row, int column) const;
  std::int64_t getValueAsInt64(int row, int column) const;
  float getValueAsFloat(int row, int column) const;
  double getValueAsDouble(int row, int column) const;
  std::uint32_t getValueAsOid(int row, int column) const;

  /// Text-like columns (text, varchar, char, name, json, jsonb) as they are;
  /// numbers and booleans of binary results in decimal ("t"/"f"); any column
  /// of a text result as the server wrote it; empty for NULL and others.
  std::string getValueAsText(int row, int column) const;
  /// The JSON text of a json, jsonb or text column; empty otherwise.
  std::string getValueAsJson(int row, int column) const;
  /// Empties the target, then parses the JSON text into it: true for an
  /// object (a map) or an array (a list), and for an empty text or NULL
  /// (target left empty); false for anything else.
  bool getValueAsJson(int row, int column, qzVariant::qzVariantMapImpl& map) const;
  bool getValueAsJson(int row, int column, qzVariant::qzVariantListImpl& list) const;

  /// The raw bytes of a binary value (the vector is emptied first); false for
  /// NULL and for a text result.
  bool getValueAsBytea(int row, int column, std::vector<char>& bytes) const;
  /// A pointer to the bytes of a binary value inside the result, valid as
  /// long as the result; for NULL, text form or out of range a pointer to an
  /// empty text and length -1.
  const char* getValueAsByteaConstRef(int row, int column, int& length) const;

  bool getValueAsBoolArray(int row, int column, std::vector<std::uint8_t>& values) const;
  bool getValueAsInt16Array(int row, int column, std::vector<std::int16_t>& values) const;
  bool getValueAsInt32Array(int row, int column, std::vector<std::int32_t>& values) const;
  bool getValueAsInt64Array(int row, int column, std::vector<std::int64_t>& values) const;
  bool getValueAsFloatArray(int row, int column, std::vector<float>& values) const;
  bool getValueAsDoubleArray(int row, int column, std::vector<double>& values) const;
  bool getValueAsTextArray(int row, int column, std::vector<std::string>& values) const;
  /// Binary results only.
  bool getValueAsByteaArray(int row, int column, std::vector<std::vector<char>>& values) const;

private:
  struct Cell;
  QZPGDATABASE_NO_EXPORT bool cell(int row, int column, Cell& out) const;
  QZPGDATABASE_NO_EXPORT bool commandCount(const char* command, std::uint64_t& count) const;
  template <class T> QZPGDATABASE_NO_EXPORT T readScalar(int row, int column, std::uint32_t oid) const;
  template <class T, class Convert>
  QZPGDATABASE_NO_EXPORT bool readArray(int row, int column, std::uint32_t elementOid, bool nullIsEmpty,
                 std::vector<T>& values, Convert convert) const;
  template <class Container> QZPGDATABASE_NO_EXPORT bool readJson(int row, int column, Container& target) const;

  pg_result* mResult = nullptr;
  int mRows = -1;
  int mColumns = -1;
  std::vector<std::uint32_t> mColumnOids;
  std::vector<std::uint8_t> mColumnBinary;
};

} // namespace qz::pg
