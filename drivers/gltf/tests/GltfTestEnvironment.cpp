// The glTF tests run with qzSystem in full mode, the scene graph (and its I/O
// manager) and the glTF library initialised, as the programs run them.

#include <qzGltf/qzGltfInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class GltfTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeGltfLibrary();
  }
  void TearDown() override {
    qz::terminateGltfLibrary();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new GltfTestEnvironment);

} // namespace
