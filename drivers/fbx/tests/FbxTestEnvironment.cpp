// The qzFBX tests run with qzSystem in full mode, the scene graph (and its
// I/O manager) and the image drivers (textures are saved as PNG through
// them), as the programs run them. The FBX library itself is initialised
// by the tests that need it, which also count its initialisations.

#include <qzImgDrivers/qzImgDriversInit.h>
#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class FbxTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzImgDrivers();
  }
  void TearDown() override {
    qz::terminateQzImgDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new FbxTestEnvironment);

} // namespace
