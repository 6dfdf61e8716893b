// The ScriptMigration tests run inside a Qt application, with qzSystem in
// full mode, HttpKit and this library started, as the hub and the
// viewer do.

#include <ScriptMigration/ScriptMigrationInit.h>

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
    kv::script::initializeScriptMigration();
  }
  void TearDown() override {
    kv::script::terminateScriptMigration();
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
