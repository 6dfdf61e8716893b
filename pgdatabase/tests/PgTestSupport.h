#pragma once

// Small helpers of the qzPgDatabase tests.

#include "PgTestCluster.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreResult.h>

#include <libpq-fe.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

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
