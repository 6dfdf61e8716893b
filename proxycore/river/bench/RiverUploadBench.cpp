// The river's per-document work before a `_bulk` request goes out: the
// stored contents inflated in place by processDocument and the NDJSON bodies
// built as uploadDocuments builds them, for 100,000 documents of 2 KiB,
// beside zlib's own uncompress of the same contents into buffers allocated
// beforehand (the floor: inflation without any of the river's work). Both
// report the uncompressed bytes per second; the outputs are checked once.

#include <DaemonRelayCore/DocStoreRiverEsAdapter.h>

#include "DocStoreContentCodec.h"
#include "EsBulkBody.h"

#include <HttpKit/HttpConnectionPool.h>
#include <JsonKit/JsonStreamer.h>

#include <qzPgDatabase/qzPostgreConnectionPool.h>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <list>
#include <random>
#include <string>
#include <vector>

namespace {

using kv::proxy::DocStoreRiver;

// Builds one corpus of encoded documents and shares it, unchanged, between two benchmarks. The
// river benchmark copies the corpus with the timer paused, cuts the copy into batches, has the
// adapter inflate each batch in place, then fills NDJSON bodies from the result. The floor
// benchmark hands the same stored contents straight to zlib. Both count the same uncompressed
// bytes per iteration, so their rates compare directly.
constexpr std::size_t kDocuments = 100000;
// One iteration of the river benchmark therefore handles 100000 / 1000 = 100 batches.
constexpr std::size_t kBatch = 1000;

struct Corpus {
  std::list<DocStoreRiver::DocStoreEntry> entries;
  // Sum of the JSON sizes before encoding, not of the stored bytes.
  std::uint64_t textBytes = 0;
};

/// Metadata-like documents of about 2 KiB: keys repeat, values vary.
const Corpus& Documents() {
  // Built on the first call, whichever benchmark makes it; both call before their timed loop, so
  // encoding is not measured.
  static const Corpus corpus = [] {
    Corpus c;
    // A fixed seed keeps the values, and so the compression ratio, the same from run to run of one
    // build.
    std::mt19937 random(7);
    const char* words[] = {"steel", "bracket", "M8", "assembly", "left", "right", "rev", "painted", "zinc", "bolt"};
    for (std::size_t i = 0; i < kDocuments; ++i) {
      std::string text = "{\"id\":\"part" + std::to_string(i) + "\",\"type\":\"partmetadata\",\"ts\":" +
                         std::to_string(1000 + i) + ",\"metadata\":{";
      // The size is tested before a field is added, so a text ends a little above 2000 bytes.
      for (int field = 0; text.size() < 2000; ++field) {
        text += (field ? ",\"" : "\"") + std::string("attr") + std::to_string(field) + "\":\"" +
                words[random() % 10] + " " + std::to_string(random() % 100000) + "\"";
      }
      text += "}}";
      DocStoreRiver::DocStoreEntry entry;
      entry.docname = "part" + std::to_string(i);
      entry.type = 3;
      entry.seq = static_cast<std::int64_t>(i + 1);
      if (!kv::proxy::impl::EncodeDocStoreContent(text.data(), text.size(), entry.doccontent)) std::abort();
      c.textBytes += text.size();
      c.entries.push_back(std::move(entry));
    }
    return c;
  }();
  return corpus;
}

void BM_RiverProcessAndBulkBodies(benchmark::State& state) {
  const Corpus& corpus = Documents();
  qz::http::HttpConnectionPool httpPool;
  qz::pg::qzPostgreConnectionPool pgPool("RiverUploadBench");
  kv::proxy::DocStoreRiverEsAdapter adapter(qz::elasticsearch::ESConnectionParameters(), "bench", httpPool, pgPool,
                                            qz::pg::qzPostgreConnectionParameters(), nullptr, nullptr, false);
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  const bool stop = false;
  std::vector<char> body;
  std::uint64_t bodyBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Processing inflates contents in place and the loop below empties the list, so each iteration
    // needs a fresh copy.
    std::list<DocStoreRiver::DocStoreEntry> all = corpus.entries;
    state.ResumeTiming();
    bodyBytes = 0;
    while (!all.empty()) {
      std::list<DocStoreRiver::DocStoreEntry> batch;
      auto end = all.begin();
      std::advance(end, std::min(kBatch, all.size()));
      // Splicing moves list nodes without copying contents; the min above keeps `end` inside the
      // list when fewer than kBatch entries remain.
      batch.splice(batch.end(), all, all.begin(), end);
      if (!adapter.processDocument(batch, stop, data)) std::abort();
      std::vector<std::string> names;
      names.reserve(batch.size());
      std::uint64_t total = 1;
      for (const auto& entry : batch) {
        names.push_back(qz::json::JsonStreamer::ConvertToJsonString(entry.docname));
        // Must follow processDocument: the size counts the inflated content, and the name as
        // escaped for JSON.
        total += kv::proxy::impl::BulkEntrySize(names.back().size(), entry.doccontent.size());
      }
      // The buffer outlives the batches, so it is enlarged only when a batch needs more than any
      // before it.
      if (body.capacity() < total) body.reserve(total);
      std::size_t next = 0;
      // Ends once FillBulkBody has taken the last entry, however many bodies that takes.
      while (!batch.empty()) {
        kv::proxy::impl::FillBulkBody(batch, names, next, total, body);
        bodyBytes += body.size();
      }
      benchmark::DoNotOptimize(body.data());
    }
  }
  // Every document's text and its action line, once.
  if (bodyBytes <= corpus.textBytes) state.SkipWithError("bodies lost documents");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.textBytes));
  state.counters["bodyBytes"] = static_cast<double>(bodyBytes);
}
BENCHMARK(BM_RiverProcessAndBulkBodies)->Unit(benchmark::kMillisecond);

void BM_ZlibUncompressFloor(benchmark::State& state) {
  const Corpus& corpus = Documents();
  std::vector<std::vector<char>> outputs;
  outputs.reserve(corpus.entries.size());
  for (const auto& entry : corpus.entries) {
    const auto* p = reinterpret_cast<const unsigned char*>(entry.doccontent.data());
    // The first four stored bytes are the uncompressed length, lowest byte first: 0x10 0x08 0x00
    // 0x00 gives 16 + 2048 = 2064.
    outputs.emplace_back(std::size_t(p[0]) | std::size_t(p[1]) << 8 | std::size_t(p[2]) << 16 |
                         std::size_t(p[3]) << 24);
  }
  for (auto _ : state) {
    std::size_t i = 0;
    for (const auto& entry : corpus.entries) {
      uLongf size = static_cast<uLongf>(outputs[i].size());
      // zlib reads `size` as the room available and overwrites it with the bytes written, hence
      // its reset for each entry; the offset 4 skips the length prefix.
      if (uncompress(reinterpret_cast<Bytef*>(outputs[i].data()), &size,
                     reinterpret_cast<const Bytef*>(entry.doccontent.data() + 4),
                     static_cast<uLong>(entry.doccontent.size() - 4)) != Z_OK ||
          size != outputs[i].size())
        std::abort();
      ++i;
    }
    benchmark::DoNotOptimize(outputs.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus.textBytes));
}
BENCHMARK(BM_ZlibUncompressFloor)->Unit(benchmark::kMillisecond);

} // namespace
