// The field-index batch build beside RapidJSON: 100,000 documents of 50
// fields (integers, reals, two-word texts, booleans and lists of three
// consecutive integers), in batches of 1,000. Our side is the destination's
// processDocument (decode, parse into variants, walk, binary COPY rows of
// the documents and of every field); the reference decodes the same stored
// contents, parses them with RapidJSON's DOM and walks them emitting the
// same rows through the same COPY writer. The index schema needs the
// extension stand-ins' server, for example:
//   tools/pgtestcluster.sh start-ext /tmp/ext.env && set -a && . /tmp/ext.env && set +a
//   build/release/bin/PgRecordStoreBench --benchmark_filter=BatchBuild

#include <PgRecordStore/DocStoreRiverPgIndexAdapter.h>
#include <PgRecordStore/DocStoreRiverPgIndexCustomizer.h>
#include <PgRecordStore/PgRecordStoreInit.h>

#include "DocStoreContentCodec.h"

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Must stay a multiple of kBatch: the benchmarks step by kBatch and batch() reads that many
// entries without checking the end. Here that gives 100 batches a pass.
constexpr int kDocuments = 100000;
constexpr int kBatch = 1000;
// The generator picks a kind by f / 10, so 50 fields give ten of each of the five kinds. Fields
// beyond 50 would all become lists.
constexpr int kFields = 50;

using kv::proxy::DocStoreRiver;
using kv::proxy::DocStoreRiverPgIndexAdapter;

// A variable that is set but empty counts as unset and gives the fallback. The text is copied into
// the returned string, so the pointer from getenv is not kept.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

qz::pg::qzPostgreConnectionParameters IndexParams(const std::string& database) {
  qz::pg::qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = database;
  return p;
}

// Customizer that names no field and only switches the mapping to dynamic, under a constant
// version. Its filter leaves the batch and the flag as they came.
class DynamicRoot : public DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface {
public:
  bool getIndexMappingDefinition(qz::qzVariant::qzVariantMapImpl& definition, std::string& version) override {
    definition["dynamic"] = true;
    version = "bench";
    return true;
  }
  bool filterDocuments(std::list<DocStoreRiver::DocStoreEntryHeader>&, bool&, const bool&,
                       const std::string&) override {
    return true;
  }
};

// Encoded documents and the index database they go with, prepared once for both benchmarks. If a
// step of the constructor fails, it returns early with mReady still false, and the benchmarks skip
// themselves.
struct Corpus {
  // The process id keeps runs side by side on one server from sharing a database.
  std::string mDatabase = "bench_pgindex_" + std::to_string(getpid());
  std::vector<std::string> mNames;
  std::vector<std::vector<char>> mContents;
  bool mReady = false;

  Corpus() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializePgRecordStoreLibrary();
    // Clears a database left under the same name. The result is ignored because normally there is
    // none to drop.
    qz::pg::qzPostgreConnection::DropPgDb(IndexParams(mDatabase));
    if (!qz::pg::qzPostgreConnection::CreatePgDb(IndexParams(mDatabase))) return;
    qz::pg::qzPostgreConnection connection(IndexParams(mDatabase));
    if (!connection.open()) return;
    qz::pg::qzPostgreSynchronousGenericQuery query(connection);
    if (!query.execSynchronous("CREATE EXTENSION lumerispgfdw")) return;
    // The fixed seed makes the generator give the same numbers, and so the same documents, on each
    // run.
    std::mt19937 random(11);
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    for (int i = 0; i < kDocuments; ++i) {
      std::string json = "{";
      for (int f = 0; f < kFields; ++f) {
        // Names run from f10 to f59. With two digits throughout, their text order is also their
        // numeric order.
        json += (f ? ",\"f" : "\"f") + std::to_string(10 + f) + "\":";
        const unsigned r = random();
        switch (f / 10) {
        case 0: json += std::to_string(r % 100000); break;
        // For r = 1234 this writes 234.70. The point is written even when the fraction is 0, so
        // the parser reads a real and the walk does not take the integer branch.
        case 1: json += std::to_string(r % 1000) + "." + std::to_string(r % 97); break;
        // The low three bits choose the first word and the next three the second: r = 10 gives
        // "charlie bravo".
        case 2: json += std::string("\"") + words[r % 8] + " " + words[(r >> 3) % 8] + "\""; break;
        case 3: json += (r & 1) ? "true" : "false"; break;
        default: {
          const unsigned b = r % 100000;
          json += "[" + std::to_string(b) + "," + std::to_string(b + 1) + "," + std::to_string(b + 2) + "]";
        }
        }
      }
      json += "}";
      std::vector<char> content;
      if (!kv::proxy::impl::EncodeDocStoreContent(json.data(), json.size(), content)) return;
      mNames.push_back("com.bench:document:" + std::to_string(i));
      mContents.push_back(std::move(content));
    }
    // Set last, so that true means both the database and the full set of documents are there.
    mReady = true;
  }
  // An early return still completes the constructor, so the database is dropped after a failed
  // preparation too. The object is a function static, so this runs at program exit, when the
  // benchmarks' own pool and adapter are gone.
  ~Corpus() { qz::pg::qzPostgreConnection::DropPgDb(IndexParams(mDatabase)); }

  // Builds fresh copies of kBatch entries. Sequence numbers start at 1 and time stamps at 0: first
  // = 1000 gives ts 1000 to 1999 and seq 1001 to 2000.
  std::list<DocStoreRiver::DocStoreEntry> batch(int first) const {
    std::list<DocStoreRiver::DocStoreEntry> entries;
    for (int i = first; i < first + kBatch; ++i) {
      DocStoreRiver::DocStoreEntry& e = entries.emplace_back();
      e.docname = mNames[i];
      e.ts = i;
      e.type = 5;
      e.seq = i + 1;
      e.doccontent = mContents[i];
    }
    return entries;
  }
};

// Whichever benchmark runs first builds the corpus, before its timed loop starts; the other one
// reuses it.
Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

void BM_BatchBuild_PgIndexAdapter(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  if (!corpus.mReady) return state.SkipWithError("no index database (run on the extension cluster)");
  // Declared before the adapter that uses it, so it is destroyed after it.
  qz::pg::qzPostgreConnectionPool pool("bench");
  std::unique_ptr<DocStoreRiverPgIndexAdapter::IndexationCustomizerInterface> customizer =
      std::make_unique<DynamicRoot>();
  DocStoreRiverPgIndexAdapter adapter(IndexParams(corpus.mDatabase), pool, customizer);
  const bool stop = false;
  std::int64_t seq = 0;
  if (!adapter.onStartRiver(seq, false, stop)) return state.SkipWithError("start failed");
  std::unique_ptr<DocStoreRiver::DstAdapter::AdapterDataInterface> data;
  for (auto _ : state) {
    for (int first = 0; first < kDocuments; first += kBatch) {
      // Copying the batch is kept out of the time. Freeing the list at the end of the loop body is
      // timed, here and in the reference alike.
      state.PauseTiming();
      std::list<DocStoreRiver::DocStoreEntry> entries = corpus.batch(first);
      state.ResumeTiming();
      if (!adapter.processDocument(entries, stop, data)) return state.SkipWithError("batch failed");
    }
  }
  // The rate flag multiplies by the number of iterations before dividing by the time, so three
  // passes count as 300,000 documents.
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

/// The reference walk: RapidJSON's DOM, the rows written as the destination
/// writes them (integer lists as runs of consecutive values).
struct ReferenceBatch {
  using tDevice = qz::qzIoDeviceByteContainer<std::vector<char>>;
  // The rows of one field. The device refers to data and the writer points at the device, so a
  // Table must not be moved once it is set up.
  struct Table {
    std::vector<char> data;
    std::unique_ptr<tDevice> device;
    qz::pg::qzPostgreCopyStreamWriter writer;
    short columns = 0;
  };
  std::vector<char> docData;
  std::vector<char> docIds;
  std::map<std::string, Table, std::less<>> tables;

  // Finds or creates a field's table. The column count matters only on creation; later calls must
  // pass the same one, since it is not compared.
  Table& table(const std::string& name, short columns) {
    auto found = tables.find(name);
    if (found == tables.end()) {
      // An empty Table goes into the map first and is wired up in place. Map nodes do not move
      // when others are added, so the device's view of data stays valid.
      found = tables.emplace(name, Table()).first;
      Table& t = found->second;
      t.data.reserve(524288);
      t.device = std::make_unique<tDevice>(t.data);
      t.writer.setParameters(t.device.get(), columns);
      t.writer << qz::pg::pgStreamFileHeader{};
      t.columns = columns;
    }
    return found->second;
  }

  // Field ids are positions counted from 1. The count goes up before the kind is tested, so a
  // member that emits no row, such as a null or a nested object, still uses up an id.
  void walk(long long docId, const rapidjson::Value& document) {
    short fieldId = 0;
    for (auto member = document.MemberBegin(); member != document.MemberEnd(); ++member) {
      ++fieldId;
      const std::string name(member->name.GetString(), member->name.GetStringLength());
      const rapidjson::Value& v = member->value;
      // Starts a row with the three leading columns. The caller adds one value (4 columns) or two
      // (5 columns) and must close the row.
      const auto begin = [&](Table& t) -> qz::pg::qzPostgreCopyStreamWriter& {
        return t.writer << qz::pg::pgStreamTupleBegin{} << docId << short(0) << fieldId;
      };
      if (v.IsInt64()) {
        // A single number is written as a run with equal ends, so it has the same five columns as
        // a list's runs.
        begin(table(name, 5)) << static_cast<long long>(v.GetInt64()) << static_cast<long long>(v.GetInt64())
                              << qz::pg::pgStreamTupleEnd{};
      } else if (v.IsDouble()) {
        begin(table(name, 5)) << v.GetDouble() << v.GetDouble() << qz::pg::pgStreamTupleEnd{};
      } else if (v.IsString()) {
        begin(table(name, 4)) << std::string(v.GetString(), v.GetStringLength()) << qz::pg::pgStreamTupleEnd{};
      } else if (v.IsBool()) {
        begin(table(name, 4)) << v.GetBool() << qz::pg::pgStreamTupleEnd{};
      } else if (v.IsArray()) {
        std::vector<long long> values;
        for (const auto& e : v.GetArray())
          if (e.IsInt64()) values.push_back(e.GetInt64());
        // The run search compares neighbours only, so it needs ascending values.
        std::sort(values.begin(), values.end());
        Table& t = table(name, 5);
        // Each pass extends j while the next value is equal or one higher, then emits first and
        // last. The corpus list 41, 42, 43 becomes the one row 41 to 43; 7, 7, 8, 12 would give 7
        // to 8 and 12 to 12. An empty list emits no row.
        for (std::size_t i = 0; i < values.size();) {
          std::size_t j = i;
          while (j + 1 < values.size() && values[j + 1] - values[j] <= 1) ++j;
          begin(t) << values[i] << values[j] << qz::pg::pgStreamTupleEnd{};
          i = j + 1;
        }
      }
    }
  }
};

void BM_BatchBuild_RapidJsonDom(benchmark::State& state) {
  Corpus& corpus = TheCorpus();
  if (!corpus.mReady) return state.SkipWithError("no index database (run on the extension cluster)");
  for (auto _ : state) {
    long long docId = 1;
    for (int first = 0; first < kDocuments; first += kBatch) {
      state.PauseTiming();
      std::list<DocStoreRiver::DocStoreEntry> entries = corpus.batch(first);
      state.ResumeTiming();
      // New for each batch and created with the clock running, so allocating and freeing its
      // buffers is part of the measured time.
      ReferenceBatch batch;
      batch.docData.reserve(kBatch * 1024);
      batch.docIds.reserve(kBatch * 256);
      // The devices write into the batch's vectors, so the batch is declared first and outlives
      // them.
      ReferenceBatch::tDevice dataDevice(batch.docData);
      ReferenceBatch::tDevice idDevice(batch.docIds);
      qz::pg::qzPostgreCopyStreamWriter dataWriter;
      qz::pg::qzPostgreCopyStreamWriter idWriter;
      dataWriter.setParameters(&dataDevice, 2);
      idWriter.setParameters(&idDevice, 3);
      dataWriter << qz::pg::pgStreamFileHeader{};
      idWriter << qz::pg::pgStreamFileHeader{};
      // Kept outside the loop so that the decoded text can reuse one buffer from document to
      // document.
      std::string text;
      for (DocStoreRiver::DocStoreEntry& e : entries) {
        const long long id = docId++;
        // The document row carries the content still encoded; the decoding below serves only the
        // walk.
        dataWriter << qz::pg::pgStreamTupleBegin{} << id << e.doccontent << qz::pg::pgStreamTupleEnd{};
        idWriter << qz::pg::pgStreamTupleBegin{} << id << e.docname << static_cast<long long>(e.ts)
                 << qz::pg::pgStreamTupleEnd{};
        if (!kv::proxy::impl::DecodeDocStoreContent(e.doccontent.data(), e.doccontent.size(), text))
          return state.SkipWithError("decode failed");
        rapidjson::Document document;
        document.Parse(text.data(), text.size());
        // The walk iterates over members, which RapidJSON allows only on an object.
        if (document.HasParseError() || !document.IsObject()) return state.SkipWithError("parse failed");
        batch.walk(id, document);
      }
      // The footer can be written only now, because any document of the batch may add rows to any
      // field's table.
      for (auto& [name, t] : batch.tables) t.writer << qz::pg::pgStreamFileFooter{};
      benchmark::DoNotOptimize(batch.tables.size());
    }
  }
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

// A fixed three passes in place of a count chosen by the library, measured by wall clock so that
// time spent waiting outside this thread counts as well.
BENCHMARK(BM_BatchBuild_PgIndexAdapter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BatchBuild_RapidJsonDom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
