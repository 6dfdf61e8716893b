/*
 * Gives callers one set of typed getters over results that come from different transports. mResult
 * is a variant, and forward hands the result it holds to a generic lambda, so one body serves each
 * result type and a new type has to offer the same method names. The HTTP result is held as a
 * plain pointer and must stay alive while it is read through this object. Rows and columns count
 * from zero, and range checks are left to the result behind.
 */
#include <KevraneDBAdapter/kvGenericResult.h>

#include <KevraneDBAdapter/kvHttpResult.h>

#include <qzPgDatabase/qzPostgreResult.h>

namespace kv::kvimpl {

bool kvGenericResult::isValid() const {
  return forward([&](const auto& result) { return result.isValid(); });
}
int kvGenericResult::getRowCount() const {
  return forward([&](const auto& result) { return result.getRowCount(); });
}
// An HTTP reply can announce more rows than its body carries: with 5 announced and 3 present this
// gives 3. Bounding a loop with it keeps the reader on rows that are there. Other results have no
// such gap, so their row count serves.
int kvGenericResult::getHeldRowCount() const {
  // get_if yields a pointer to the stored pointer, hence the double dereference, and null when
  // another result type is held.
  if (const auto* const* http = std::get_if<const kvHttpResult*>(&mResult)) return (*http)->getHeldRowCount();
  return getRowCount();
}
int kvGenericResult::getColumnCount() const {
  return forward([&](const auto& result) { return result.getColumnCount(); });
}
// An HTTP result answers PG_UNKNOWN for a column out of range.
qz::pg::PgType kvGenericResult::getColumnType(int column) const {
  return forward([&](const auto& result) { return result.getColumnType(column); });
}
// An HTTP result says true for a cell its bitmap marks as null. A cell that is out of range or cut
// off says false.
bool kvGenericResult::isValueNull(int row, int column) const {
  return forward([&](const auto& result) { return result.isValueNull(row, column); });
}
bool kvGenericResult::getValueAsBool(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsBool(row, column); });
}
std::int16_t kvGenericResult::getValueAsInt16(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsInt16(row, column); });
}
// From an HTTP result, a null or missing cell reads as 0 just like a stored 0, and the other
// numeric getters behave alike. Ask isValueNull first where the difference matters.
std::int32_t kvGenericResult::getValueAsInt32(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsInt32(row, column); });
}
std::int64_t kvGenericResult::getValueAsInt64(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsInt64(row, column); });
}
float kvGenericResult::getValueAsFloat(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsFloat(row, column); });
}
double kvGenericResult::getValueAsDouble(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsDouble(row, column); });
}
// An HTTP result reads the same four bytes as getValueAsInt32 and turns them unsigned, so a stored
// -1 comes out as 4294967295.
std::uint32_t kvGenericResult::getValueAsOid(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsOid(row, column); });
}
std::string kvGenericResult::getValueAsText(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsText(row, column); });
}
// An HTTP result returns an empty string here whatever the cell holds. Its JSON is read through
// the map and list overloads.
std::string kvGenericResult::getValueAsJson(int row, int column) const {
  return forward([&](const auto& result) { return result.getValueAsJson(row, column); });
}
bool kvGenericResult::getValueAsJson(int row, int column,
                                     qz::qzVariant::qzVariantMapImpl& map) const {
  return forward([&](const auto& result) { return result.getValueAsJson(row, column, map); });
}
bool kvGenericResult::getValueAsJson(int row, int column,
                                     qz::qzVariant::qzVariantListImpl& list) const {
  return forward([&](const auto& result) { return result.getValueAsJson(row, column, list); });
}
// Returns false for a null cell of an HTTP result and leaves the vector as it was.
bool kvGenericResult::getValueAsBytea(int row, int column, std::vector<char>& bytes) const {
  return forward([&](const auto& result) { return result.getValueAsBytea(row, column, bytes); });
}
// For an HTTP result the pointer leads into the reply body, so it is good only until that body is
// cleared or replaced. Check length rather than the pointer: without a value length is -1 and the
// pointer is still not null.
const char* kvGenericResult::getValueAsByteaConstRef(int row, int column, int& length) const {
  return forward(
      [&](const auto& result) { return result.getValueAsByteaConstRef(row, column, length); });
}
// The array getters treat null differently from the bytea and JSON ones: an HTTP result returns
// true with an empty vector for a null array, and false for a cell that is missing or cut off. Use
// isValueNull to tell a null array from an empty one.
bool kvGenericResult::getValueAsBoolArray(int row, int column,
                                          std::vector<std::uint8_t>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsBoolArray(row, column, values); });
}
bool kvGenericResult::getValueAsInt16Array(int row, int column,
                                           std::vector<std::int16_t>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsInt16Array(row, column, values); });
}
bool kvGenericResult::getValueAsInt32Array(int row, int column,
                                           std::vector<std::int32_t>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsInt32Array(row, column, values); });
}
bool kvGenericResult::getValueAsInt64Array(int row, int column,
                                           std::vector<std::int64_t>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsInt64Array(row, column, values); });
}
bool kvGenericResult::getValueAsFloatArray(int row, int column, std::vector<float>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsFloatArray(row, column, values); });
}
bool kvGenericResult::getValueAsDoubleArray(int row, int column,
                                            std::vector<double>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsDoubleArray(row, column, values); });
}
bool kvGenericResult::getValueAsTextArray(int row, int column,
                                          std::vector<std::string>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsTextArray(row, column, values); });
}
bool kvGenericResult::getValueAsByteaArray(int row, int column,
                                           std::vector<std::vector<char>>& values) const {
  return forward(
      [&](const auto& result) { return result.getValueAsByteaArray(row, column, values); });
}

} // namespace kv::kvimpl
