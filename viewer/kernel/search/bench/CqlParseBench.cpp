// Parsing a search as the document layer does for every user query: a 1 KB
// query of every construct, and the deepest nesting the parser accepts.

#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzCQLParser.h>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

std::string kilobyteQuery() {
  // The opening group is 42 bytes and each pass adds 53, so the loop stops after 19 passes at 1049
  // bytes, slightly over the limit and never cut mid-clause.
  std::string query = "(\"my field\" = \"x\\\"y (z)\" or :length >= 12)";
  while (query.size() < 1024) query += " and not_a_keyword any b or (a <> b not :mass <= 3.5)";
  return query;
}

void BM_ParseKilobyteQuery(benchmark::State& state) {
  const std::string query = kilobyteQuery();
  qz::qzCQLParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parseString(query));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * query.size()));
}
BENCHMARK(BM_ParseKilobyteQuery);

void BM_ParseDeepNesting(benchmark::State& state) {
  // 4990 parentheses on each side of a five-byte clause give 9985 bytes.
  const std::string query = std::string(4990, '(') + "a = b" + std::string(4990, ')');
  qz::qzCQLParser parser;
  for (auto _ : state) benchmark::DoNotOptimize(parser.parseString(query));
}
BENCHMARK(BM_ParseDeepNesting);

void BM_ConvertAndValidate(benchmark::State& state) {
  const std::string query = kilobyteQuery();
  qz::qzCQLParser parser;
  // Parsed once outside the loop, so the timing covers conversion, validation and freeing the
  // converted tree.
  parser.parseString(query);
  const std::map<QString, kal::kalDMTypes> fields;
  for (auto _ : state) {
    // isValid rewrites the result in place, so each iteration needs a fresh conversion.
    std::unique_ptr<qz::qzCQLParseResult> converted(parser.getCQLResult().toQString());
    benchmark::DoNotOptimize(converted->isValid(fields));
  }
}
BENCHMARK(BM_ConvertAndValidate);

} // namespace
