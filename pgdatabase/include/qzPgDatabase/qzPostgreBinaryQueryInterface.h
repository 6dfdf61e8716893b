#pragma once

#include <qzPgDatabase/PgType.h>
#include <qzPgDatabase/qzPgDatabaseExport.h>
#include <qzPgDatabase/qzPostgreQueryInterface.h>

#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qz::pg {

/// A statement with numbered parameters ($1, $2, ...) and their values kept
/// in PostgreSQL's binary form (network byte order; arrays with the 20-byte
/// header: 1 dimension, no-null flag, element type oid, element count, lower
/// bound 1, then each element as a 4-byte length and its bytes). A parameter
/// without a value is NULL.
///
/// Setters number parameters from 1 and answer false (the value unchanged)
/// when the number is out of range or the parameter was declared with
/// another type. Executing is the derived classes' work; the SQL-over-HTTP
/// query only serialises what this keeps.
class QZPGDATABASE_EXPORT qzPostgreBinaryQueryInterface : public virtual qzPostgreQueryInterface {
public:
  qzPostgreBinaryQueryInterface();
  ~qzPostgreBinaryQueryInterface() override;

  /// Keeps the text and the parameter types, all values NULL. With `prepare`
  /// the statement is prepared once per session and reused by later runs
  /// with the same text and types. False for a type outside the table.
  bool setStatement(const std::string& sql, const std::vector<PgType>& types, bool prepare);
  /// Forgets the statement, its types and values.
  virtual void clearQueryImpl();

  bool setParameterValueAsNull(int index);
  bool setParameterValueAsInt16(int index, std::int16_t value);
  bool setParameterValueAsInt32(int index, std::int32_t value);
  bool setParameterValueAsInt64(int index, std::int64_t value);
  bool setParameterValueAsFloat(int index, float value);
  bool setParameterValueAsDouble(int index, double value);
  bool setParameterValueAsOid(int index, std::uint32_t value);
  bool setParameterValueAsBoolean(int index, bool value);
  /// Text, name and json parameters.
  bool setParameterValueAsText(int index, const std::string& value);
  bool setParameterValueAsBytea(int index, const std::vector<char>& value);
  bool setParameterValueAsBytea(int index, const char* data, std::size_t length);
  /// The map as compact JSON text, for json and text parameters.
  bool setParameterValueAsJson(int index, const qzVariant::qzVariantMapImpl& value);
  bool setParameterValueAsBoolArray(int index, const std::vector<bool>& values);
  bool setParameterValueAsInt16Array(int index, const std::vector<std::int16_t>& values);
  bool setParameterValueAsInt32Array(int index, const std::vector<std::int32_t>& values);
  /// A null pointer is refused.
  bool setParameterValueAsInt32Array(int index, const std::vector<std::int32_t>* values);
  bool setParameterValueAsInt64Array(int index, const std::vector<std::int64_t>& values);
  bool setParameterValueAsFloatArray(int index, const std::vector<float>& values);
  bool setParameterValueAsDoubleArray(int index, const std::vector<double>& values);
  bool setParameterValueAsOidArray(int index, const std::vector<std::uint32_t>& values);
  bool setParameterValueAsTextArray(int index, const std::vector<std::string>& values);
  bool setParameterValueAsByteaArray(int index, const std::vector<std::vector<char>>& values);

  const std::string& getStatement() const { return mStatement; }
  const std::vector<PgType>& getParameterTypes() const { return mTypes; }
  const std::vector<std::uint32_t>& getParameterOids() const { return mOids; }
  int getParameterCount() const { return static_cast<int>(mTypes.size()); }
  bool isPrepareRequested() const { return mPrepare; }
  /// The binary value of parameter `index` (from 1) and its length; null for
  /// NULL or out of range.
  const char* getParameterValue(int index) const;
  int getParameterLength(int index) const;

protected:
  /// Value slot of a parameter of type `type`, emptied and marked not NULL;
  /// null (and a last error) when the number or the type does not match.
  std::vector<char>* slot(int index, PgType type, PgType alternative = PG_UNKNOWN);

private:
  template <class T, class Values>
  QZPGDATABASE_NO_EXPORT bool setFixedArray(int index, PgType type, std::uint32_t elementOid, const Values& values);

protected:

  std::string mStatement;
  std::vector<PgType> mTypes;
  std::vector<std::uint32_t> mOids;
  std::vector<std::vector<char>> mValues;
  std::vector<std::uint8_t> mIsNull;
  bool mPrepare = false;
};

} // namespace qz::pg
