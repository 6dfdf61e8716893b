// Feeds arbitrary reply bodies, as a proxy could send them, to the result
// table of SQL over HTTP and reads every cell (up to a cap) with every
// getter. Nothing may read past the body, and whatever a getter hands out
// must come from inside it.

#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include "../src/kvHttpResultAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#ifndef QZ_HTTP_RESULT_FUZZ_ENTRY
#define QZ_HTTP_RESULT_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

namespace {

constexpr int kMaxCells = 64;

void Check(bool condition) {
  if (!condition) std::abort();
}

void ReadCell(const kv::kvimpl::kvGenericResult& r, int row, int column, std::size_t bodySize) {
  (void)r.isValueNull(row, column);
  (void)r.getValueAsBool(row, column);
  (void)r.getValueAsInt16(row, column);
  (void)r.getValueAsInt32(row, column);
  (void)r.getValueAsInt64(row, column);
  (void)r.getValueAsFloat(row, column);
  (void)r.getValueAsDouble(row, column);
  (void)r.getValueAsOid(row, column);
  Check(r.getValueAsText(row, column).size() <= bodySize);
  Check(r.getValueAsJson(row, column).empty());
  qz::qzVariant::qzVariantMapImpl map;
  (void)r.getValueAsJson(row, column, map);
  qz::qzVariant::qzVariantListImpl list;
  (void)r.getValueAsJson(row, column, list);
  std::vector<char> bytes;
  if (r.getValueAsBytea(row, column, bytes)) Check(bytes.size() <= bodySize);
  int length = 0;
  (void)r.getValueAsByteaConstRef(row, column, length);
  Check(length >= -1 && std::size_t(length + 1) <= bodySize + 1);
  std::vector<std::uint8_t> bools;
  if (r.getValueAsBoolArray(row, column, bools)) Check(bools.size() <= bodySize);
  std::vector<std::int16_t> shorts;
  if (r.getValueAsInt16Array(row, column, shorts)) Check(2 * shorts.size() <= bodySize);
  std::vector<std::int32_t> ints;
  if (r.getValueAsInt32Array(row, column, ints)) Check(4 * ints.size() <= bodySize);
  std::vector<std::int64_t> longs;
  if (r.getValueAsInt64Array(row, column, longs)) Check(8 * longs.size() <= bodySize);
  std::vector<float> floats;
  (void)r.getValueAsFloatArray(row, column, floats);
  std::vector<double> doubles;
  (void)r.getValueAsDoubleArray(row, column, doubles);
  std::vector<std::string> texts;
  if (r.getValueAsTextArray(row, column, texts)) Check(4 * texts.size() <= bodySize);
  std::vector<std::vector<char>> blobs;
  if (r.getValueAsByteaArray(row, column, blobs)) Check(4 * blobs.size() <= bodySize);
}

} // namespace

extern "C" int QZ_HTTP_RESULT_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
  auto http = kv::kvimpl::kvHttpResultAccess::Make();
  http->editRawResult().assign(reinterpret_cast<const char*>(data),
                               reinterpret_cast<const char*>(data) + size);
  const bool parsed = http->processResult();
  Check(parsed == http->isValid());
  const kv::kvimpl::kvGenericResult result(*http);
  const int rows = std::min(result.getRowCount(), kMaxCells);
  const int columns = std::min(result.getColumnCount(), kMaxCells);
  // One cell past each end as well: out of range must answer, not read.
  for (int row = -1; row <= rows; ++row)
    for (int column = -1; column <= columns; ++column) ReadCell(result, row, column, size);
  Check(result.getColumnType(columns) >= qz::pg::PG_INT2 &&
        result.getColumnType(columns) <= qz::pg::PG_UNKNOWN);
  return 0;
}
