#pragma once

// The PostgreSQL cluster of the test run: the one the ctest fixture started
// (its facts in the file QZ_PG_TEST_ENV), or, when the program runs alone, a
// cluster of its own started on first use and stopped at exit.

#include <qzPgDatabase/qzPostgreConnectionParameters.h>

#include <cstdint>
#include <string>

namespace qzpgtest {

struct ClusterFacts {
  std::string mHost;
  std::uint32_t mPort = 0;
  std::string mUser;
  std::string mCaFile;      // the CA that signed the server's "localhost" certificate
  std::string mOtherCaFile; // a CA that signed nothing the server holds
};

/// Fails the calling test (and answers empty facts) when no cluster can run.
const ClusterFacts& Cluster();

/// Parameters of a database of the cluster (TLS not required).
qz::pg::qzPostgreConnectionParameters Params(const std::string& database = "postgres");

/// A name unique to this test process ("prefix_<pid>"), for channels, tables
/// and databases that tests running in parallel processes must not share.
std::string Unique(const std::string& prefix);

} // namespace qzpgtest
