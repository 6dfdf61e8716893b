// The GL test program: a GL renderer installed on the rendering tests' GLX
// context (a private Xvfb server, so Mesa's llvmpipe) for the whole run.

#include "GLTestContext.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzSystem/qzLog.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

class GLEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
  }
  void TearDown() override { qztest::GLTestContext::release(); }
};

} // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new GLEnvironment);
  return RUN_ALL_TESTS();
}
