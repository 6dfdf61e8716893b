// The ScriptMigration tests run inside a Qt application, with qzSystem in
// full mode, HttpKit and the migration engine started, as the hub and the
// viewer do.

#include <MigrationEngine/MigrationEngineInit.h>

#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzSystemInit.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
    kv::migration::initializeMigrationEngine();
  }
  void TearDown() override {
    kv::migration::terminateMigrationEngine();
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new Environment);
  return RUN_ALL_TESTS();
}
