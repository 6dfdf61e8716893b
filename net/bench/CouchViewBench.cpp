// The view row splitter over a 500 MB canned "_all_docs" reply fed in 16 KiB
// blocks, without a row callback (splitting only) and with one (every row
// parsed into variants), beside RapidJSON's SAX reader on the same bytes.

#include "CouchViewRowSplitter.h"
#include "RapidJsonSax.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

namespace {

// Builds one large reply at first use and keeps it for all three benchmarks, so they read
// identical bytes. Two of them feed it block by block to a fresh row splitter and differ only in
// the callback they pass; the third hands the whole text to RapidJSON. The rows carry brackets and
// escaped quotes inside strings, so finding the end of a row takes real string tracking.
const std::string& Reply() {
  static const std::string reply = [] {
    std::string text = R"({"total_rows":0,"offset":0,"rows":[)";
    text.reserve(500u << 20);
    // The size is tested before each row, so the text ends up to one row, plus the closing
    // brackets, above 500 MiB.
    for (std::uint64_t i = 0; text.size() < (500u << 20); ++i) {
      if (i != 0) text += ",\n";
      const std::string id = "document-" + std::to_string(1000000 + i);
      text += R"({"id":")" + id + R"(","key":")" + id +
              R"(","value":{"rev":"3-8d1e8f0c2b4a6e9d7c5b3a1f0e2d4c6b","tags":["a{","}b"],)"
              R"("note":"text with \"quotes\" and [brackets]"}})";
    }
    return text + "]}";
  }();
  return reply;
}

bool Count(const std::string&, qz::qzVariant&, qz::qzVariant&, void* user) {
  ++*static_cast<std::uint64_t*>(user);
  return true;
}

void Split(benchmark::State& state, qz::couch::tViewRowCallback callback) {
  const std::string& reply = Reply();
  constexpr std::size_t kBlock = 16 << 10;
  for (auto _ : state) {
    std::uint64_t rows = 0;
    // The splitter carries a partly read row from one block to the next, so each pass needs its
    // own.
    qz::couch::impl::ViewRowSplitter splitter(callback, &rows, nullptr);
    for (std::size_t at = 0; at < reply.size(); at += kBlock)
      splitter.feed(reply.data() + at, std::min(kBlock, reply.size() - at));
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

// Without a callback nothing counts the rows, and the counter stays 0.
void BM_ViewSplitOnly(benchmark::State& state) { Split(state, nullptr); }
void BM_ViewSplitAndParseRows(benchmark::State& state) { Split(state, &Count); }

void BM_RapidJsonSax(benchmark::State& state) { qzbench::RapidJsonSax(state, Reply()); }

} // namespace

BENCHMARK(BM_ViewSplitOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ViewSplitAndParseRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonSax)->Unit(benchmark::kMillisecond);
