// The PostgreSQL cluster of the test run (see PgTestCluster.h); compiled
// into every test program that needs one.

#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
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

ClusterFacts FactsOf(std::map<std::string, std::string> values) {
  ClusterFacts facts;
  facts.mHost = values["PGHOST"];
  facts.mPort = static_cast<std::uint32_t>(std::atoi(values["PGPORT"].c_str()));
  facts.mUser = values["PGUSER"];
  facts.mCaFile = values["QZ_PG_TEST_CA"];
  facts.mOtherCaFile = values["QZ_PG_TEST_OTHER_CA"];
  facts.mFolder = values["PGTMP_DIR"];
  return facts;
}

/// The script's command line for one mode and environment file.
std::string ScriptCommand(const char* mode, const std::string& envFile) {
  std::string command = "bash '";
  command += QZ_PG_TEST_CLUSTER_SCRIPT;
  command += "' ";
  command += mode;
  command += " '";
  command += envFile;
  command += "'";
  return command;
}

std::string gOwnEnvFile; // set when this program started its own cluster
int gOwnGuardian = -1;

void StopOwnCluster() {
  if (gOwnEnvFile.empty()) return;
  if (std::system(ScriptCommand("stop", gOwnEnvFile).c_str()) != 0)
    std::fprintf(stderr, "cannot stop the test cluster\n");
  // The guardian wakes up and finds nothing left to stop.
  if (gOwnGuardian >= 0) close(gOwnGuardian);
}

ClusterFacts Load() {
  const auto values = ReadEnvFile(QZ_PG_TEST_ENV);
  return values.empty() ? StartOwnCluster() : FactsOf(values);
}

} // namespace

ClusterFacts StartOwnCluster() {
  assert(gOwnEnvFile.empty() && "one cluster of its own per program");
  char pattern[] = "/tmp/qzpgtest.env.XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return {};
  close(fd);
  gOwnGuardian = StartGuardedCluster(QZ_PG_TEST_CLUSTER_MODE, pattern);
  if (gOwnGuardian < 0) {
    unlink(pattern);
    return {};
  }
  gOwnEnvFile = pattern;
  std::atexit(&StopOwnCluster);
  return FactsOf(ReadEnvFile(gOwnEnvFile));
}

int StartGuardedCluster(const char* mode, const std::string& envFile) {
  // The guardian runs the start itself, so that a program killed while its
  // cluster starts leaves nothing either; it answers the start's exit code
  // on the second pipe (ignoring SIGPIPE, in case nobody is left to hear
  // it), then waits for the end of the first and stops the cluster.
  static const char* const kGuardian = "trap '' PIPE; bash \"$0\" \"$2\" \"$1\" 3>&- >/dev/null; "
                                       "echo $? >&3; exec 3>&- 2>/dev/null; "
                                       "cat >/dev/null; exec bash \"$0\" stop \"$1\"";
  // Only calls that are safe after a fork in a threaded program run in the
  // children before the exec.
  const char* const env = envFile.c_str();
  int life[2];
  int ready[2];
  if (pipe2(life, O_CLOEXEC) != 0) return -1;
  if (pipe2(ready, O_CLOEXEC) != 0) {
    close(life[0]);
    close(life[1]);
    return -1;
  }
  const pid_t child = fork();
  if (child == 0) {
    setsid();
    if (fork() == 0) {
      // Only the start's errors reach the program's error output: holding
      // its output open would keep its reader waiting.
      const int null = open("/dev/null", O_WRONLY);
      dup2(life[0], 0);
      dup2(null, 1);
      dup2(ready[1], 3);
      execl("/bin/bash", "bash", "-c", kGuardian, QZ_PG_TEST_CLUSTER_SCRIPT, env, mode,
            static_cast<char*>(nullptr));
    }
    _exit(0);
  }
  close(life[0]);
  close(ready[1]);
  char status[8] = {};
  bool started = false;
  if (child >= 0) {
    waitpid(child, nullptr, 0);
    ssize_t got;
    do got = read(ready[0], status, sizeof(status) - 1);
    while (got < 0 && errno == EINTR);
    started = got > 0 && status[0] == '0' && (status[1] == '\n' || status[1] == '\0');
  }
  close(ready[0]);
  if (started) return life[1];
  // The guardian, if any, wakes up and clears what a failed start left.
  close(life[1]);
  return -1;
}

const ClusterFacts& Cluster() {
  static std::once_flag once;
  static ClusterFacts facts;
  std::call_once(once, [] { facts = Load(); });
  EXPECT_NE(facts.mPort, 0u) << "no PostgreSQL test cluster (tools/pgtestcluster.sh)";
  return facts;
}

namespace {

qz::pg::qzPostgreConnectionParameters ParamsOfFacts(const ClusterFacts& facts, const std::string& database) {
  qz::pg::qzPostgreConnectionParameters parameters;
  parameters.mDbName = database;
  parameters.mUser = facts.mUser;
  parameters.mHost = facts.mHost;
  parameters.mPort = facts.mPort;
  parameters.mApplicationName = "qzPgDatabaseTests";
  return parameters;
}

} // namespace

qz::pg::qzPostgreConnectionParameters Params(const std::string& database) {
  return ParamsOfFacts(Cluster(), database);
}

qz::pg::qzPostgreConnectionParameters ParamsOf(const std::string& envFile, const std::string& database) {
  return ParamsOfFacts(FactsOf(ReadEnvFile(envFile)), database);
}

std::string Unique(const std::string& prefix) { return prefix + "_" + std::to_string(getpid()); }

} // namespace qzpgtest
