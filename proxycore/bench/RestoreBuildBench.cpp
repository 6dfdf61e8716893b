// The build restore beside PostgreSQL's own pg_restore -j of the same build.
// A source database of QZ_BUILD_BENCH_LEAVES instance leaves (default
// 8,000,000 leaves, about 1 GB with its indexes once restored) is dumped by
// createPgDump; restoreBuild installs it with 8 threads (the index step is
// reported alone, from the restore's own report). The yardstick is
// pg_restore -j 8 of a directory-format pg_dump of the restored build,
// indexes included, into a database holding the same extensions.
// Needs a cluster that offers the extension stand-ins, for example:
//   tools/pgtestcluster.sh start-ext /tmp/ext.env && set -a && . /tmp/ext.env && set +a
//   build/dev/bin/DaemonRelayCoreBench --benchmark_filter=Build

#include <DaemonRelayCore/DaemonRelayCoreInit.h>
#include <DaemonRelayCore/ServersSwissKnife.h>

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset, so PGPORT="" still gives 5432.
  return value && *value ? value : fallback;
}

qz::pg::qzPostgreConnectionParameters Server(const std::string& database = "postgres") {
  qz::pg::qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = database;
  return p;
}

// Opens a connection of its own for each call. False stands for a failed connection as well as for
// failed SQL.
bool Run(const std::string& sql, const std::string& database) {
  qz::pg::qzPostgreConnection connection(Server(database));
  if (!connection.open()) return false;
  qz::pg::qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  return query.execSynchronous(sql);
}

// The leaf count is spliced into the script between the raw string pieces. Nodes, geometries,
// transforms and documents get an eighth of it by integer division: 8,000,000 leaves make
// 1,000,000 of each. Leaf i hangs under node i / 8, and node i spans leaves i * 8 to i * 8 + 7, so
// leaf 17 has parent 2, whose range is 16 to 23.
std::string SourceSql(long leaves) {
  const std::string n = std::to_string(leaves);
  return R"SQL(
CREATE SCHEMA "Metadata"; CREATE SCHEMA "ZeRirAro";
CREATE TABLE "Metadata"."PartInstancesLeaves" (instanceid int4, parentid int4, partid int4, subleafmin int4,
  subleafmax int4, depth int4, statusbitfield int4, linkid int4, instanceclassid int4, instancemdid int4,
  geometryinstanceid int4);
CREATE TABLE "Metadata"."PartInstancesNodes" (LIKE "Metadata"."PartInstancesLeaves");
INSERT INTO "Metadata"."PartInstancesLeaves" SELECT i, i / 8, i % 50000, i, i, 12, i % 256, i, i % 3000,
  i, i % 1000000 FROM generate_series(1, )SQL" + n + R"SQL() i;
INSERT INTO "Metadata"."PartInstancesNodes" SELECT i, i / 8, i % 50000, i * 8, i * 8 + 7, 11, 1, i, i % 3000,
  i, 0 FROM generate_series(1, )SQL" + n + R"SQL( / 8) i;
CREATE TABLE "ZeRirAro"."Geometries" (geom_id int4, aabb bytea, obb bytea);
INSERT INTO "ZeRirAro"."Geometries" SELECT i, int4send(i) || int4send(i * 7) || int4send(i * 13) ||
  int4send(i + 1) || int4send(i * 7 + 1) || int4send(i * 13 + 1),
  decode(repeat('00', 12) || repeat('0000803f', 12), 'hex') FROM generate_series(1, )SQL" + n + R"SQL( / 8) i;
CREATE TABLE "Metadata"."PartsChildsXform" (partid int4, linkid int4, xform bytea);
INSERT INTO "Metadata"."PartsChildsXform" SELECT i % 50000, i, NULL FROM generate_series(1, )SQL" + n + R"SQL( / 8) i;
CREATE TABLE "Metadata"."AnnotationDoc2Part" (partid int4, annotationdocid int4);
CREATE TABLE "Metadata"."AnnotationViews" (annotationdocid int4, viewid int4);
CREATE TABLE "Metadata"."JsonExistingMetadataDocuments" (doctypeid int4, docid int8, docname text);
CREATE TABLE "Metadata"."JsonUnknownMetadataDocuments" (doctypeid int4, docid int8, docname text);
INSERT INTO "Metadata"."JsonExistingMetadataDocuments" SELECT 3 + i % 2, i, 'document ' || i
  FROM generate_series(1, )SQL" + n + R"SQL( / 8) i;
CREATE TABLE "ZeRirAro"."BuildProperties" (id int4 PRIMARY KEY, jsondata json);
INSERT INTO "ZeRirAro"."BuildProperties" VALUES (1, '{"projectid": "bench"}');
)SQL";
}

// Starts with a blank, so the result can be appended straight to a command. The caller quotes its
// own arguments.
std::string Shell(const std::string& arguments) {
  return " -h '" + Env("PGHOST", "127.0.0.1") + "' -p " + Env("PGPORT", "5432") + " -U '" +
         Env("PGUSER", "test") + "' " + arguments;
}

/// The prepared fixture: the dump folder of restoreBuild and a pg_dump
/// directory of the restored build.
struct Fixture {
  fs::path mRoot;
  // Names the dump folder below mRoot and also the restored database, which pg_dump reads and the
  // destructor drops.
  std::string mBuild;
  bool mReady = false;

  Fixture() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializeDaemonRelayCoreLibrary();
    // Debug messages stay off except while BM_RestoreBuild runs, which needs one of them.
    qz::qzLog::edit().setLogTypeEnabled(qz::DEBUG, false);
    mRoot = fs::temp_directory_path() / ("restorebuildbench_" + std::to_string(getpid()));
    mBuild = "benchbuild_" + std::to_string(getpid());
    const std::string source = mBuild + "_src";
    const long leaves = std::atol(Env("QZ_BUILD_BENCH_LEAVES", "8000000").c_str());
    kv::deployment::ServersSwissKnife knife(nullptr);
    const bool noCancel = false;
    // Each step needs what the one before it produced, and the first failure skips the rest and
    // leaves mReady false. The directory format is what lets pg_dump and pg_restore work with
    // parallel jobs.
    mReady = qz::pg::qzPostgreConnection::CreatePgDb(Server(source)) && Run(SourceSql(leaves), source) &&
             knife.createPgDump(Server(source), (mRoot / mBuild).string()) &&
             knife.restoreBuild(Server(), (mRoot / mBuild).string(), 8, true, noCancel, {}) &&
             std::system(("pg_dump -Fd -j 8 -n '\"Metadata\"' -n '\"ZeRirAro\"' -f '" + (mRoot / "pgdir").string() + "'" +
                          Shell("'" + mBuild + "'"))
                             .c_str()) == 0;
    // Dropped whether or not the chain succeeded, as the benchmarks work from the dumps alone.
    qz::pg::qzPostgreConnection::DropPgDb(Server(source));
  }
  // Runs at process exit, because the fixture is a function-local static. The "_pg" database is
  // the target of BM_PgRestoreDirectory.
  ~Fixture() {
    qz::pg::qzPostgreConnection::DropPgDb(Server(mBuild));
    qz::pg::qzPostgreConnection::DropPgDb(Server(mBuild + "_pg"));
    // The error_code overload reports a failed removal here instead of throwing out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(mRoot, ignored);
  }
};

/// The index step's milliseconds, read from the restore's debug line
/// "build extra index in ... (Nms) {report}".
std::int64_t gIndexMs = -1;
// Log handler that picks one number out of the message stream. A message starting "build extra
// index in 8 threads (1234ms) " sets gIndexMs to 1234; one that does not match leaves it as it
// was.
void CatchIndexLine(const std::string& message, qz::qzLogType, const std::string&, void*) {
  static const std::regex pattern("^build extra index in .* \\(([0-9]+)ms\\) ");
  std::smatch match;
  if (std::regex_search(message, match, pattern)) gIndexMs = std::stoll(match[1].str());
}

// Built at the first call and shared by both benchmarks, so the costly preparation happens once
// and outside their timed loops.
Fixture& TheFixture() {
  static Fixture fixture;
  return fixture;
}

void BM_RestoreBuild(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.mReady) {
    state.SkipWithError("the fixture build could not be made");
    return;
  }
  kv::deployment::ServersSwissKnife knife(nullptr);
  const bool noCancel = false;
  qz::qzLog& log = qz::qzLog::edit();
  // The line that CatchIndexLine looks for is a debug message and would not arrive with that type
  // switched off.
  log.setLogTypeEnabled(qz::DEBUG, true);
  log.installCustomHandler(&CatchIndexLine, nullptr);
  double indexMs = 0;
  for (auto _ : state) {
    // Reset for each run, so that a run without the index line cannot count the previous run's
    // time again.
    gIndexMs = -1;
    if (!knife.restoreBuild(Server(), (f.mRoot / f.mBuild).string(), 8, true, noCancel, {})) {
      state.SkipWithError("restoreBuild failed");
      // Leaves the loop rather than the function, so the log handler and the debug setting are
      // still restored below.
      break;
    }
    indexMs += static_cast<double>(gIndexMs);
  }
  log.installCustomHandler(nullptr, nullptr);
  log.setLogTypeEnabled(qz::DEBUG, false);
  // Mean over the runs: index steps of 1200, 1300 and 1100 ms give 3600 / 3 = 1200.
  state.counters["index_step_ms"] = benchmark::Counter(indexMs / static_cast<double>(state.iterations()));
}
// Wall time is measured because the work happens in other threads and in the server, which this
// thread's CPU time would not include. The count is fixed at three runs as each one restores the
// whole build.
BENCHMARK(BM_RestoreBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PgRestoreDirectory(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (!f.mReady) {
    state.SkipWithError("the fixture build could not be made");
    return;
  }
  const std::string target = f.mBuild + "_pg";
  for (auto _ : state) {
    // Dropping and creating the target and installing its extensions are kept out of the measured
    // time.
    state.PauseTiming();
    qz::pg::qzPostgreConnection::DropPgDb(Server(target));
    // The extensions go in before pg_restore, since the dump was limited to two schemas and so
    // does not bring them along.
    const bool made = qz::pg::qzPostgreConnection::CreatePgDb(Server(target)) &&
                      Run("CREATE EXTENSION lumerispgrangeoperators VERSION '3.0' CASCADE;"
                          "CREATE EXTENSION lumerispg3doperators VERSION '3.0' CASCADE;"
                          "CREATE EXTENSION lumerispgfdw VERSION '3.0' CASCADE;",
                          target);
    state.ResumeTiming();
    // A target that could not be prepared ends the benchmark with the same message as a pg_restore
    // that exits with a non-zero status.
    if (!made || std::system(("pg_restore -j 8 -d '" + target + "'" + Shell("'" + (f.mRoot / "pgdir").string() + "'"))
                                 .c_str()) != 0) {
      state.SkipWithError("pg_restore failed");
      break;
    }
  }
}
BENCHMARK(BM_PgRestoreDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
