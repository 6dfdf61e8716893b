// The test program starts its libraries as a program of the system does:
// qzSystem in full mode, HttpKit, then the migration engine.

#include <MigrationEngine/MigrationEngineInit.h>

#include <HttpKit/HttpKitInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class MigrationEngineTestEnvironment : public ::testing::Environment {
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

const auto* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new MigrationEngineTestEnvironment);

} // namespace
