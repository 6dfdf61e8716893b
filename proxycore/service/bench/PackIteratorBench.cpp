// The pack iterator beside RapidJSON's DOM parse, on one pack of 100,000
// part metadata documents of about 1 KiB (uncompressed records, so that the figure is the
// parse and not the decompression). Both sides read the same file with the
// same pack reader; the yardstick parses each record into a RapidJSON
// document and reads its "id" and "type", the iterator parses it into a
// variant map and yields its name and type code. Both check every document.
// Bytes per second are those of the records.

#include <DaemonRelayCore/JsonDocumentPackDocumentsIterator.h>

#include <MigrationEngine/JsonDocumentPackReader.h>
#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kDocuments = 100000;
constexpr std::int32_t kUncompressed = 257;
const char* const kTypes[] = {"partmetadata", "linkmetadata", "conf", "instancemetadata"};

// A part's metadata document as the stores hold them: names, a dozen
// attributes (one a long description), parents and tags; about 1 KiB.
std::string Document(int i) {
  char head[640];
  std::snprintf(head, sizeof head,
                "{\"id\":\"com.bench.project:part:%07d\",\"type\":\"%s\",\"ts\":%lld,\"name\":\"part %d\","
                "\"attributes\":{\"material\":\"%s\",\"mass\":%d.25,\"revision\":\"%c.%d\",\"released\":%s,"
                "\"supplier\":\"Supplier %d Industrial Components\",\"drawing\":\"DRW-%06d-%02d\","
                "\"surface treatment\":\"zinc-nickel plating, passivated\",\"tolerance class\":\"ISO 2768-%c\","
                "\"weight unit\":\"kg\",\"cost\":%d.5,\"lead time days\":%d,",
                i, kTypes[i % 4], 1700000000000LL + i, i, i % 3 ? "steel" : "aluminium", i % 97,
                static_cast<char>('A' + i % 26), i % 10, i % 2 ? "true" : "false", i % 311, i, i % 17,
                "fmcv"[i % 4], i % 1000, i % 60);
  std::string document = head;
  document += "\"description\":\"";
  while (document.size() < 840) document += "machined bracket for the rear frame assembly, ";
  document += "\"},\"parents\":[";
  for (int p = 0; p < 3; ++p)
    document += (p ? ",\"" : "\"") + std::string("com.bench.project:part:") + std::to_string(i / 16 + p) + "\"";
  document += "],\"tags\":[\"bench\",\"t" + std::to_string(i % 7) + "\",\"g" + std::to_string(i % 13) + "\"]}";
  return document;
}

// The same size as sixty short attributes: about three times the values
// per byte, where the variant maps' per-value cost shows most.
std::string DenseDocument(int i) {
  std::string document = "{\"id\":\"doc" + std::to_string(i) + "\",\"type\":\"" + kTypes[i % 4] +
                         "\",\"ts\":" + std::to_string(1700000000000LL + i) + ",\"attributes\":{";
  for (int a = 0; document.size() < 1000; ++a)
    document += (a ? "," : "") + std::string("\"attr") + std::to_string(a) + "\":" +
                (a % 3 == 0 ? "\"value " + std::to_string(i * 7 + a) + "\"" :
                 a % 3 == 1 ? std::to_string(i + a) : std::string("[1.5,2.25,true]"));
  return document + "}}";
}

class Pack {
public:
  explicit Pack(bool dense) {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    mPath = (std::filesystem::temp_directory_path() / ("packbench." + std::to_string(::getpid()) + (dense ? ".dense" : "") + ".cdb")).string();
    kv::JsonDocumentPackWriter writer;
    if (!writer.initJsonDocumentPack(mPath, kUncompressed, 0)) return;
    for (int i = 0; i < kDocuments; ++i) {
      const std::string document = dense ? DenseDocument(i) : Document(i);
      mBytes += document.size();
      if (!writer.addDocument(document.data(), document.size())) return;
    }
    mReady = writer.closeJsonDocumentPack();
  }
  ~Pack() {
    std::remove(mPath.c_str());
    qz::terminateQzSystem();
  }
  const std::string& path() const { return mPath; }
  std::uint64_t bytes() const { return mBytes; }
  bool ready() const { return mReady; }

private:
  std::string mPath;
  std::uint64_t mBytes = 0;
  bool mReady = false;
};

/// range(0): 0 the part metadata documents, 1 the dense ones.
const Pack& ThePack(const benchmark::State& state) {
  static const Pack metadata(false);
  if (state.range(0) == 0) return metadata;
  static const Pack dense(true);
  return dense;
}

void BM_PackIterator(benchmark::State& state) {
  const Pack& pack = ThePack(state);
  if (!pack.ready()) return state.SkipWithError("no pack");
  for (auto _ : state) {
    kv::server::JsonDocumentPackDocumentsIterator iterator;
    if (!iterator.initialize(pack.path())) return state.SkipWithError("initialize");
    std::vector<std::string> batch;
    kv::proxy::DocType type = kv::proxy::DT_Unknown;
    int count = 0;
    while (iterator.getNextBatchOfDocuments(batch, 1, type)) {
      ++count;
      benchmark::DoNotOptimize(iterator.getCurrentDocument().size());
    }
    if (count != kDocuments || !iterator.isIteratorOk()) return state.SkipWithError("documents lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.bytes()));
}

void BM_RapidJsonDom(benchmark::State& state) {
  const Pack& pack = ThePack(state);
  if (!pack.ready()) return state.SkipWithError("no pack");
  struct Reader : kv::JsonDocumentPackReader {
    void onBeginReadPack(qz::qzIoDeviceDelegable::DelegableType) override {}
    bool onDocument(const char*, std::uint64_t) override { return true; }
    void onEndReadPack() override {}
  };
  for (auto _ : state) {
    Reader reader;
    if (!reader.initJsonDocumentPack(pack.path())) return state.SkipWithError("initialize");
    int count = 0;
    bool end = false;
    while (reader.readNextDocument(end) && !end) {
      const std::vector<char>& record = reader.getReadBuffer();
      rapidjson::Document document;
      document.Parse(record.data(), record.size());
      if (document.HasParseError() || !document.IsObject()) return state.SkipWithError("parse");
      const auto id = document.FindMember("id");
      const auto type = document.FindMember("type");
      if (id == document.MemberEnd() || type == document.MemberEnd() || !id->value.IsString() ||
          !type->value.IsString())
        return state.SkipWithError("no id or type");
      benchmark::DoNotOptimize(id->value.GetStringLength() + type->value.GetStringLength());
      ++count;
    }
    if (count != kDocuments || !end) return state.SkipWithError("documents lost");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pack.bytes()));
}

BENCHMARK(BM_PackIterator)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RapidJsonDom)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
