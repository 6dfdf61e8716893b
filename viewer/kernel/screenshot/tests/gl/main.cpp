// The screenshot pass needs a current OpenGL 4.5 compatibility context: the
// rendering tests' own GLX context on the X display of the test run (a
// private Xvfb server, so Mesa's llvmpipe); Qt's context on this display
// comes out as a core profile. qzSystem is initialised in full.

#include "GLTestContext.h"

#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libLLVM\n";
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
  const int result = RUN_ALL_TESTS();
  qztest::GLTestContext::release();
  qz::terminateQzSystem();
  return result;
}
