#pragma once

#include <KevraneDBAdapter/KevraneDBAdapterExport.h>

#include <qzPgDatabase/PgType.h>

#include <qzSystem/qzVariantListImpl.h>
#include <qzSystem/qzVariantMapImpl.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace qz::pg {
class qzPostgreResult;
}

namespace kv::kvimpl {

class TaskRunnerInterface;
class kvHttpResult;

/// One read interface over the result of a task's query, whatever carried
/// it. Points to the result it reads and owns nothing: a pointer it hands
/// out (getValueAsByteaConstRef) lives as long as that result. Used on the
/// thread that got the result. Rows and columns are numbered from 0; the
/// reads answer as the result they forward to does: a PostgreSQL result or
/// the table of a statement run over HTTP.
class KEVRANEDBADAPTER_EXPORT kvGenericResult {
public:
  explicit kvGenericResult(const qz::pg::qzPostgreResult& result) : mResult(&result) {}
  explicit kvGenericResult(const kvHttpResult& result) : mResult(&result) {}
  ~kvGenericResult() = default;
  kvGenericResult(const kvGenericResult&) = delete;
  kvGenericResult& operator=(const kvGenericResult&) = delete;

  void setImpl(const qz::pg::qzPostgreResult& result) { mResult = &result; }
  void setImpl(const kvHttpResult& result) { mResult = &result; }

  bool isValid() const;
  int getRowCount() const;
  /// The rows there are to read: over HTTP a reply may announce more rows
  /// than its body holds, whose cells would all read as zeros; readers that
  /// walk every row stop at the held ones.
  int getHeldRowCount() const;
  int getColumnCount() const;
  qz::pg::PgType getColumnType(int column) const;
  bool isValueNull(int row, int column) const;
  bool getValueAsBool(int row, int column) const;
  std::int16_t getValueAsInt16(int row, int column) const;
  std::int32_t getValueAsInt32(int row, int column) const;
  std::int64_t getValueAsInt64(int row, int column) const;
  float getValueAsFloat(int row, int column) const;
  double getValueAsDouble(int row, int column) const;
  std::uint32_t getValueAsOid(int row, int column) const;
  std::string getValueAsText(int row, int column) const;
  std::string getValueAsJson(int row, int column) const;
  bool getValueAsJson(int row, int column, qz::qzVariant::qzVariantMapImpl& map) const;
  bool getValueAsJson(int row, int column, qz::qzVariant::qzVariantListImpl& list) const;
  bool getValueAsBytea(int row, int column, std::vector<char>& bytes) const;
  const char* getValueAsByteaConstRef(int row, int column, int& length) const;
  bool getValueAsBoolArray(int row, int column, std::vector<std::uint8_t>& values) const;
  bool getValueAsInt16Array(int row, int column, std::vector<std::int16_t>& values) const;
  bool getValueAsInt32Array(int row, int column, std::vector<std::int32_t>& values) const;
  bool getValueAsInt64Array(int row, int column, std::vector<std::int64_t>& values) const;
  bool getValueAsFloatArray(int row, int column, std::vector<float>& values) const;
  bool getValueAsDoubleArray(int row, int column, std::vector<double>& values) const;
  bool getValueAsTextArray(int row, int column, std::vector<std::string>& values) const;
  bool getValueAsByteaArray(int row, int column, std::vector<std::vector<char>>& values) const;

private:
  template <class Read> decltype(auto) forward(Read&& read) const {
    return std::visit([&](const auto* result) -> decltype(auto) { return read(*result); }, mResult);
  }

  std::variant<const qz::pg::qzPostgreResult*, const kvHttpResult*> mResult;
};

} // namespace kv::kvimpl
