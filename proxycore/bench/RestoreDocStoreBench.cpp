// The doc-store restore beside a pipeline of stock libraries on the same
// pack: 200,000 documents of three types in an LZMA pack, restored into an
// emptied store as the hub does it (time stamps compared, batches of 2,048
// documents or 2 MiB of records). The yardstick decodes the pack with
// liblzma's raw decoder, parses each record with RapidJSON, stores the record
// in the store's content form (zlib) and sends each batch with libpqxx's
// stream_to into the same temporary table and through the same merge
// statement. After each side's runs every stored row is read back and
// compared with the document it came from: both must store the same set.
// Needs a server through the PG* variables, for example:
//   tools/pgtestcluster.sh run build/dev/bin/DaemonRelayCoreBench

#include "DocStoreMergeStatements.h"

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/DocStoreServices.h>
#include <DaemonRelayCore/MetadataSwissKnife.h>
#include <DaemonRelayCore/ProxyUtilities.h>

#include <MigrationEngine/JsonDocumentPackWriter.h>
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <lzma.h>
#include <pqxx/pqxx>
#include <rapidjson/document.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

// Must equal the sum of the counts in MakeDocuments (80,000 + 40,000 + 80,000), because the
// yardstick run fails when it restores another number.
constexpr int kDocuments = 200000;
// This limit and the next go to RestoreDocStore and also steer ReferenceRestore, so both sides cut
// batches at the same sizes.
constexpr std::uint32_t kMaxBatchDocs = 2048;
constexpr std::uint64_t kMaxBatchBytes = 2097152;
// Given to the pack writer and expected back by LzmaPackReader::open in the second word of the
// header.
constexpr std::uint32_t kLzmaKind = 259;
constexpr int kLzmaLevel = 5;

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // An empty variable is treated like an unset one.
  return value && *value ? value : fallback;
}

// Names the "postgres" database; code that needs the store replaces mDbName in its copy.
qz::pg::qzPostgreConnectionParameters Server() {
  qz::pg::qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = "postgres";
  return p;
}

bool Run(const std::string& sql, const std::string& database) {
  qz::pg::qzPostgreConnectionParameters p = Server();
  p.mDbName = database;
  qz::pg::qzPostgreConnection connection(p);
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  return query.execSynchronous(sql);
}

/// Part, link and instance documents, each type in name order, as a dump
/// writes them; 250 to 300 bytes of JSON each.
std::vector<std::string> MakeDocuments() {
  std::vector<std::string> documents;
  documents.reserve(kDocuments);
  // Documents of one type stay together, which matters for batching: a change of type ends a
  // batch, so mixed types would make many small ones.
  const std::tuple<const char*, const char*, int> kinds[] = {
      {"partmetadata", "part", 80000}, {"linkmetadata", "link", 40000}, {"instancemetadata", "instance", 80000}};
  char buffer[512];
  for (const auto& [type, prefix, count] : kinds) {
    for (int i = 0; i < count; ++i) {
      // Everything derives from i, so each run makes the same documents. Part 17 gets id
      // "com.bench.project:part:0000017", time stamp 1700000000017, "steel" (17 % 3 is 2), mass
      // 17.25, revision "R.7", released true, parent 0000001 (17 / 16) and tags "t3" and "g4".
      std::snprintf(buffer, sizeof buffer,
                    "{\"id\":\"com.bench.project:%s:%07d\",\"type\":\"%s\",\"ts\":%lld,\"name\":\"%s %d\","
                    "\"attributes\":{\"material\":\"%s\",\"mass\":%d.25,\"revision\":\"%c.%d\",\"released\":%s},"
                    "\"parents\":[\"com.bench.project:part:%07d\"],\"tags\":[\"bench\",\"t%d\",\"g%d\"]}",
                    prefix, i, type, 1700000000000LL + i, prefix, i, i % 3 ? "steel" : "aluminium", i % 97,
                    static_cast<char>('A' + i % 26), i % 10, i % 2 ? "true" : "false", i / 16, i % 7, i % 13);
      documents.emplace_back(buffer);
    }
  }
  return documents;
}

/// The store's content form: the text's length as a little-endian u32, then
/// one zlib stream of it, from one deflater reset per document (zlib's
/// cheapest way to write many small streams).
class ZlibStoredForm {
public:
  ZlibStoredForm() { mReady = deflateInit(&mStream, 6) == Z_OK; }
  ~ZlibStoredForm() {
    // deflateEnd is called just for a stream that deflateInit has set up.
    if (mReady) deflateEnd(&mStream);
  }
  // Not copyable: the stream points to memory owned by zlib, and two copies would both release it.
  ZlibStoredForm(const ZlibStoredForm&) = delete;
  ZlibStoredForm& operator=(const ZlibStoredForm&) = delete;

  bool operator()(const char* text, std::size_t length, std::vector<unsigned char>& out) {
    // Starts a new stream in the memory already allocated and sets total_out back to 0, on which
    // the final size below relies.
    if (!mReady || deflateReset(&mStream) != Z_OK) return false;
    // With this much room deflate can finish in a single call, so anything but Z_STREAM_END below
    // is an error.
    const uLong bound = deflateBound(&mStream, static_cast<uLong>(length));
    out.resize(4 + bound);
    // Lowest byte first: a length of 300 (0x12C) is written as 2C 01 00 00.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>((length >> (8 * i)) & 0xFF);
    mStream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
    mStream.avail_in = static_cast<uInt>(length);
    mStream.next_out = out.data() + 4;
    mStream.avail_out = static_cast<uInt>(bound);
    if (deflate(&mStream, Z_FINISH) != Z_STREAM_END) return false;
    // Cuts the buffer from its upper bound to the prefix plus the bytes really written.
    out.resize(4 + mStream.total_out);
    return true;
  }

private:
  z_stream mStream{};
  bool mReady = false;
};

// The inverse of ZlibStoredForm, used to read stored rows back. Content shorter than the four-byte
// length prefix is refused.
bool ZlibText(const std::basic_string_view<unsigned char> stored, std::string& text) {
  if (stored.size() < 4) return false;
  uLongf length = 0;
  for (int i = 0; i < 4; ++i) length |= static_cast<uLongf>(stored[i]) << (8 * i);
  text.resize(length);
  // uncompress takes length as the room available and overwrites it with the size produced.
  // Comparing it with text.size() afterwards refuses a stream that yields fewer bytes than its
  // prefix announced.
  return uncompress(reinterpret_cast<Bytef*>(text.data()), &length, stored.data() + 4,
                    static_cast<uLong>(stored.size() - 4)) == Z_OK &&
         length == text.size();
}

/// One emptied store and a pack of the documents, made once per run.
struct Fixture {
  std::string mProject = "bench_restore_" + std::to_string(getpid());
  // Computed from mProject, which must therefore stay declared above it: members are initialised
  // in order of declaration.
  std::string mStore = kv::deployment::MetadataSwissKnife::ComputeProjectMetadataStoreDbName(mProject);
  std::string mFolder;
  std::string mPack;
  std::vector<std::string> mDocuments;
  bool mReady = false;

  // Each early return leaves mReady false, and the benchmarks then report an error instead of
  // running.
  Fixture() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializeDaemonRelayCoreLibrary();
    // A writable array, because mkdtemp replaces the X characters in place with the name it chose.
    char pattern[] = "/tmp/qzrestorebench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    mFolder = pattern;
    mPack = mFolder + "/data.cdb";
    // Roles belong to the whole cluster, so this one may exist already; the exception block turns
    // that case into success.
    Run("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;",
        "postgres");
    qz::pg::qzPostgreConnectionParameters store = Server();
    store.mDbName = mStore;
    qz::pg::qzPostgreConnection::DropPgDb(store);
    if (!qz::pg::qzPostgreConnection::CreatePgDb(store)) return;
    // The scripts run in this order, and a resource that is not found or a script that fails ends
    // the preparation.
    for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
      std::string script;
      if (!qz::rc::GetResource(name, script) || !Run(script, mStore)) return;
    }
    mDocuments = MakeDocuments();
    kv::JsonDocumentPackWriter writer;
    if (!writer.initJsonDocumentPack(mPack, kLzmaKind, kLzmaLevel)) return;
    for (const std::string& document : mDocuments)
      if (!writer.addDocument(document.data(), document.size())) return;
    // Set last, once the pack has been closed successfully.
    mReady = writer.closeJsonDocumentPack();
  }
  // Also runs after a constructor that returned early, so the store, the role or the folder may
  // not exist.
  ~Fixture() {
    qz::pg::qzPostgreConnectionParameters store = Server();
    store.mDbName = mStore;
    qz::pg::qzPostgreConnection::DropPgDb(store);
    Run("DO $$ BEGIN EXECUTE format('DROP ROLE IF EXISTS %I', 'build_usr_" + mStore + "'); END $$;", "postgres");
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }
  // Called before each run, so that a run stores all documents again instead of meeting rows left
  // by the one before.
  void empty() const { Run("TRUNCATE \"DocStore\".\"Documents\"", mStore); }
  // The same server values as Server(), as the connection string that libpqxx takes, but naming
  // the store.
  std::string connInfo() const {
    const auto p = Server();
    return "host=" + p.mHost + " port=" + std::to_string(p.mPort) + " user=" + p.mUser + " dbname=" + mStore;
  }

  /// Empty when the store holds exactly the documents (name, type, time
  /// stamp and the same JSON value), else what differs first.
  std::string compareStored() const {
    std::unordered_map<std::string, const std::string*> byName;
    for (const std::string& document : mDocuments) {
      rapidjson::Document parsed;
      parsed.Parse(document.data(), document.size());
      // Points into mDocuments instead of copying the text, so that vector must not change while
      // the map is in use.
      byName[parsed["id"].GetString()] = &document;
    }
    pqxx::connection connection(connInfo());
    pqxx::work tx(connection);
    const pqxx::result rows = tx.exec("SELECT docname, ts, type, doccontent FROM \"DocStore\".\"Documents\"");
    // Counted first because the loop below walks the stored rows and would not notice a document
    // that has no row.
    if (rows.size() != byName.size())
      return std::to_string(rows.size()) + " rows stored, " + std::to_string(byName.size()) + " expected";
    std::string text;
    for (const auto& row : rows) {
      const std::string name = row[0].as<std::string>();
      const auto source = byName.find(name);
      if (source == byName.end()) return "unexpected document " + name;
      rapidjson::Document expected;
      expected.Parse(source->second->data(), source->second->size());
      const pqxx::binarystring content(row[3]);
      if (!ZlibText({content.data(), content.size()}, text)) return "undecodable content of " + name;
      rapidjson::Document stored;
      stored.Parse(text.data(), text.size());
      // Compares values, not text: RapidJSON ignores the order of members in an object, while the
      // order of array elements counts.
      if (stored.HasParseError() || stored != expected) return "content of " + name + " differs: " + text;
      if (row[1].as<long long>() != expected["ts"].GetInt64() ||
          row[2].as<int>() != kv::proxy::DocTypeFromName(expected["type"].GetString()))
        return "time stamp or type of " + name + " differs";
    }
    return std::string();
  }
};

// One store and one pack serve both benchmarks; the store is emptied between runs, and the pack is
// just read.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

/// The records of a pack through liblzma's raw LZMA1 decoder: the plain
/// header, the five property bytes, then the stream with its end mark.
class LzmaPackReader {
public:
  // A failed fopen leaves mFile null, which open() reports.
  explicit LzmaPackReader(const std::string& path) : mFile(std::fopen(path.c_str(), "rb")) {}
  ~LzmaPackReader() {
    // Valid even if no decoder was made, because the stream starts as LZMA_STREAM_INIT.
    lzma_end(&mStream);
    if (mFile) std::fclose(mFile);
  }
  LzmaPackReader(const LzmaPackReader&) = delete;
  LzmaPackReader& operator=(const LzmaPackReader&) = delete;

  // Must succeed before next() is called, as it sets up the decoder and leaves the file at the
  // first compressed byte.
  bool open() {
    unsigned char header[16 + kPropsBytes];
    if (!mFile || std::fread(header, 1, sizeof header, mFile) != sizeof header) return false;
    // The first two little-endian words are checked; the eight bytes after them are not looked at.
    // The properties start at offset 16.
    if (U32(header) != 3 || U32(header + 4) != kLzmaKind) return false;
    // The second entry ends the filter chain, as liblzma requires.
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, header + 16, kPropsBytes) != LZMA_OK) return false;
    const lzma_ret made = lzma_raw_decoder(&mStream, filters);
    // lzma_properties_decode allocated the options with malloc, as no allocator was given. The
    // decoder does not need them after its set-up, so they are released whether or not that
    // worked.
    std::free(filters[0].options);
    return made == LZMA_OK;
  }

  /// The next record into `record`; false at the end (`ok()` tells whether
  /// the stream ended cleanly between records).
  bool next(std::string& record) {
    unsigned char length[4];
    if (!read(reinterpret_cast<char*>(length), 4)) {
      // A clean end needs an empty buffer, the end mark seen and no byte of a further length read.
      // If two of the four length bytes arrive before the data stops, mPartial is 2 and ok() stays
      // false.
      mOk = mAt == mEnd && mEnded && mPartial == 0;
      return false;
    }
    record.resize(U32(length));
    // A record cut short returns false with mOk still false, so the caller can tell it from the
    // end of the pack. A length of 0 gives an empty record and true.
    if (!read(record.data(), record.size())) return false;
    return true;
  }
  bool ok() const { return mOk; }

private:
  static constexpr std::size_t kPropsBytes = 5;
  static std::uint32_t U32(const unsigned char* p) {
    // The top byte is widened to unsigned before the shift, since a value of 128 or more shifted
    // by 24 does not fit a signed int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
  }

  // Copies across buffer borders: with 100 bytes left and 300 wanted, it copies 100, refills and
  // copies the other 200. On false, mPartial tells how many bytes had arrived.
  bool read(char* destination, std::size_t count) {
    mPartial = 0;
    while (count > 0) {
      if (mAt == mEnd && !refill()) return false;
      const std::size_t piece = std::min(count, mEnd - mAt);
      std::memcpy(destination, mOut.data() + mAt, piece);
      mAt += piece;
      destination += piece;
      count -= piece;
      mPartial += piece;
    }
    return true;
  }

  // Called when the buffer is used up, since it overwrites mOut from the start.
  bool refill() {
    if (mEnded) return false;
    mStream.next_out = reinterpret_cast<std::uint8_t*>(mOut.data());
    mStream.avail_out = mOut.size();
    // avail_out still at full size means nothing has been produced yet. The decoder may consume
    // input without giving output, so the loop goes on until there is some, the stream ends or an
    // error occurs.
    while (mStream.avail_out == mOut.size()) {
      if (mStream.avail_in == 0) {
        mStream.next_in = mIn.data();
        mStream.avail_in = std::fread(mIn.data(), 1, mIn.size(), mFile);
      }
      const lzma_ret status = lzma_code(&mStream, LZMA_RUN);
      if (status == LZMA_STREAM_END) {
        mEnded = true;
        break;
      }
      // Input used up at the end of the file with no output and no end mark means a truncated
      // pack. mEnded stays false then, so next() does not take it for a clean end.
      if (status != LZMA_OK || (mStream.avail_in == 0 && std::feof(mFile) && mStream.avail_out == mOut.size()))
        return false;
    }
    mAt = 0;
    mEnd = mOut.size() - mStream.avail_out;
    // The end mark can arrive together with the last bytes or alone; in the latter case there is
    // nothing to hand out.
    return mEnd > 0;
  }

  std::FILE* mFile;
  lzma_stream mStream = LZMA_STREAM_INIT;
  std::vector<std::uint8_t> mIn = std::vector<std::uint8_t>(1 << 16);
  std::vector<char> mOut = std::vector<char>(1 << 20);
  // The bytes from mAt up to mEnd in mOut are decoded but not yet read.
  std::size_t mAt = 0;
  std::size_t mEnd = 0;
  std::size_t mPartial = 0;
  bool mEnded = false;
  bool mOk = false;
};

/// Hex text of bytea for text COPY.
void Hex(const std::vector<unsigned char>& bytes, std::string& out) {
  static const char digits[] = "0123456789abcdef";
  // Two characters for the prefix and two per byte: the bytes 2C 01 become \x2c01. The backslash
  // stays single here because stream_to escapes it for COPY.
  out.resize(2 + 2 * bytes.size());
  out[0] = '\\';
  out[1] = 'x';
  char* next = out.data() + 2;
  for (const unsigned char b : bytes) {
    *next++ = digits[b >> 4];
    *next++ = digits[b & 15];
  }
}

struct Row {
  std::string mName;
  long long mTs;
  short mType;
  std::string mHexContent;
};

// Sends one batch in one transaction; if a step throws, the transaction is rolled back and nothing
// of the batch is kept.
void SendBatch(pqxx::connection& connection, const std::vector<Row>& batch) {
  static const std::vector<std::string> columns{"docname", "ts", "type", "doccontent"};
  pqxx::work tx(connection);
  // Runs again for each batch on the same connection, and has to leave a table "tmp" with the four
  // columns named above.
  tx.exec(qzbench::kDocStorePrepare);
  pqxx::stream_to stream(tx, "tmp", columns);
  for (const Row& row : batch) stream << std::make_tuple(row.mName, row.mTs, row.mType, row.mHexContent);
  // Ends the COPY. The connection cannot run the merge statement while the COPY is still open.
  stream.complete();
  tx.exec(qzbench::kDocStoreMerge);
  tx.commit();
}

/// The yardstick: same batching rule as the restore (a change of type,
/// 2,048 documents or 2 MiB of records end a batch).
bool ReferenceRestore(const std::string& pack, pqxx::connection& connection, std::uint64_t& count) {
  LzmaPackReader reader(pack);
  if (!reader.open()) return false;
  std::vector<Row> batch;
  batch.reserve(kMaxBatchDocs);
  std::uint64_t batchBytes = 0;
  std::string record;
  std::vector<unsigned char> stored;
  ZlibStoredForm storedForm;
  while (reader.next(record)) {
    rapidjson::Document document;
    document.Parse(record.data(), record.size());
    // FindMember below may be called on an object only, so other JSON values are refused here.
    if (document.HasParseError() || !document.IsObject()) return false;
    const auto id = document.FindMember("id");
    const auto type = document.FindMember("type");
    const auto ts = document.FindMember("ts");
    if (id == document.MemberEnd() || !id->value.IsString() || type == document.MemberEnd() ||
        !type->value.IsString() || ts == document.MemberEnd() || !ts->value.IsInt64())
      return false;
    const short code = kv::proxy::DocTypeFromName(type->value.GetString());
    // Code 0 is taken as an unknown type and ends the restore.
    if (code == 0) return false;
    // Tested before the record is added, so a batch may pass the byte limit by its last record.
    // With these small documents the count limit comes first: 80,000 parts make 39 batches of
    // 2,048 and one of 128. The test for an empty batch also guards front().
    if (!batch.empty() && (code != batch.front().mType || batch.size() >= kMaxBatchDocs ||
                           batchBytes >= kMaxBatchBytes)) {
      SendBatch(connection, batch);
      count += batch.size();
      batch.clear();
      batchBytes = 0;
    }
    if (!storedForm(record.data(), record.size(), stored)) return false;
    Row& row = batch.emplace_back();
    row.mName.assign(id->value.GetString(), id->value.GetStringLength());
    row.mTs = ts->value.GetInt64();
    row.mType = code;
    Hex(stored, row.mHexContent);
    // Counts the JSON text, not the compressed content.
    batchBytes += record.size();
  }
  // next() also returns false for a damaged pack. In that case the last batch is not sent, though
  // earlier ones are already committed.
  if (!reader.ok()) return false;
  // No further record comes to close the last batch, so it is sent here.
  if (!batch.empty()) SendBatch(connection, batch);
  count += batch.size();
  return true;
}

// Called after the timed loop. As each run starts from an emptied store, this compares what the
// last run stored.
void Check(benchmark::State& state, const Fixture& fixture) {
  const std::string difference = fixture.compareStored();
  if (!difference.empty()) state.SkipWithError(difference.c_str());
}

void BM_Restore_RestoreDocStore(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  if (!fixture.mReady) return state.SkipWithError("no store or pack");
  qz::pg::qzPostgreConnectionPool pool("bench");
  for (auto _ : state) {
    // Emptying the store is not part of the measured time.
    state.PauseTiming();
    fixture.empty();
    state.ResumeTiming();
    if (!kv::server::RestoreDocStore(fixture.mPack, pool, Server(), fixture.mProject, true, false, kMaxBatchBytes,
                                     kMaxBatchDocs, nullptr))
      return state.SkipWithError("restore failed");
  }
  Check(state, fixture);
  // The counter is scaled by the number of runs and divided by the total time: three runs of 2 s
  // each give 600,000 / 6 = 100,000 documents per second.
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Restore_LzmaRapidJsonLibpqxx(benchmark::State& state) {
  Fixture& fixture = TheFixture();
  if (!fixture.mReady) return state.SkipWithError("no store or pack");
  // Opened once before the loop, so connecting is not measured.
  pqxx::connection connection(fixture.connInfo());
  for (auto _ : state) {
    state.PauseTiming();
    fixture.empty();
    state.ResumeTiming();
    std::uint64_t count = 0;
    // The count is compared too, so a run that ends early without an error does not pass as a fast
    // one.
    if (!ReferenceRestore(fixture.mPack, connection, count) || count != kDocuments)
      return state.SkipWithError("reference restore failed");
  }
  Check(state, fixture);
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time, because much of the work is done in the server process, which this thread's CPU time
// leaves out.
BENCHMARK(BM_Restore_RestoreDocStore)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore_LzmaRapidJsonLibpqxx)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
