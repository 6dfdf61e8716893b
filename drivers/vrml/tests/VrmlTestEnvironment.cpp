// The VRML tests run with qzSystem in full mode, the scene graph (and its I/O
// manager), the image drivers (textures are saved as PNG through them) and
// the VRML library initialised, as the programs run them.

#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>
#include <qzVrmlDriver/qzVrmlDriverInit.h>

#include <gtest/gtest.h>

namespace {

class VrmlTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzImgDrivers();
    qz::initializeVrmlMeshDrivers();
  }
  void TearDown() override {
    qz::terminateVrmlMeshDrivers();
    qz::terminateQzImgDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new VrmlTestEnvironment);

} // namespace
