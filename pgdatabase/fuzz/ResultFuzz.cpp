// libFuzzer harness of the result reads: the first input byte picks the
// column type (and binary or text form), the rest is the cell's bytes, as a
// server could send them. Every read must answer without reading outside the
// cell or allocating what it does not hold.
//   build/fuzz/bin/qzPgDatabaseFuzzResult -max_total_time=60

#include <qzPgDatabase/qzPostgreResult.h>

#include <libpq-fe.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::uint32_t kOids[] = {16,  17,   19,   20,   21,   23,   25,   26,   114,  700,  701,
                                   1000, 1001, 1005, 1007, 1009, 1016, 1021, 1022, 1028, 1043, 3802};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint32_t oid = kOids[(data[0] >> 1) % std::size(kOids)];
  const bool binary = (data[0] & 1) != 0;
  PGresult* made = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  PGresAttDesc column{};
  column.name = const_cast<char*>("value");
  column.typid = oid;
  column.format = binary ? 1 : 0;
  column.typlen = -1;
  column.atttypmod = -1;
  PQsetResultAttrs(made, 1, &column);
  std::string cell(reinterpret_cast<const char*>(data + 1), size - 1);
  PQsetvalue(made, 0, 0, cell.data(), static_cast<int>(cell.size()));
  qz::pg::qzPostgreResult result;
  result.setResult(made);

  std::uint64_t sink = 0; // wraps freely
  sink += result.getValueAsBool(0, 0);
  sink += result.getValueAsInt16(0, 0);
  sink += result.getValueAsInt32(0, 0);
  sink += result.getValueAsInt64(0, 0);
  sink += static_cast<std::uint64_t>(result.getValueAsFloat(0, 0) == 0);
  sink += static_cast<std::uint64_t>(result.getValueAsDouble(0, 0) == 0);
  sink += result.getValueAsOid(0, 0);
  sink += static_cast<std::uint64_t>(result.getValueAsText(0, 0).size());
  sink += static_cast<std::uint64_t>(result.getValueAsJson(0, 0).size());
  qz::qzVariant::qzVariantMapImpl map;
  sink += result.getValueAsJson(0, 0, map);
  qz::qzVariant::qzVariantListImpl list;
  sink += result.getValueAsJson(0, 0, list);
  std::vector<char> bytes;
  sink += result.getValueAsBytea(0, 0, bytes);
  int length = 0;
  sink += result.getValueAsByteaConstRef(0, 0, length)[0];
  std::vector<std::uint8_t> bools;
  sink += result.getValueAsBoolArray(0, 0, bools);
  std::vector<std::int16_t> i16;
  sink += result.getValueAsInt16Array(0, 0, i16);
  std::vector<std::int32_t> i32;
  sink += result.getValueAsInt32Array(0, 0, i32);
  std::vector<std::int64_t> i64;
  sink += result.getValueAsInt64Array(0, 0, i64);
  std::vector<float> f32;
  sink += result.getValueAsFloatArray(0, 0, f32);
  std::vector<double> f64;
  sink += result.getValueAsDoubleArray(0, 0, f64);
  std::vector<std::string> texts;
  sink += result.getValueAsTextArray(0, 0, texts);
  std::vector<std::vector<char>> blobs;
  sink += result.getValueAsByteaArray(0, 0, blobs);
  asm volatile("" : : "r"(sink)); // keep the reads
  return 0;
}
