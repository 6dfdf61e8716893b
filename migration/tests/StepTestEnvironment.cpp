// The test program starts the libraries the steps use as a program of the
// system does. The migration engine itself is not started: it would load the
// modules of the build folder, and the tests load their own copies.

#include <HttpKit/HttpKitInit.h>
#include <qzCompress/qzCompressInit.h>
#include <qzPgDatabase/qzPgDatabaseInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class StepTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeHttpKit(true, qz::http::HNRP_Whatever, qz::http::PP_NoProxy);
    qz::pg::initializeLibrary();
    qz::initializeCompress();
  }
  void TearDown() override {
    qz::terminateCompress();
    qz::pg::finalizeLibrary();
    qz::terminateHttpKit();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new StepTestEnvironment);

} // namespace
