// Bulk loads and restores beside raw libpq, libpqxx and the server's own
// tools. Needs a server through the PG* variables, for example:
//   tools/pgtestcluster.sh run build/release/bin/qzPgDatabaseBench --benchmark_filter='Copy|Restore'
//
// Copy: 1 M rows (int8, text of 32 bytes, int2, bytea of 200 bytes) into an
// unlogged table: our writer feeding a generic query's COPY FROM STDIN,
// the same bytes built by hand and sent with PQputCopyData, and libpqxx's
// stream_to (text COPY).
// Restore: a database of QZ_BENCH_RESTORE_MB megabytes (default 1024) of
// such rows, restored with 4 connections from our dump (LZMA, level 9), and
// with pg_restore -j 4 from pg_dump -Fc of the same database.

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreCopyStreamWriter.h>
#include <qzPgDatabase/qzPostgreDump.h>
#include <qzPgDatabase/qzPostgreRestore.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <qzSystem/qzIoDeviceByteContainer.h>
#include <qzSystem/qzSystemInit.h>

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <pqxx/pqxx>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace qz::pg;

constexpr int kCopyRows = 1000000;

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

qzPostgreConnectionParameters Params(const std::string& database) {
  qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = database;
  return p;
}

std::string ConnInfo(const std::string& database) {
  const auto p = Params(database);
  return "host=" + p.mHost + " port=" + std::to_string(p.mPort) + " user=" + p.mUser +
         " dbname=" + database;
}

void Initialize() {
  static const bool done = [] {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    return true;
  }();
  (void)done;
}

const std::string kName(32, 'n');
const std::vector<char> kData(200, '\x5A');

// Leaves an empty table. The timed loops never empty it again, so rows add up if a case runs more
// than one iteration.
bool Prepare(qzPostgreConnection& connection) {
  qzPostgreSynchronousGenericQuery query(connection);
  query.setDebugLoggingEnabled(false);
  return query.execSynchronous("DROP TABLE IF EXISTS bench_copy; CREATE UNLOGGED TABLE bench_copy "
                               "(id int8, name text, kind int2, data bytea)");
}

/// Generates rows through our writer as the COPY asks for bytes.
struct WriterSource {
  // Bytes before mAt have been handed out; those from mAt on still wait. mBuffer is declared
  // before mDevice, which is constructed over it.
  std::vector<char> mBuffer;
  std::size_t mAt = 0;
  int mRow = 0;
  bool mTrailer = false;
  qz::qzIoDeviceByteContainer<std::vector<char>> mDevice{mBuffer};
  qzPostgreCopyStreamWriter mWriter;

  WriterSource() {
    // The writer gets the address of mDevice, so a WriterSource has to stay where it was
    // constructed. The 4 matches the four values streamed per tuple.
    mWriter.setParameters(&mDevice, 4);
    mWriter << pgStreamFileHeader();
  }
  // Fills the buffer until it covers the request, then copies out at most size bytes. After the
  // footer the rest drains over as many calls as it takes, and the next call returns 0. If 59
  // bytes wait and 1000 are asked for, four rows of 260 bytes bring the unread part to 1099, so 99
  // remain for the next call.
  static int Read(qzPostgreQueryInterface*, char* out, int size, std::string*, void* self) {
    auto* s = static_cast<WriterSource*>(self);
    while (s->mBuffer.size() - s->mAt < static_cast<std::size_t>(size) && !s->mTrailer) {
      if (s->mRow == kCopyRows) {
        s->mWriter << pgStreamFileFooter();
        s->mTrailer = true;
        break;
      }
      // The mask keeps the value in the range of int2: row 32767 gives 32767 and row 32768 starts
      // again at 0.
      s->mWriter << pgStreamTupleBegin() << static_cast<long long>(s->mRow) << kName
                 << static_cast<short>(s->mRow & 0x7FFF) << kData << pgStreamTupleEnd();
      ++s->mRow;
    }
    const std::size_t n = std::min(s->mBuffer.size() - s->mAt, static_cast<std::size_t>(size));
    std::memcpy(out, s->mBuffer.data() + s->mAt, n);
    s->mAt += n;
    if (s->mAt > (1u << 20)) { // keep the buffer small
      // Erasing moves the unread tail to the front, so it waits until more than 1 MiB has been
      // consumed instead of running on each call. The read offset and the device's write position
      // both have to follow, or the next row would not land right behind the tail.
      s->mBuffer.erase(s->mBuffer.begin(), s->mBuffer.begin() + static_cast<std::ptrdiff_t>(s->mAt));
      s->mAt = 0;
      s->mDevice.seekp(static_cast<std::int64_t>(s->mBuffer.size()), qz::qzIoDevice::FROM_BEGIN);
    }
    return static_cast<int>(n);
  }
};

void BM_Copy_qzPostgreCopyStreamWriter(benchmark::State& state) {
  Initialize();
  qzPostgreConnection connection(Params(Env("PGDATABASE", "postgres")));
  if (!connection.open() || !Prepare(connection)) return state.SkipWithError("no server");
  for (auto _ : state) {
    WriterSource source;
    qzPostgreSynchronousGenericQuery query(connection);
    query.setDebugLoggingEnabled(false);
    if (!query.execSynchronous("COPY bench_copy FROM STDIN WITH BINARY", &WriterSource::Read,
                               nullptr, &source))
      state.SkipWithError(query.getLastErrorMsg().c_str());
  }
  // A rate is this number divided by the elapsed time, which fits because the case is registered
  // with one iteration.
  state.counters["rows/s"] = benchmark::Counter(kCopyRows, benchmark::Counter::kIsRate);
}

// Appends the bytes as they are; callers convert integers to network order first.
void PutBig(std::vector<char>& out, const void* value, std::size_t size) {
  const char* bytes = static_cast<const char*>(value);
  out.insert(out.end(), bytes, bytes + size);
}

void BM_Copy_RawLibpq(benchmark::State& state) {
  PGconn* pg = PQconnectdb(ConnInfo(Env("PGDATABASE", "postgres")).c_str());
  if (PQstatus(pg) != CONNECTION_OK) return state.SkipWithError("no server");
  PQclear(PQexec(pg, "DROP TABLE IF EXISTS bench_copy; CREATE UNLOGGED TABLE bench_copy "
                     "(id int8, name text, kind int2, data bytea)"));
  for (auto _ : state) {
    PQclear(PQexec(pg, "COPY bench_copy FROM STDIN WITH BINARY"));
    std::vector<char> buffer;
    buffer.reserve(1 << 17);
    // The signature takes 11 bytes; the other 8, flags and extension length, are zero because the
    // initializer is shorter than the array.
    const char header[19] = {'P', 'G', 'C', 'O', 'P', 'Y', '\n', '\377', '\r', '\n', 0};
    PutBig(buffer, header, sizeof header);
    for (int row = 0; row < kCopyRows; ++row) {
      const std::uint16_t fields = htons(4);
      PutBig(buffer, &fields, 2);
      // Each value is preceded by its length as a 32-bit word, so a row takes 2 + 12 + 36 + 6 +
      // 204 = 260 bytes.
      const std::uint32_t l8 = htonl(8), l32 = htonl(32), l2 = htonl(2), l200 = htonl(200);
      const std::uint64_t id = htobe64(static_cast<std::uint64_t>(row));
      const std::uint16_t kind = htons(static_cast<std::uint16_t>(row & 0x7FFF));
      PutBig(buffer, &l8, 4);
      PutBig(buffer, &id, 8);
      PutBig(buffer, &l32, 4);
      PutBig(buffer, kName.data(), 32);
      PutBig(buffer, &l2, 4);
      PutBig(buffer, &kind, 2);
      PutBig(buffer, &l200, 4);
      PutBig(buffer, kData.data(), 200);
      // Sends in batches of just over 64 KiB: the header and 252 rows make 19 + 65520 = 65539
      // bytes, the first size to pass 65536. Clearing keeps the capacity, so the reserved 128 KiB
      // is reused.
      if (buffer.size() >= (1 << 16)) {
        PQputCopyData(pg, buffer.data(), static_cast<int>(buffer.size()));
        buffer.clear();
      }
    }
    // Two 0xFF bytes are a field count of -1, which ends the binary stream.
    buffer.push_back('\377');
    buffer.push_back('\377');
    PQputCopyData(pg, buffer.data(), static_cast<int>(buffer.size()));
    // The connection takes no new command until PQgetResult has returned null, hence the loop that
    // follows.
    PQputCopyEnd(pg, nullptr);
    while (PGresult* result = PQgetResult(pg)) PQclear(result);
  }
  PQfinish(pg);
  state.counters["rows/s"] = benchmark::Counter(kCopyRows, benchmark::Counter::kIsRate);
}

void BM_Copy_LibpqxxStreamTo(benchmark::State& state) {
  pqxx::connection connection(ConnInfo(Env("PGDATABASE", "postgres")));
  {
    pqxx::nontransaction tx(connection);
    tx.exec("DROP TABLE IF EXISTS bench_copy; CREATE UNLOGGED TABLE bench_copy "
            "(id int8, name text, kind int2, data bytea)");
  }
  // Text COPY takes bytea as \x and two digits per byte, so the 200 bytes become 402 characters.
  // The string is built once, outside the timing.
  std::string hex = "\\x";
  for (const char c : kData) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[(static_cast<unsigned char>(c) >> 4) & 15];
    hex += digits[static_cast<unsigned char>(c) & 15];
  }
  for (auto _ : state) {
    pqxx::work tx(connection);
    pqxx::stream_to stream(tx, "bench_copy");
    for (int row = 0; row < kCopyRows; ++row)
      stream << std::make_tuple(static_cast<long long>(row), kName, static_cast<short>(row & 0x7FFF), hex);
    // This ends the COPY; the transaction cannot commit while it is still open.
    stream.complete();
    tx.commit();
  }
  state.counters["rows/s"] = benchmark::Counter(kCopyRows, benchmark::Counter::kIsRate);
}

// The loading happens in the server process, so wall time counts rather than the client's CPU
// time.
BENCHMARK(BM_Copy_qzPostgreCopyStreamWriter)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy_RawLibpq)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Copy_LibpqxxStreamTo)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Restore.

struct RestoreData {
  // The process id keeps parallel runs apart. The two paths below are built from mSource, so it
  // has to be declared first.
  std::string mSource = "bench_restore_src_" + std::to_string(getpid());
  std::string mOurs = "/tmp/" + mSource + ".pg";
  std::string mTheirs = "/tmp/" + mSource + ".fc";
  std::string mBin;
  bool mReady = false;

  RestoreData() {
    Initialize();
    qzPostgreConnection probe(Params("postgres"));
    if (!probe.open()) return;
    std::string version;
    probe.getServerVersionWithRevision(version);
    // Keeps the part before the first dot, so 16.4 gives /usr/lib/postgresql/16/bin/. The tools
    // are matched to the server because pg_dump refuses a server of a newer major version than its
    // own.
    mBin = "/usr/lib/postgresql/" + version.substr(0, version.find('.')) + "/bin/";
    qzPostgreConnection::DropPgDb(Params(mSource));
    if (!qzPostgreConnection::CreatePgDb(Params(mSource))) return;
    qzPostgreConnection connection(Params(mSource));
    if (!connection.open()) return;
    const long long megabytes = std::atoll(Env("QZ_BENCH_RESTORE_MB", "1024").c_str());
    // Counts 280 bytes a row: 1024 MB give 3834792 rows, and each of the two tables gets 1917396.
    const long long rows = megabytes * 1024 * 1024 / 280;
    qzPostgreSynchronousGenericQuery query(connection);
    query.setDebugLoggingEnabled(false);
    // An md5 text has 32 hex digits, so twelve copies decode to 192 bytes. INCLUDING ALL gives t2
    // the primary key as well, so both tables have an index to rebuild.
    if (!query.execSynchronous(
            "CREATE SCHEMA \"Metadata\"; CREATE TABLE \"Metadata\".t1 (id int8 PRIMARY KEY, name text, "
            "kind int2, data bytea); CREATE TABLE \"Metadata\".t2 (LIKE \"Metadata\".t1 INCLUDING ALL); "
            "INSERT INTO \"Metadata\".t1 SELECT g, md5(g::text), (g % 100)::int2, "
            "decode(repeat(md5(g::text), 12), 'hex') FROM generate_series(1, " +
            std::to_string(rows / 2) + ") g; INSERT INTO \"Metadata\".t2 SELECT * FROM \"Metadata\".t1"))
      return;
    if (!qzPostgreDump::dumpDb({"Metadata"}, Params(mSource), 259, 9, mOurs, 0, 0)) return;
    const auto p = Params(mSource);
    const std::string common = " -h " + p.mHost + " -p " + std::to_string(p.mPort) + " -U " + p.mUser;
    // The single quotes are for the shell and the double quotes reach pg_dump, which would
    // otherwise fold the name to lower case and find no schema.
    if (std::system((mBin + "pg_dump -Fc" + common + " -n '\"Metadata\"' -f " + mTheirs + " " + mSource).c_str()) != 0)
      return;
    mReady = true;
  }
  // Runs at process exit, as the object is a static local, and also after a constructor that
  // returned early; removing a file that was never written just returns an error that is ignored.
  ~RestoreData() {
    qzPostgreConnection::DropPgDb(Params(mSource));
    std::remove(mOurs.c_str());
    std::remove(mTheirs.c_str());
  }
};

// Built at the first call, so a run filtered to the Copy cases does not create the database or the
// dumps.
RestoreData& Restore() {
  static RestoreData data;
  return data;
}

void BM_Restore_qzPostgreRestore4(benchmark::State& state) {
  RestoreData& data = Restore();
  if (!data.mReady) return state.SkipWithError("no server or no dump");
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = data.mSource + "_ours";
    qzPostgreConnection::DropPgDb(Params(target));
    qzPostgreConnection::CreatePgDb(Params(target));
    state.ResumeTiming();
    if (!qzPostgreRestore::restore(Params(target), data.mOurs, {}, 4, false, nullptr))
      state.SkipWithError("restore failed");
    state.PauseTiming();
    qzPostgreConnection::DropPgDb(Params(target));
    // The timer has to run again here, because the loop stops it itself when the iterations are
    // over.
    state.ResumeTiming();
  }
}

void BM_Restore_PgRestoreJ4(benchmark::State& state) {
  RestoreData& data = Restore();
  if (!data.mReady) return state.SkipWithError("no server or no dump");
  const auto p = Params("postgres");
  const std::string common = " -h " + p.mHost + " -p " + std::to_string(p.mPort) + " -U " + p.mUser;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string target = data.mSource + "_theirs";
    qzPostgreConnection::DropPgDb(Params(target));
    qzPostgreConnection::CreatePgDb(Params(target));
    state.ResumeTiming();
    // The time includes starting the shell and pg_restore. With --no-owner the objects stay with
    // the connecting user.
    if (std::system((data.mBin + "pg_restore -j 4 --no-owner" + common + " -d " + target + " " + data.mTheirs).c_str()) != 0)
      state.SkipWithError("pg_restore failed");
    state.PauseTiming();
    qzPostgreConnection::DropPgDb(Params(target));
    state.ResumeTiming();
  }
}

BENCHMARK(BM_Restore_qzPostgreRestore4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Restore_PgRestoreJ4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
