#pragma once

// A build database of the test run's PostgreSQL cluster.

#include "PgTestCluster.h"

#include <qzPgDatabase/qzPostgreConnection.h>
#include <qzPgDatabase/qzPostgreSynchronousGenericQuery.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace livegentest {

/// A build database of the test cluster, filled from SQL, dropped at the end.
class BuildDatabase {
public:
  /// name tells apart the databases one test holds at once.
  explicit BuildDatabase(const std::string& sql, const std::string& name = "livegen")
      : BuildDatabase(sql, qzpgtest::Params(qzpgtest::Unique(name))) {}
  /// On the cluster and database that `params` name.
  BuildDatabase(const std::string& sql, const qz::pg::qzPostgreConnectionParameters& params) : mParams(params) {
    qz::pg::qzPostgreConnection::DropPgDb(mParams);
    EXPECT_TRUE(qz::pg::qzPostgreConnection::CreatePgDb(mParams));
    mConnection = std::make_unique<qz::pg::qzPostgreConnection>(mParams);
    EXPECT_TRUE(mConnection->open());
    qz::pg::qzPostgreSynchronousGenericQuery query(*mConnection);
    EXPECT_TRUE(query.execSynchronous(sql)) << query.getLastErrorMsg();
  }
  ~BuildDatabase() {
    mConnection.reset();
    qz::pg::qzPostgreConnection::DropPgDb(mParams);
  }
  qz::pg::qzPostgreConnection& connection() { return *mConnection; }
  const qz::pg::qzPostgreConnectionParameters& parameters() const { return mParams; }

private:
  qz::pg::qzPostgreConnectionParameters mParams;
  std::unique_ptr<qz::pg::qzPostgreConnection> mConnection;
};

} // namespace livegentest
