#pragma once

// Small helpers of the qzPgDatabase tests.

#include "PgTestCluster.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <qzSystem/qzLog.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qzpgtest {

/// An open connection to a database of the test cluster.
inline std::unique_ptr<qz::pg::qzPostgreConnection> Open(const std::string& database = "postgres") {
  auto connection = std::make_unique<qz::pg::qzPostgreConnection>(Params(database));
  EXPECT_TRUE(connection->open()) << connection->getLastError();
  return connection;
}

/// A one-row, one-column result built on the client, as the server would
/// send it: `binary` form, column type `oid`, the cell's bytes (null: NULL).
inline void MakeResult(qz::pg::qzPostgreResult& result, std::uint32_t oid, bool binary,
                       const char* data, int length) {
  PGresult* made = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
  PGresAttDesc column{};
  column.name = const_cast<char*>("value");
  column.typid = oid;
  column.format = binary ? 1 : 0;
  column.typlen = -1;
  column.atttypmod = -1;
  PQsetResultAttrs(made, 1, &column);
  PQsetvalue(made, 0, 0, const_cast<char*>(data), data ? length : -1);
  result.setResult(made);
}

} // namespace qzpgtest

namespace qzpgtest {

/// Polls `done` every 10 ms until it holds or `timeoutMs` passed.
template <class Done> bool WaitFor(Done&& done, int timeoutMs = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

/// Runs one statement on a raw libpq connection of the cluster (a second
/// session beside the one under test); answers the first cell or "ERROR".
inline std::string RawQuery(const std::string& sql, const std::string& database = "postgres") {
  const ClusterFacts& facts = Cluster();
  const std::string conninfo = "host=" + facts.mHost + " port=" + std::to_string(facts.mPort) +
                               " user=" + facts.mUser + " dbname=" + database;
  PGconn* pg = PQconnectdb(conninfo.c_str());
  PGresult* result = PQexec(pg, sql.c_str());
  std::string answer = "ERROR";
  const ExecStatusType status = PQresultStatus(result);
  if (status == PGRES_TUPLES_OK && PQntuples(result) > 0)
    answer = PQgetvalue(result, 0, 0);
  else if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
    answer.clear();
  PQclear(result);
  PQfinish(pg);
  return answer;
}

/// Collects what the process logger writes while it lives.
class LogCapture {
public:
  LogCapture() { qz::qzLog::edit().installCustomHandler(&Handle, this); }
  ~LogCapture() { qz::qzLog::edit().installCustomHandler(nullptr, nullptr); }
  std::string all() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mText;
  }

private:
  static void Handle(const std::string& message, qz::qzLogType, const std::string&, void* self) {
    auto* capture = static_cast<LogCapture*>(self);
    std::lock_guard<std::mutex> lock(capture->mMutex);
    capture->mText += message + "\n";
  }
  mutable std::mutex mMutex;
  std::string mText;
};

} // namespace qzpgtest
