// The document-store tests run with qzSystem fully initialised and the
// PostgreSQL and document-store libraries initialised, as the programs do.

#include <PgRecordStore/PgRecordStoreInit.h>

#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class Environment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::pg::initializeLibrary();
    kv::proxy::initializePgRecordStoreLibrary();
  }
  void TearDown() override {
    kv::proxy::terminatePgRecordStoreLibrary();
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
