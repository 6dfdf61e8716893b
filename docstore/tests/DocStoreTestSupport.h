#pragma once

// Document stores of the test cluster for the document-store tests: each
// test gets a fresh database made by the library's own scripts, dropped at
// its end.

#include "PgTestSupport.h"

#include "DocStoreContentCodec.h"

#include <PgRecordStore/DocStoreRiver.h>
#include <PgRecordStore/DocStoreUploader.h>

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreConnectionPool.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>
#include <qzSystem/qzResourceRegistry.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::proxy {
namespace impl {
class RiverClock;
}
/// Reaches a registry's clock (friend of the class).
struct DocStoreRiverTestAccess {
  static void SetClock(DocStoreRiver& river, const impl::RiverClock* clock);
  static int WorkerCount(const DocStoreRiver& river) { return static_cast<int>(river.mWorkers.size()); }
  static int BatchSize(const DocStoreRiver& river) { return river.mBatchSize; }
};
} // namespace kv::proxy

namespace docstoretest {

/// Runs a whole SQL text (several statements) on a database; the error text or empty.
std::string RunScript(const std::string& sql, const std::string& database);

/// Makes a database and runs the two store scripts on it (the group role the
/// rights name is made first when the cluster lacks it).
bool CreateDocStore(const std::string& database);
void DropDatabase(const std::string& database);

/// A document's stored content of `json`.
std::vector<char> Content(const std::string& json);
std::string Decoded(const std::vector<char>& content);

/// The type code of the texts the tests use ("conf" 5, "projectdocument" 1, others 0).
short TypeCode(const std::string& type);

struct StoredRow {
  std::int64_t seq;
  std::string docname;
  std::int64_t ts;
  std::int16_t type;
  std::vector<char> content;
};
/// Every row of "DocStore"."Documents", by seq.
std::vector<StoredRow> Rows(const std::string& database);

/// A fresh store per test, with a pool and parameters for it.
class DocStoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  /// Another store, dropped with the test's.
  std::string makeStore(const std::string& suffix);
  qz::pg::qzPostgreConnectionParameters params(const std::string& database) const {
    return qzpgtest::Params(database);
  }
  /// Stores documents (name, ts, json) through an uploader in one batch.
  void store(const std::string& database,
             const std::vector<std::tuple<std::string, long long, std::string>>& documents);

  std::string mDatabase;
  qz::pg::qzPostgreConnectionParameters mParameters;
  qz::pg::qzPostgreConnectionPool mPool{"DocStoreTest"};

private:
  std::vector<std::string> mDatabases;
};

} // namespace docstoretest
