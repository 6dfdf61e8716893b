#pragma once

// The PostgreSQL cluster of the test run: the one the ctest fixture started
// (its facts in the file QZ_PG_TEST_ENV), or, when the program runs alone, a
// cluster of its own started on first use and stopped at exit, or by its
// guardian when the program dies without running its exit handlers.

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
  std::string mFolder;      // the cluster's private folder, removed when it stops
};

/// Fails the calling test (and answers empty facts) when no cluster can run.
const ClusterFacts& Cluster();

/// Starts a cluster of the program's own, as Cluster() does when no fixture
/// runs one, and answers its facts (empty when it cannot start). It is
/// stopped at exit, or by its guardian when the program dies first.
ClusterFacts StartOwnCluster();

/// Starts a cluster with the script's `mode` ("start" or "start-ext"), its
/// facts written to `envFile`, through a guardian: a process outside this
/// program's process tree (a test runner kills a timed-out test's whole
/// tree) that runs the start, then runs the script's stop once this
/// program's end of a pipe closes, which happens however the program ends,
/// a SIGKILL or a sanitizer abort included, and also when it dies during
/// the start. Answers that end, to be closed after stopping the cluster
/// oneself; -1 when the cluster did not start. Safe to call while other
/// threads run.
int StartGuardedCluster(const char* mode, const std::string& envFile);

/// Parameters of a database of the cluster (TLS not required).
qz::pg::qzPostgreConnectionParameters Params(const std::string& database = "postgres");

/// The same for another cluster that a ctest fixture runs (the extension
/// cluster of pgtestcluster-ext.env), from the facts in its `envFile`; the
/// port is 0 when the file is missing.
qz::pg::qzPostgreConnectionParameters ParamsOf(const std::string& envFile, const std::string& database);

/// A name unique to this test process ("prefix_<pid>"), for channels, tables
/// and databases that tests running in parallel processes must not share.
std::string Unique(const std::string& prefix);

} // namespace qzpgtest
