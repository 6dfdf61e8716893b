// The build installation tests run with qzSystem fully initialised and the
// PostgreSQL library and this library initialised, as the hub runs them.

#include <DaemonRelayCore/DaemonRelayCoreInit.h>

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializeDaemonRelayCoreLibrary();
  }
  void TearDown() override {
    kv::proxy::terminateDaemonRelayCoreLibrary();
    qz::pg::finalizeLibrary();
    qz::terminateQzSystem();
  }
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Environment);
  return RUN_ALL_TESTS();
}
