// The "C" locale objects of the string utilities exist between their
// initialise and terminate calls, which the library initialisation makes in
// programs. The tests of this program bring them up once for the whole run.

#include <qzSystem/qzStringUtils.h>

#include <gtest/gtest.h>

namespace {

class StringUtilsEnvironment : public ::testing::Environment {
public:
  void SetUp() override { qz::qzStringUtils::InitializeStringUtils(); }
  void TearDown() override { qz::qzStringUtils::TerminateStringUtils(); }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new StringUtilsEnvironment);

} // namespace
