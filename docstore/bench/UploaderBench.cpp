// The uploader beside libpqxx: 100,000 documents whose stored content is
// 2 KiB, in batches of 10,000, into the same temporary table and through the
// same merge statement. Our side writes binary COPY through
// addCompressedDocument/uploadDocuments; libpqxx's stream_to writes text COPY
// (bytea as hex). The store is emptied before each run, outside the timing.
// Needs a server through the PG* variables, for example:
//   tools/pgtestcluster.sh run build/release/bin/PgRecordStoreBench

#include "DocStoreMergeStatements.h"

#include <PgRecordStore/DocStoreUploader.h>
#include <PgRecordStore/PgRecordStoreInit.h>

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <pqxx/pqxx>
#include <unistd.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Two benchmark cases share one lazily built store: its first use creates a database, loads the
// schema and generates every document in memory, before either case starts its timed loop. Each
// iteration then truncates the table with the clock paused and sends the whole set again. If any
// set-up step fails, the store stays not ready and both cases skip with an error. The database is
// dropped at process exit.
constexpr int kDocuments = 100000;
// Must divide kDocuments: the libpqxx loop does not clamp its last batch. With 30000 its fourth
// batch would run to index 119999, past the end of the vectors.
constexpr int kBatch = 10000;
constexpr std::size_t kContentBytes = 2048;

// A variable set to the empty string counts as unset, so an empty PGPORT gives 5432 and not 0.
std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

qz::pg::qzPostgreConnectionParameters Params(const std::string& database) {
  qz::pg::qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = database;
  return p;
}

bool Run(const std::string& sql, const std::string& database) {
  qz::pg::qzPostgreConnection connection(Params(database));
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  return query.execSynchronous(sql);
}

// The three vectors run in parallel: index i is the same document in each.
struct Store {
  std::string mDatabase = "bench_docstore_" + std::to_string(getpid());
  std::vector<std::string> mNames;
  std::vector<std::vector<char>> mContents;
  // Built ahead so the text side is not timed for the conversion: "\x" and two digits per byte,
  // 4098 characters for 2048 bytes.
  std::vector<std::string> mHexContents;
  bool mReady = false;

  Store() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializePgRecordStoreLibrary();
    // Roles belong to the whole server, not to one database, so an earlier run may have left this
    // one; the handler makes repeating it harmless.
    Run("DO $$ BEGIN CREATE ROLE directoryusers NOLOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $$;",
        "postgres");
    qz::pg::qzPostgreConnection::DropPgDb(Params(mDatabase));
    if (!qz::pg::qzPostgreConnection::CreatePgDb(Params(mDatabase))) return;
    for (const char* name : {"#/server/pg_proxy_docstore_init.sql", "#/server/pg_project_docstore_version_init.sql"}) {
      std::string script;
      if (!qz::rc::GetResource(name, script) || !Run(script, mDatabase)) return;
    }
    // The fixed seed gives every run the same bytes.
    std::mt19937 random(7);
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < kDocuments; ++i) {
      mNames.push_back("com.bench:document:" + std::to_string(i));
      std::vector<char> content(kContentBytes);
      for (char& c : content) c = static_cast<char>(random());
      std::string hex = "\\x";
      for (const char c : content) {
        // High half first, as bytea hex wants: byte 0xA7 becomes "a7".
        hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
        hex += digits[static_cast<unsigned char>(c) & 15];
      }
      mContents.push_back(std::move(content));
      mHexContents.push_back(std::move(hex));
    }
    mReady = true;
  }
  ~Store() {
    qz::pg::qzPostgreConnection::DropPgDb(Params(mDatabase));
    // Comes after the database drop, because PostgreSQL refuses to drop a role that objects still
    // depend on.
    Run("DO $$ BEGIN EXECUTE format('DROP ROLE IF EXISTS %I', 'build_usr_" + mDatabase + "'); END $$;", "postgres");
  }
  void empty() const { Run("TRUNCATE \"DocStore\".\"Documents\"", mDatabase); }
  // Must name the same server, user and database as Params, or the two cases would measure
  // different stores.
  std::string connInfo() const {
    const auto p = Params(mDatabase);
    return "host=" + p.mHost + " port=" + std::to_string(p.mPort) + " user=" + p.mUser + " dbname=" + mDatabase;
  }
};

Store& TheStore() {
  static Store store;
  return store;
}

short ConfType(const std::string&) { return 5; }

void BM_Upload_DocStoreUploader(benchmark::State& state) {
  Store& store = TheStore();
  if (!store.mReady) return state.SkipWithError("no store");
  qz::pg::qzPostgreConnectionPool pool("bench");
  for (auto _ : state) {
    state.PauseTiming();
    store.empty();
    state.ResumeTiming();
    bool failed = false;
    kv::server::DocStoreUploader uploader(failed, pool, Params(store.mDatabase), &ConfType, {}, false, "", kBatch,
                                          134217728);
    for (int i = 0; i < kDocuments; ++i) uploader.addCompressedDocument(store.mNames[i], 5, i, store.mContents[i]);
    uploader.uploadDocuments(true);
    // Read only after the final upload, so a failure in any batch of the iteration is seen.
    if (failed) return state.SkipWithError("upload failed");
  }
  // The rate multiplies by the iterations and divides by the elapsed time: 3 iterations in 6 s
  // give 50000 docs/s.
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Upload_LibpqxxStreamTo(benchmark::State& state) {
  Store& store = TheStore();
  if (!store.mReady) return state.SkipWithError("no store");
  pqxx::connection connection(store.connInfo());
  const std::vector<std::string> columns{"docname", "ts", "type", "doccontent"};
  for (auto _ : state) {
    state.PauseTiming();
    store.empty();
    state.ResumeTiming();
    for (int first = 0; first < kDocuments; first += kBatch) {
      pqxx::work tx(connection);
      tx.exec(qzbench::kDocStorePrepare);
      pqxx::stream_to stream(tx, "tmp", columns);
      // The tuple's order must follow `columns`.
      for (int i = first; i < first + kBatch; ++i)
        stream << std::make_tuple(store.mNames[i], static_cast<long long>(i), static_cast<short>(5),
                                  store.mHexContents[i]);
      // Ends the COPY; until then the connection can't run the merge.
      stream.complete();
      tx.exec(qzbench::kDocStoreMerge);
      tx.commit();
    }
  }
  state.counters["docs/s"] = benchmark::Counter(kDocuments, benchmark::Counter::kIsIterationInvariantRate);
}

// Wall time, since this process's CPU time would leave out the server's work.
BENCHMARK(BM_Upload_DocStoreUploader)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Upload_LibpqxxStreamTo)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
