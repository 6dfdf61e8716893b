// The compression tests run with qzSystem in full mode and the library
// initialised, as the programs of the system run it.

#include <qzCompress/qzCompressInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class CompressTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeCompress();
  }
  void TearDown() override {
    qz::terminateCompress();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new CompressTestEnvironment);

} // namespace
