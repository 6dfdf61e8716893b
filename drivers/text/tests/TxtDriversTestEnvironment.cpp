// The text-driver tests run as the viewer runs the library: qzSystem in full
// mode, the scene graph (which registers its own fall-back text driver),
// then this library.

#include <qzTxtDrivers/qzTxtDriversInit.h>

#include <qzSceneGraph/qzSceneGraphInit.h>
#include <qzSystem/qzSystemInit.h>

#include <gtest/gtest.h>

namespace {

class TxtDriversTestEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    qz::initializeQzSystem(qz::INIT_SYSTEM_FULL, false);
    qz::initializeQzSceneGraph();
    qz::initializeQzTxtDrivers();
  }
  void TearDown() override {
    qz::terminateQzTxtDrivers();
    qz::terminateQzSceneGraph();
    qz::terminateQzSystem();
  }
};

const auto* const sEnvironment = ::testing::AddGlobalTestEnvironment(new TxtDriversTestEnvironment);

} // namespace
