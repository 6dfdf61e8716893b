// One environment for the whole test program: the scene graph's I/O manager
// with its text driver and the tests' XML material driver, the rendering
// library, and at the end the release of the GL context (if a test made it).

#include "GLTestContext.h"
#include "RenderingTestSupport.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/qzRenderingInit.h>

#include <qzSceneGraph/qzMaterialManager.h>

namespace {

class RenderingEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    // The scene graph's stream factories, as its initialisation will make them.
    mRegistry = std::make_unique<qztest::SceneRegistry>();
    qz::impl::initializeSceneGraphIo();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&mDriver, true);
    qz::initializeQzRendering();
  }
  void TearDown() override {
    qz::terminateQzRendering();
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&mDriver);
    qz::impl::terminateSceneGraphIo();
    mRegistry.reset();
    qztest::GLTestContext::release();
  }

private:
  qztest::XmlMaterialDriver mDriver;
  std::unique_ptr<qztest::SceneRegistry> mRegistry;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new RenderingEnvironment);

} // namespace
