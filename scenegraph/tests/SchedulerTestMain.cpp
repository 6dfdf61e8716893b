// The loader's threads use qzSystem's locks and wait conditions, which want
// the system library initialised in full, as every program does.

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class SystemEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false); }
  void TearDown() override { qz::terminateQzSystem(); }
};

[[maybe_unused]] ::testing::Environment* const kSystem = ::testing::AddGlobalTestEnvironment(new SystemEnvironment);

} // namespace
