// The implementation's tests run with qzSystem in full mode, as the
// programs run it.

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class ImplementationTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
  void TearDown() override { qz::terminateQzSystem(); }
};

const auto* const sEnvironment =
    ::testing::AddGlobalTestEnvironment(new ImplementationTestEnvironment);

} // namespace
