// The image-driver tests run as the programs run the library: qzSystem in
// full mode, the scene graph, then this library. No application object and
// no display: Qt's image plug-ins work without either.

#include <qzImgDrivers/qzImgDriversInit.h>

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class ImgDriversTestEnvironment : public ::testing::Environment {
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

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new ImgDriversTestEnvironment);

} // namespace
