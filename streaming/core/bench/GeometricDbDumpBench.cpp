// The table dump of a synthetic build of 1M geometries (tools/synthbuild,
// every 7th id a hole, 20000 source models, 1000 materials) beside libpq's
// binary COPY of the dump's geometry statement into a file: the server's
// scan and the transfer are the floor the dump's own work stands on. Needs a
// server through the PG* variables, for example:
//   tools/pgtestcluster.sh run build/dev/bin/LiveGenCoreBench --benchmark_filter=Dump
// The database is made once per run (about 2 s) and dropped at the end.

#include <LiveGenCore/ofGeometricDbCache.h>

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzSystemInit.h>

#include "SynthBuild.h"

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr std::uint32_t kGeometries = 1000000;

std::string env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

/// The benchmark's build database, filled on first use.
class BenchBuild {
public:
  static BenchBuild& get() {
    static BenchBuild build;
    return build;
  }
  qz::pg::qzPostgreConnection* connection() { return mConnection.get(); }
  const std::string& folder() const { return mFolder; }
  std::string conninfo() const {
    return "host=" + mParams.mHost + " port=" + std::to_string(mParams.mPort) + " user=" + mParams.mUser +
           " dbname=" + mParams.mDbName;
  }
  ~BenchBuild() {
    mConnection.reset();
    if (!mParams.mDbName.empty()) qz::pg::qzPostgreConnection::DropPgDb(mParams);
    std::error_code ignored;
    if (!mFolder.empty()) std::filesystem::remove_all(mFolder, ignored);
  }

private:
  BenchBuild() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    mParams.mHost = env("PGHOST", "127.0.0.1");
    mParams.mPort = std::uint32_t(std::atoi(env("PGPORT", "5432").c_str()));
    mParams.mUser = env("PGUSER", "test");
    mParams.mDbName = "livegen_dump_bench_" + std::to_string(::getpid());
    std::string pattern = "/tmp/livegen-dump-bench.XXXXXX";
    if (::mkdtemp(pattern.data())) mFolder = pattern;
    livegentest::SynthBuild synth;
    synth.geometries = kGeometries;
    synth.sourceModels = 20000;
    synth.materials = 1000;
    if (mFolder.empty() || !qz::pg::qzPostgreConnection::CreatePgDb(mParams)) return;
    auto connection = std::make_unique<qz::pg::qzPostgreConnection>(mParams);
    if (!connection->open()) return;
    qz::pg::qzPostgreSynchronousGenericQuery query(*connection);
    query.setDebugLoggingEnabled(false);
    if (query.execSynchronous(synth.sql())) mConnection = std::move(connection);
  }

  qz::pg::qzPostgreConnectionParameters mParams;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
  std::string mFolder;
};

void BM_DumpDBTablesUtf8(benchmark::State& state) {
  BenchBuild& build = BenchBuild::get();
  if (!build.connection()) return state.SkipWithError("no build database (PG* variables, tools/pgtestcluster.sh)");
  bool cancel = false;
  for (auto _ : state)
    if (!of::ofGeometricDbCache::DumpDBTablesUtf8(*build.connection(), build.folder(), cancel))
      return state.SkipWithError("dump failed");
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kGeometries);
}

/// The dump's geometry statement through COPY ... (FORMAT binary), every
/// chunk written to a file as it arrives.
void BM_LibpqBinaryCopyOfTheGeometries(benchmark::State& state) {
  BenchBuild& build = BenchBuild::get();
  if (!build.connection()) return state.SkipWithError("no build database (PG* variables, tools/pgtestcluster.sh)");
  PGconn* conn = PQconnectdb(build.conninfo().c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    PQfinish(conn);
    return state.SkipWithError("libpq connection");
  }
  const std::string path = build.folder() + "/geometries.copy";
  for (auto _ : state) {
    PGresult* result = PQexec(conn, "COPY (SELECT geom_id, xform, aabb, source_model_build_id, "
                                    "obb FROM \"ZeRirAro\".\"Geometries\" NATURAL INNER "
                                    "JOIN \"ZeRirAro\".\"SourceModels\" ORDER BY geom_id) TO STDOUT (FORMAT binary)");
    const bool started = PQresultStatus(result) == PGRES_COPY_OUT;
    PQclear(result);
    if (!started) break;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    char* chunk = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &chunk, 0)) > 0) {
      std::fwrite(chunk, 1, std::size_t(length), file);
      PQfreemem(chunk);
    }
    std::fclose(file);
    while ((result = PQgetResult(conn)) != nullptr) PQclear(result);
  }
  PQfinish(conn);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * kGeometries);
}

} // namespace

BENCHMARK(BM_DumpDBTablesUtf8)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_LibpqBinaryCopyOfTheGeometries)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
