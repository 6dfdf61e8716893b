// Reading replies of SQL over HTTP. A search answer of 40,000 range rows
// (ranges of 1 to 50 part instances over the 4 M build) read into its
// geometry instances, beside CRoaring doing the same union from the same
// ranges (table look-up, roaring_bitmap_add_many, the sorted array out).
// Then the offset table of a 1 MB reply of all-NULL rows of 31 columns,
// against the body's size.

#include <KevraneDBAdapter/InstanceIdToGeomIdConverter.h>
#include <KevraneDBAdapter/UseCaseSearchPartsImpl.h>
#include <KevraneDBAdapter/kvGenericResult.h>
#include <KevraneDBAdapter/kvHttpResult.h>

#include <TaskCore/UseCaseSearchParts.h>

#include "BenchTables.h"
#include "HttpReply.h"
#include "kvHttpResultAccess.h"

#include <LiveGenCore/ofGeometricDbCache.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace {

using namespace qz::pg;

constexpr int kRangeRows = 40'000;

// One (first, last) pair per row, at random over the build.
const std::vector<std::int32_t>& RowRanges() {
  // The largest first is kBenchInstances - 50 and the largest last is 49 more, so a range ends at
  // kBenchInstances - 1 at the latest. Ranges may overlap or repeat, so the union can be smaller
  // than their summed lengths.
  static const std::vector<std::int32_t> ranges = [] {
    std::mt19937 random(13);
    std::vector<std::int32_t> out;
    for (int row = 0; row < kRangeRows; ++row) {
      const std::int32_t first = std::int32_t(random() % (adaptertest::kBenchInstances - 50) + 1);
      out.push_back(first);
      out.push_back(first + std::int32_t(random() % 50));
    }
    return out;
  }();
  return ranges;
}

const std::vector<char>& SearchReply() {
  static const std::vector<char> body = [] {
    adaptertest::Reply reply;
    // A row is one 32-bit word of NULL bits followed by its non-NULL values. The mask 0b01111111
    // marks the first seven columns NULL, which leaves only the int4 array in the eighth, holding
    // first and last.
    reply.header(kRangeRows, {PG_INT4, PG_TEXT, PG_TEXT, PG_TEXT, PG_BYTEA, PG_BYTEA, PG_BOOL, PG_INT4_ARRAY});
    const std::vector<std::int32_t>& ranges = RowRanges();
    for (int row = 0; row < kRangeRows; ++row)
      reply.i32(0b01111111).array(std::vector<std::int32_t>{ranges[2 * row], ranges[2 * row + 1]});
    return reply.bytes;
  }();
  return body;
}

void BM_SearchRangeRows(benchmark::State& state) {
  auto http = kv::kvimpl::kvHttpResultAccess::Make();
  http->editRawResult() = SearchReply();
  // The reply is parsed once, ahead of the loop, so the timing covers reading the rows and not
  // building the offset table.
  if (!http->processResult()) state.SkipWithError("reply refused");
  const kv::kvimpl::kvGenericResult result(*http);
  kv::client::InstanceIdToGeomIdConverter converter(&adaptertest::BuildTable());
  const of::ofGeometricDbCache geometric;
  const std::atomic<bool> canceled(false);
  std::size_t found = 0;
  for (auto _ : state) {
    kv::kvimpl::UseCaseSearchPartsImpl impl;
    std::string error;
    impl.readResult(result, converter, geometric, canceled, error);
    // takeResult hands over ownership, so the answer is freed at the end of each iteration, within
    // the measured time.
    std::unique_ptr<kv::client::UseCaseSearchParts> answer(
        static_cast<kv::client::UseCaseSearchParts*>(impl.takeResult()));
    if (!error.empty()) state.SkipWithError(error.c_str());
    found = answer->getGiidResult().getList(kv::BuildSource).size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["geometry_ids"] = double(found);
}
BENCHMARK(BM_SearchRangeRows)->Unit(benchmark::kMillisecond);

void BM_RoaringSearchRanges(benchmark::State& state) {
  // The same table and ranges as BM_SearchRangeRows, so the geometry_ids counters of the two can
  // be compared.
  const std::vector<std::uint32_t>& table = adaptertest::BuildTable().getGeometryIdByInstanceId();
  const std::vector<std::int32_t>& ranges = RowRanges();
  std::vector<std::uint32_t> looked;
  std::vector<std::uint32_t> out;
  for (auto _ : state) {
    adaptertest::RoaringRangeUnion(table, ranges, looked, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["geometry_ids"] = double(out.size());
}
BENCHMARK(BM_RoaringSearchRanges)->Unit(benchmark::kMillisecond);

void BM_NullRowsTable(benchmark::State& state) {
  const std::vector<PgType> types(31, PG_INT4);
  adaptertest::Reply reply;
  // Each row is just its 4-byte NULL word, so 262,144 rows make 1 MiB plus the header. 0x7fffffff
  // has the low 31 bits set, one for each column, so a body byte stands for 7.75 cells: the table
  // is large compared with the body.
  const int rows = (1 << 20) / 4;
  reply.header(rows, types);
  for (int row = 0; row < rows; ++row) reply.i32(0x7fffffff);
  auto http = kv::kvimpl::kvHttpResultAccess::Make();
  for (auto _ : state) {
    // processResult works on the raw body held by http, so each iteration clears the old result
    // and copies the body in again; that copy is timed too.
    http->clearResult();
    http->editRawResult() = reply.bytes;
    if (!http->processResult()) state.SkipWithError("reply refused");
    benchmark::DoNotOptimize(http->getHeldRowCount());
  }
  state.counters["body_bytes"] = double(reply.bytes.size());
  // Read after the loop, so it describes the table left by the last iteration's parse.
  state.counters["table_bytes"] = double(kv::kvimpl::kvHttpResultAccess::OffsetTableBytes(*http));
  state.counters["table_per_body"] =
      double(kv::kvimpl::kvHttpResultAccess::OffsetTableBytes(*http)) / double(reply.bytes.size());
}
BENCHMARK(BM_NullRowsTable)->Unit(benchmark::kMillisecond);

} // namespace
