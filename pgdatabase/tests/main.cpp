// The qzPgDatabase tests run with qzSystem fully initialised and the library
// initialised, as every program of the system does.

#include <qzPgDatabase/qzPgDatabaseInit.h>

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
  }
  void TearDown() override {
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
