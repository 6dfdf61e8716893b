// With HUB_TEST_SECOND_START set, the program is a second start of the hub
// (same program file and user as the test that spawned it) and returns
// launchHub's result; otherwise it runs the tests.
#include "HubTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <dlfcn.h>

int main(int argc, char** argv) {
  // Mesa's software driver keeps blocks in its own globals, and the GL
  // library unloads it when the hub's display closes: the leak checker would
  // then report them as ours. Held here, the driver stays loaded.
  ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_LAZY | RTLD_NODELETE);
  // The same for Mesa's software Vulkan driver, which the handler's hardware
  // report enumerates and the Vulkan loader unloads again, and for the OpenCL
  // loader that the report's probe opens and closes.
  ::dlopen("/usr/lib/x86_64-linux-gnu/libvulkan_lvp.so", RTLD_LAZY | RTLD_NODELETE);
  ::dlopen("libOpenCL.so.1", RTLD_LAZY | RTLD_NODELETE);
  if (std::getenv("HUB_TEST_SECOND_START")) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return hubtest::RunHub(arguments, nullptr);
  }
  ::testing::InitGoogleTest(&argc, argv);
  hubtest::PrepareEnvironment();
  return RUN_ALL_TESTS();
}
