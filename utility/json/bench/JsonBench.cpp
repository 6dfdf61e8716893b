// The JSON libraries beside RapidJSON and nlohmann on the same input: parsing
// a 50 MB document-like text to the value tree, to a variant map and to a
// QVariantMap, and writing a variant map to memory. The ratio is the figure
// that counts. Writing reals costs more by design: they are written exactly.
//
// Run: build/release/bin/JsonKitBench --benchmark_min_time=1

#include "JsonParsedText.h"

#include <JsonKit/Json2Variant.h>
#include <JsonQtKit/Json2Qt.h>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <random>
#include <string>

namespace {

using Map = qz::qzVariant::qzVariantMapImpl;

// The shift gives 52,428,800 bytes, a lower bound for the parse text; the maps for the write
// benchmarks are built from a fifth of it, 10,485,760.
constexpr std::size_t kDocumentBytes = 50u << 20;

/// A document store's export: records of ids, names, flags, tags, nested
/// attributes and (optionally) real-valued boxes and transforms.
nlohmann::json makeDocument(std::size_t bytes, bool reals) {
  // The fixed seed repeats the same sequence on each run, so results stay comparable. Ids and
  // reals draw from this one generator, so from the second record on the uuids differ between a
  // document with reals and one without.
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> coordinate(-1000.0, 1000.0);
  nlohmann::json records = nlohmann::json::array();
  std::size_t estimate = 0;
  // The size is tested before a record is built, so the last record may carry the text past the
  // target, and zero bytes gives an empty record list.
  for (std::int64_t id = 1; estimate < bytes; ++id) {
    nlohmann::json record;
    record["id"] = id * 7919;
    record["uuid"] = std::to_string(random()) + "-" + std::to_string(random() % 100000);
    // The accented letter is two UTF-8 bytes and the quotes are escaped when dumped, so each name
    // takes a reader off its plain-run path.
    record["name"] = "Bracket assembly " + std::to_string(id % 977) + " r\xC3\xA9vision \"" +
                     std::to_string(id % 13) + "\"";
    record["visible"] = (id % 3) != 0;
    // Ids divisible by 5 get null; the others halve with truncation, so 7 gives 3 and 1 gives 0.
    record["parent"] = id % 5 == 0 ? nlohmann::json() : nlohmann::json(id / 2);
    record["tags"] = {"steel", "machined", id % 2 ? "painted" : "raw"};
    // A braced list whose elements are all pairs starting with a string becomes an object; the
    // tags above hold plain strings and so become an array.
    record["attributes"] = {{"material", "S235"},
                            {"supplier", "unit " + std::to_string(id % 31)},
                            {"layer", id % 64},
                            {"checked", id % 7 == 0}};
    nlohmann::json children = nlohmann::json::array();
    for (int c = 0; c < 6; ++c) children.push_back(id * 10 + c);
    record["children"] = children;
    if (reals) {
      nlohmann::json box = nlohmann::json::array(), transform = nlohmann::json::array();
      for (int k = 0; k < 6; ++k) box.push_back(coordinate(random));
      for (int k = 0; k < 12; ++k) transform.push_back(coordinate(random) / 1000.0);
      record["bbox"] = box;
      record["transform"] = transform;
      record["mass"] = coordinate(random) + 1000.0;
    }
    // The record is dumped only to measure it; the extra byte stands for the comma between
    // records.
    estimate += record.dump().size() + 1;
    records.push_back(std::move(record));
  }
  return nlohmann::json{{"records", std::move(records)}, {"format", "export"}, {"version", 3}};
}

// Built on the first call and then shared by the parse benchmarks. They call it ahead of their
// timing loops, so generating the text is not measured.
const std::string& documentText() {
  static const std::string text = makeDocument(kDocumentBytes, true).dump();
  return text;
}

// The first call builds both maps, whichever one is asked for, because both statics are
// initialised before the return.
const Map& documentMap(bool reals) {
  static const Map withReals = [] {
    Map map;
    const std::string text = makeDocument(kDocumentBytes / 5, true).dump();
    qz::json::Json2Variant::Convert(text.data(), text.size(), map);
    return map;
  }();
  static const Map withoutReals = [] {
    Map map;
    const std::string text = makeDocument(kDocumentBytes / 5, false).dump();
    qz::json::Json2Variant::Convert(text.data(), text.size(), map);
    return map;
  }();
  return reals ? withReals : withoutReals;
}

// The other two writers parse this text for their input, so all three start from the same content.
std::string writtenText(bool reals) {
  std::string text;
  qz::json::Json2Variant::Convert(documentMap(reals), text, false);
  return text;
}

// --- Parsing -------------------------------------------------------------

void ParseTreeOurs(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    // A fresh object per iteration also frees the tree's blocks: parsing again into the same one
    // would replace the buffer but keep adding to the allocator's chain.
    qz::json::JsonParsedText parsed; // copies the text, as the converters do
    if (parsed.parse(text.data(), text.size()) != qz::json::PARSE_OK)
      state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(parsed.getRoot());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseTreeRapidJson(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    rapidjson::Document document;
    // This form leaves the source untouched and copies strings into the document, so the shared
    // text can be parsed again in the next iteration.
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseTreeNlohmann(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    // A syntax error throws here, so there is no result to test.
    nlohmann::json document = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(document);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseVariantMapOurs(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    Map map;
    if (!qz::json::Json2Variant::Convert(text.data(), text.size(), map))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(map);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void ParseQVariantMapOurs(benchmark::State& state) {
  const std::string& text = documentText();
  for (auto _ : state) {
    // Declared inside the loop, so building and destroying the map are both part of the measured
    // time.
    QVariantMap map;
    if (!qz::json::Json2Qt::Convert(text.data(), text.size(), map))
      state.SkipWithError("read failed");
    benchmark::DoNotOptimize(map);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// --- Writing -------------------------------------------------------------

void WriteOurs(benchmark::State& state) {
  const Map& map = documentMap(state.range(0) != 0);
  // Each iteration writes the same map, so the last size holds for all of them when multiplied
  // below.
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text;
    qz::json::Json2Variant::Convert(map, text, false);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void WriteRapidJson(benchmark::State& state) {
  const std::string input = writtenText(state.range(0) != 0);
  rapidjson::Document document;
  document.Parse(input.data(), input.size());
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new buffer each time makes its growth part of the cost, as with the fresh strings of the
    // other two writers.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    bytes = buffer.GetSize();
    benchmark::DoNotOptimize(buffer.GetString());
  }
  // The rate counts the bytes this library produced. Where libraries print reals at different
  // lengths, equal rates do not mean equal times.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void WriteNlohmann(benchmark::State& state) {
  // Parsing happens once, ahead of the loop, so only the dump is timed.
  const nlohmann::json document = nlohmann::json::parse(writtenText(state.range(0) != 0));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = document.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

} // namespace

// The unit changes how times are reported, not how long a benchmark runs.
BENCHMARK(ParseTreeOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseTreeRapidJson)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseTreeNlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseVariantMapOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(ParseQVariantMapOurs)->Unit(benchmark::kMillisecond);
// Argument: 0 without reals, 1 with reals.
BENCHMARK(WriteOurs)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteRapidJson)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(WriteNlohmann)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
