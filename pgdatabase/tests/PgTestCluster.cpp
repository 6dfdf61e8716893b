// The PostgreSQL cluster of the test run (see PgTestCluster.h); compiled
// into every test program that needs one.

#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

// The script's start mode when the program starts a cluster of its own.
#ifndef QZ_PG_TEST_CLUSTER_MODE
#define QZ_PG_TEST_CLUSTER_MODE "start"
#endif

namespace qzpgtest {
namespace {

std::map<std::string, std::string> ReadEnvFile(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const auto equal = line.find('=');
    if (equal != std::string::npos) values[line.substr(0, equal)] = line.substr(equal + 1);
  }
  return values;
}

std::string gOwnEnvFile; // set when this program started its own cluster

void StopOwnCluster() {
  if (gOwnEnvFile.empty()) return;
  const std::string command =
      std::string("bash '") + QZ_PG_TEST_CLUSTER_SCRIPT + "' stop '" + gOwnEnvFile + "'";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "cannot stop the test cluster\n");
}

ClusterFacts Load() {
  auto values = ReadEnvFile(QZ_PG_TEST_ENV);
  if (values.empty()) {
    char pattern[] = "/tmp/qzpgtest.env.XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    gOwnEnvFile = pattern;
    const std::string command =
        std::string("bash '") + QZ_PG_TEST_CLUSTER_SCRIPT + "' " QZ_PG_TEST_CLUSTER_MODE " '" + gOwnEnvFile + "'";
    if (std::system(command.c_str()) == 0) {
      std::atexit(&StopOwnCluster);
      values = ReadEnvFile(gOwnEnvFile);
    } else {
      unlink(pattern);
      gOwnEnvFile.clear();
    }
  }
  ClusterFacts facts;
  facts.mHost = values["PGHOST"];
  facts.mPort = static_cast<std::uint32_t>(std::atoi(values["PGPORT"].c_str()));
  facts.mUser = values["PGUSER"];
  facts.mCaFile = values["QZ_PG_TEST_CA"];
  facts.mOtherCaFile = values["QZ_PG_TEST_OTHER_CA"];
  return facts;
}

} // namespace

const ClusterFacts& Cluster() {
  static std::once_flag once;
  static ClusterFacts facts;
  std::call_once(once, [] { facts = Load(); });
  EXPECT_NE(facts.mPort, 0u) << "no PostgreSQL test cluster (tools/pgtestcluster.sh)";
  return facts;
}

qz::pg::qzPostgreConnectionParameters Params(const std::string& database) {
  const ClusterFacts& facts = Cluster();
  qz::pg::qzPostgreConnectionParameters parameters;
  parameters.mDbName = database;
  parameters.mUser = facts.mUser;
  parameters.mHost = facts.mHost;
  parameters.mPort = facts.mPort;
  parameters.mApplicationName = "qzPgDatabaseTests";
  return parameters;
}

std::string Unique(const std::string& prefix) { return prefix + "_" + std::to_string(getpid()); }

} // namespace qzpgtest
