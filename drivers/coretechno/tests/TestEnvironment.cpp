// The CAD library's tests run with qzSystem in full mode, as the programs
// run it. The library under test is a fresh copy per case (CoreTechnoCopy.h).

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class CoreTechnoTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
  void TearDown() override { qz::terminateQzSystem(); }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new CoreTechnoTestEnvironment);

} // namespace
