// The assembly tests run with the system library fully initialised and the
// scene graph started, as the review application runs the library. The
// contact diagram creates scene-graph objects on its threads, so object ids
// are guarded as the viewer arranges at start-up.

#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class AssemblyEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::qzObject::setMutexLockFunctions();
  }
  void TearDown() override {
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

[[maybe_unused]] ::testing::Environment* const kAssembly =
    ::testing::AddGlobalTestEnvironment(new AssemblyEnvironment);

} // namespace
