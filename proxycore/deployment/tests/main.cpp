// The server-tool tests run with qzSystem and the HTTP library started by
// the HTTP test environment (registered before main runs, so set up first)
// and this library initialised after them, as the hub runs them.

#include <DaemonRelayCore/DaemonRelayCoreInit.h>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
  void SetUp() override { kv::proxy::initializeDaemonRelayCoreLibrary(); }
  void TearDown() override { kv::proxy::terminateDaemonRelayCoreLibrary(); }
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Environment);
  return RUN_ALL_TESTS();
}
