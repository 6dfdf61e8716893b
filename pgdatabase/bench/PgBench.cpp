// Result reads and small prepared statements, beside libpqxx (benchmark
// only) and raw libpq on the same server and the same rows. Needs a server
// through the PG* variables, for example:
//   tools/pgtestcluster.sh run build/release/bin/qzPgDatabaseBench
//
// Reads: 1 M rows (int8, bytea of 64 bytes, int4[8]); each library reads
// every value of every row with its own getters (ours and raw libpq from the
// binary form, libpqxx from the text form it fetches). "FetchAndRead" times
// the whole job on every side: the query on its own connection, the wait
// for the rows and the reads. "Read" times the reads alone over a result
// fetched once before. Statements: 10 k runs of a prepared one-row SELECT on
// one connection. Every case runs for at least a few seconds of iterations,
// so that repetitions have something to agree on.
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousBinaryQuery.h>

#include <qzSystem/qzSystemInit.h>

#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <pqxx/pqxx>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Has to equal the count written out in generate_series below; Data and the fetch cases compare
// row counts with it.
constexpr int kRows = 1000000;
constexpr int kStatements = 10000;
// Row i holds i, 64 bytes of 0xAB and the eight numbers from i to i + 7.
const char* const kRowsSql =
    "SELECT i::int8, decode(repeat('ab', 64), 'hex'), "
    "ARRAY[i, i + 1, i + 2, i + 3, i + 4, i + 5, i + 6, i + 7]::int4[] "
    "FROM generate_series(1, 1000000) i";

std::string Env(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

qz::pg::qzPostgreConnectionParameters Params() {
  qz::pg::qzPostgreConnectionParameters p;
  p.mHost = Env("PGHOST", "127.0.0.1");
  p.mPort = static_cast<std::uint32_t>(std::atoi(Env("PGPORT", "5432").c_str()));
  p.mUser = Env("PGUSER", "test");
  p.mDbName = Env("PGDATABASE", "postgres");
  return p;
}

std::string ConnInfo() {
  const auto p = Params();
  return "host=" + p.mHost + " port=" + std::to_string(p.mPort) + " user=" + p.mUser +
         " dbname=" + p.mDbName;
}

struct Data {
  qz::pg::qzPostgreConnection mConnection{Params()};
  // Declared after mConnection, so it is destroyed before the connection it was built on.
  std::unique_ptr<qz::pg::qzPostgreSynchronousBinaryQuery> mQuery;
  std::unique_ptr<pqxx::connection> mPqxx;
  pqxx::result mPqxxRows;
  PGconn* mRaw = nullptr;
  bool mReady = false;

  Data() {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    if (!mConnection.open()) return;
    mQuery = std::make_unique<qz::pg::qzPostgreSynchronousBinaryQuery>(mConnection);
    mQuery->setDebugLoggingEnabled(false);
    if (!mQuery->execSynchronous(kRowsSql)) return;
    mPqxx = std::make_unique<pqxx::connection>(ConnInfo());
    // The transaction ends with the constructor, which frees mPqxx for the benchmarks' own
    // transactions.
    pqxx::nontransaction tx(*mPqxx);
    mPqxxRows = tx.exec(kRowsSql);
    mRaw = PQconnectdb(ConnInfo().c_str());
    // A wrong row count means not ready too, since two of the readers loop to kRows without asking
    // the result for its size.
    mReady = mQuery->getResult().getRowCount() == kRows && mPqxxRows.size() == kRows &&
             PQstatus(mRaw) == CONNECTION_OK;
  }
  // After an early return mRaw is still null, which PQfinish accepts.
  ~Data() { PQfinish(mRaw); }
};

Data& Shared() {
  static Data data;
  return data;
}

// Call it before touching the rest of Shared(): when it returns false, mQuery or mPqxx may be
// null. The first call also fetches the rows, ahead of the timed loop.
bool Ready(benchmark::State& state) {
  if (Shared().mReady) return true;
  state.SkipWithError("no server (set PG* or run through tools/pgtestcluster.sh run)");
  return false;
}

// Folds the id, the length and last byte of the bytea and the last array element into one sum, so
// that the reads have a result that is used. Row i adds i + 64 - 85 + i + 7 where char is signed,
// which is -12 for the first row. The other two overloads have to add up the same things in the
// same way, as checkSum compares the totals.
std::int64_t readRows(const qz::pg::qzPostgreResult& result, std::vector<std::int32_t>& array) {
  std::int64_t sum = 0;
  for (int r = 0; r < kRows; ++r) {
    sum += result.getValueAsInt64(r, 0);
    int length = 0;
    const char* bytes = result.getValueAsByteaConstRef(r, 1, length);
    sum += length + bytes[length - 1];
    result.getValueAsInt32Array(r, 2, array);
    sum += array[7];
  }
  return sum;
}

// Copies first because the values in a result need not be aligned for their type; the swap assumes
// a little-endian host.
std::uint32_t Be32(const char* p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return __builtin_bswap32(v);
}

// The floor: PQgetvalue and byte swaps, with only the checks a careless
// reader would make.
std::int64_t readRows(const PGresult* result, std::vector<std::int32_t>& array) {
  std::int64_t sum = 0;
  for (int r = 0; r < kRows; ++r) {
    std::uint64_t v;
    std::memcpy(&v, PQgetvalue(result, r, 0), 8);
    sum += static_cast<std::int64_t>(__builtin_bswap64(v));
    const int length = PQgetlength(result, r, 1);
    sum += length + PQgetvalue(result, r, 1)[length - 1];
    const char* a = PQgetvalue(result, r, 2);
    // A binary array starts with 12 bytes for dimensions, null flag and element type, then the
    // element count at 12 and the lower bound at 16. Elements follow from 20, each with a 4-byte
    // length before its 4-byte value, so element 7 is read at 20 + 56 + 4 = 80. This holds for one
    // dimension without nulls, which is what kRowsSql selects.
    const std::uint32_t count = Be32(a + 12);
    array.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      array[i] = static_cast<std::int32_t>(Be32(a + 20 + i * 8 + 4));
    sum += array[7];
  }
  return sum;
}

std::int64_t readRows(const pqxx::result& rows, std::vector<std::int32_t>& array) {
  std::int64_t sum = 0;
  for (const pqxx::row& row : rows) {
    sum += row[0].as<std::int64_t>();
    const pqxx::binarystring bytes(row[1]);
    // The bytes come unsigned here; the cast to char makes 0xAB count as it does in the other
    // readers, -85 where char is signed, and not 171.
    sum += static_cast<std::int64_t>(bytes.size()) + static_cast<char>(bytes.data()[bytes.size() - 1]);
    // The numbers are appended below, so those of the previous row must go first; the capacity
    // stays.
    array.clear();
    pqxx::array_parser parser = row[2].as_array();
    // The parser also reports the start and end of the array; only string_value carries a number.
    for (auto item = parser.get_next(); item.first != pqxx::array_parser::juncture::done;
         item = parser.get_next())
      if (item.first == pqxx::array_parser::juncture::string_value) {
        std::int32_t value = 0;
        pqxx::from_string(item.second, value);
        array.push_back(value);
      }
    sum += array[7];
  }
  return sum;
}

/// Every side reads the same sum from the same rows.
void checkSum(benchmark::State& state, std::int64_t sum) {
  // Computed once, at the first call, from the binary result kept in Data, so the raw and the text
  // reader are held to the same number.
  static const std::int64_t expected = [] {
    std::vector<std::int32_t> array;
    return readRows(Shared().mQuery->getResult(), array);
  }();
  if (sum != expected) state.SkipWithError("wrong values read");
  benchmark::DoNotOptimize(sum);
}

void BM_ReadRows_qzPostgreResult(benchmark::State& state) {
  if (!Ready(state)) return;
  // Lives outside the loop so that its memory is reused from row to row and between iterations.
  std::vector<std::int32_t> array;
  for (auto _ : state) checkSum(state, readRows(Shared().mQuery->getResult(), array));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadRows_RawLibpq(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::int32_t> array;
  // The handle is the PGresult behind the same stored rows and selects the raw overload, so this
  // case and the one above read the same data.
  for (auto _ : state) checkSum(state, readRows(Shared().mQuery->getResult().getHandle(), array));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_ReadRows_Libpqxx(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::int32_t> array;
  for (auto _ : state) checkSum(state, readRows(Shared().mPqxxRows, array));
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchAndReadRows_qzPostgre(benchmark::State& state) {
  if (!Ready(state)) return;
  // A query object of its own leaves the rows in mQuery alone, which checkSum and the Read cases
  // still need.
  qz::pg::qzPostgreSynchronousBinaryQuery query(Shared().mConnection);
  query.setDebugLoggingEnabled(false);
  std::vector<std::int32_t> array;
  for (auto _ : state) {
    if (!query.execSynchronous(kRowsSql) || query.getResult().getRowCount() != kRows) {
      state.SkipWithError("query failed");
      // SkipWithError does not leave the loop by itself.
      break;
    }
    checkSum(state, readRows(query.getResult(), array));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchAndReadRows_RawLibpq(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::int32_t> array;
  for (auto _ : state) {
    // The last argument asks for binary results, which the raw readRows depends on.
    PGresult* result = PQexecParams(Shared().mRaw, kRowsSql, 0, nullptr, nullptr, nullptr, nullptr, 1);
    if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != kRows) {
      PQclear(result);
      state.SkipWithError("query failed");
      break;
    }
    checkSum(state, readRows(result, array));
    // Freed within the iteration, so the results do not pile up and the release is timed too.
    PQclear(result);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_FetchAndReadRows_Libpqxx(benchmark::State& state) {
  if (!Ready(state)) return;
  std::vector<std::int32_t> array;
  for (auto _ : state) {
    // Made anew and destroyed in each iteration; a pqxx connection allows one transaction at a
    // time.
    pqxx::nontransaction tx(*Shared().mPqxx);
    const pqxx::result rows = tx.exec(kRowsSql);
    if (rows.size() != kRows) {
      state.SkipWithError("query failed");
      break;
    }
    checkSum(state, readRows(rows, array));
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_PreparedStatements_qzPostgre(benchmark::State& state) {
  if (!Ready(state)) return;
  qz::pg::qzPostgreSynchronousBinaryQuery query(Shared().mConnection);
  query.setDebugLoggingEnabled(false);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (int i = 0; i < kStatements; ++i) {
      // Statement and parameter are set again for each run, so that cost is part of the
      // measurement. Parameters count from 1, while the result's columns count from 0. With i from
      // 0 to 9999 the sum is 50005000.
      query.setStatement("SELECT $1::int8 + 1", {qz::pg::PG_INT8}, true);
      query.setParameterValueAsInt64(1, i);
      if (!query.exec()) state.SkipWithError("exec failed");
      sum += query.getResult().getValueAsInt64(0, 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

void BM_PreparedStatements_Libpqxx(benchmark::State& state) {
  if (!Ready(state)) return;
  pqxx::connection& connection = *Shared().mPqxx;
  connection.prepare("bench_plus_one", "SELECT $1::int8 + 1");
  for (auto _ : state) {
    std::int64_t sum = 0;
    // One transaction object spans the whole batch; as a nontransaction it adds no BEGIN or
    // COMMIT.
    pqxx::nontransaction tx(connection);
    for (int i = 0; i < kStatements; ++i)
      sum += tx.exec_prepared("bench_plus_one", static_cast<std::int64_t>(i))[0][0].as<std::int64_t>();
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kStatements);
}

} // namespace

// The Read cases touch only memory of this process, so CPU time is the measure; the cases further
// down wait for the server and use wall time.
BENCHMARK(BM_ReadRows_qzPostgreResult)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRows_RawLibpq)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadRows_Libpqxx)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FetchAndReadRows_qzPostgre)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAndReadRows_RawLibpq)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FetchAndReadRows_Libpqxx)->MinTime(4.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparedStatements_qzPostgre)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PreparedStatements_Libpqxx)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
