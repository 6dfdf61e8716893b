// The search-reply scanner over a 500 MB canned "_search" reply fed in 16 KiB
// blocks, beside RapidJSON's SAX reader on the same bytes.

#include "RapidJsonSax.h"

#include <HttpKit/EsSearchResultParser.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace {

// Builds one large search reply at first use and shares it between the two benchmarks, so both
// read identical bytes. The first feeds it in blocks to a parser subclass that counts hits, then
// finishes the parser; the second gives the whole text to RapidJSON. Building happens before the
// timed loop of whichever benchmark runs first.
const std::string& Reply() {
  static const std::string reply = [] {
    std::string text = R"({"took":12,"timed_out":false,"_shards":{"total":5,"successful":5,)"
                       R"("skipped":0,"failed":0},"hits":{"total":0,"max_score":1.0,"hits":[)";
    text.reserve(500u << 20);
    for (std::uint64_t i = 0; text.size() < (500u << 20); ++i) {
      if (i != 0) text += ",\n";
      const std::string id = "document-" + std::to_string(1000000 + i);
      // Braces and escaped quotes inside the strings, and an object nested in the source, keep a
      // scanner from getting by with plain bracket counting.
      text += R"({"_index":"project","_type":"_doc","_id":")" + id +
              R"(","_score":1.0,"_source":{"id":")" + id +
              R"(","type":"part","name":"Part \"A\" {rev 3}","tags":["a{","}b"],)"
              R"("attrs":{"mass":12.5,"material":"steel","path":"/root/asm/sub"}},)"
              R"("highlight":{"name":["<em>Part</em>"]}})";
    }
    return text + "]}}";
  }();
  return reply;
}

// Counts hits whose source text is not empty, which makes the parser hand over the source without
// any further work on it.
class Count : public qz::elasticsearch::SearchResultParserInterface {
public:
  std::uint64_t hits = 0;

protected:
  void onHit(const std::string&, const std::string& source, const std::string&,
             const std::string&, const std::string&) override {
    hits += source.size() != 0;
  }
};

void BM_EsSearchScan(benchmark::State& state) {
  const std::string& reply = Reply();
  constexpr std::size_t kBlock = 16 << 10;
  for (auto _ : state) {
    // The parser holds state between blocks, so each pass starts with a new one and its count
    // begins at 0.
    Count parser;
    for (std::size_t at = 0; at < reply.size(); at += kBlock)
      parser.addData(reply.data() + at, std::min(kBlock, reply.size() - at));
    // Called once after the last block; its cost belongs to the timed pass.
    benchmark::DoNotOptimize(parser.finish(nullptr));
    benchmark::DoNotOptimize(parser.hits);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
}

void BM_EsRapidJsonSax(benchmark::State& state) { qzbench::RapidJsonSax(state, Reply()); }

} // namespace

BENCHMARK(BM_EsSearchScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EsRapidJsonSax)->Unit(benchmark::kMillisecond);
