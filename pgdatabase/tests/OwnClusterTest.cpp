// The cluster a test program starts for itself when no ctest fixture runs
// one: a program killed outright leaves neither a server nor its folder.

#include "PgTestCluster.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

/// Whether the process runs; a zombie nobody reaped has stopped too.
bool Running(long pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

TEST(OwnCluster, AKilledProgramLeavesNoServerAndNoFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The dying program is a fresh run of this one, in the same folder.
  const std::string record = (std::filesystem::current_path() / "qzpgown-cluster.txt").string();
  EXPECT_EXIT(
      {
        const qzpgtest::ClusterFacts facts = qzpgtest::StartOwnCluster();
        long pid = 0;
        std::ifstream(facts.mFolder + "/data/postmaster.pid") >> pid;
        std::ofstream(record) << facts.mFolder << '\n' << pid << '\n';
        if (facts.mPort != 0 && pid > 0) std::raise(SIGKILL);
        std::exit(1);
      },
      testing::KilledBySignal(SIGKILL), "");
  std::string folder;
  long pid = 0;
  {
    std::ifstream in(record);
    std::getline(in, folder);
    in >> pid;
  }
  std::filesystem::remove(record);
  ASSERT_FALSE(folder.empty());
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((std::filesystem::exists(folder) || Running(pid)) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Running(pid)) << "the server outlived its test program";
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the cluster's folder outlived its test program";
}

} // namespace
