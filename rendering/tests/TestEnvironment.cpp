// One environment for the whole test program: the scene graph's I/O manager
// with its text driver and the tests' XML material driver, the rendering
// library, and at the end the release of the GL context (if a test made it).

#include "GLTestContext.h"
#include "RenderingTestSupport.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/qzRenderingInit.h>

#include <qzSceneGraph/qzCubeTexture.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzMaterialManager.h>
#include <qzSceneGraph/qzMipMapImage.h>
#include <qzSceneGraph/qzTexture.h>
#include <qzSceneGraph/qzVertexBuffer.h>

namespace {

class RenderingEnvironment : public ::testing::Environment {
public:
  void SetUp() override {
    if (!qz::qzLog::editPtr()) qz::qzLog::createInstance(false);
    // The scene graph's stream factories, as its initialisation will make them.
    mRegistry = std::make_unique<qztest::SceneRegistry>();
    qz::impl::initializeSceneGraphIo();
    // The request registration of the scene graph's start-up, which the GPU
    // request builders of the rendering library join.
    qz::qzDynamicLoadingResource::CreateLoadPolicies();
    qz::qzVertexBuffer::RegisterRequests();
    qz::qzIndexBuffer::RegisterRequests();
    qz::qzImage::RegisterRequests();
    qz::qzMipMapImage::RegisterRequests();
    qz::qzTexture::RegisterRequests();
    qz::qzCubeTexture::RegisterRequests();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&mDriver, true);
    qz::initializeQzRendering();
  }
  void TearDown() override {
    qz::terminateQzRendering();
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&mDriver);
    qz::impl::terminateSceneGraphIo();
    qz::qzDynamicLoadingResource::ClearLoadPolicies();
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
