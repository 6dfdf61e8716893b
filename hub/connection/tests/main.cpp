// With HUB_TEST_SECOND_START set, the program is a second start of the hub
// (same program file and user as the test that spawned it) and returns
// launchHub's result; otherwise it runs the tests.
#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  if (std::getenv("HUB_TEST_SECOND_START")) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return hubtest::RunHub(arguments, nullptr);
  }
  ::testing::InitGoogleTest(&argc, argv);
  hubtest::PrepareEnvironment();
  return RUN_ALL_TESTS();
}
