// The mesh-driver tests run as the viewer runs the library: qzSystem in full
// mode, then the scene graph (whose I/O manager holds the registry). The
// library itself is initialised by the tests that need it, since its life
// cycle is under test.

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class MeshDriversTestEnvironment : public ::testing::Environment {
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

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new MeshDriversTestEnvironment);

} // namespace
