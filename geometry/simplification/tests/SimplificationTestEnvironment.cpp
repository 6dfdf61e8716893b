// One environment for the whole test program, in the order of a program's
// start: the system library and the scene graph (its factory registry and
// stream classes). The simplification library itself is initialised by the
// tests that need it, each balancing its calls.

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class SimplificationEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
  }
  void TearDown() override {
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SimplificationEnvironment);

} // namespace
