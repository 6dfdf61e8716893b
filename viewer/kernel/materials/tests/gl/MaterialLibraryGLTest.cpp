#include "../MaterialLibraryTestSupport.h"
#include "TestHost.h"

#include <qzRendering/qzRenderingInit.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzIndexBuffer.h>
#include <qzSceneGraph/qzVertexBuffer.h>

#include <QDateTime>

#include <gtest/gtest.h>

namespace {

using kal::MaterialLibrary;
using kal::MaterialLibraryAccess;
using kaltest::TestApplication;

/// What the library's upload made resident, in the order: sphere vertices,
/// sphere indices, A's plain map, A's mix map, B's mix map, B's falloff map
/// 2. (A compound texture counts as resident when its maps are.)
std::vector<bool> residentAfterUpload(const char* engine) {
  kal::testing_support::LibraryFiles files;
  // The GPU load requests are the rendering library's.
  qz::initializeQzRendering();
  TestApplication app;
  app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
  app.renderer = new kal::qzDMRenderer(&app);
  app.getSettings().setValue(QStringLiteral("engine"), engine);
  std::vector<bool> resident;
  if (app.renderer->initializeRenderer(true, app.getSettings(), &app)) {
    // As the 3D widget does once its context exists.
    app.renderer->getEngine()->initializeEngine();
    MaterialLibrary library;
    library.initializeMaterialLibrary(files.qpath("library.qeb"), QString(), {});
    library.initializeMaterialLibraryOnEngine(app.renderer);
    qz::qzMaterialState* material = nullptr;
    qz::qzTextureState* a = nullptr;
    qz::qzTextureState* b = nullptr;
    if (library._getShadingState(0, material, a) && library._getShadingState(1, material, b) && a &&
        b) {
      qz::qzGeometry* sphere = MaterialLibraryAccess::sphere(library);
      auto* aMix = static_cast<qz::qzMixTexture*>(a->editTexture(1));
      auto* bMix = static_cast<qz::qzMixTexture*>(b->editTexture(0));
      auto* bFalloff = static_cast<qz::qzFalloffTexture*>(b->editTexture(1));
      for (const qz::qzDynamicLoadingResource* resource :
           std::initializer_list<const qz::qzDynamicLoadingResource*>{
               sphere->getVertexBuffer().get(), sphere->getIndexBuffer().get(), a->editTexture(0),
               aMix->getMap1().get(), bMix->getMap1().get(), bFalloff->getMap2().get()})
        resident.push_back(resource->isGPUResident());
    }
  }
  delete app.renderer;
  delete app.manager;
  qz::terminateQzRendering();
  return resident;
}

// The sphere and the maps that textures are drawn from go to the card at
// once.
TEST(KalKernelMaterialLibraryGL, OpenGLEngineMakesTheSphereAndMapsResident) {
  EXPECT_EQ(residentAfterUpload("deferred"), std::vector<bool>(6, true));
}

TEST(KalKernelMaterialLibraryGL, SoftwareEngineUploadsNothing) {
  EXPECT_EQ(residentAfterUpload("software"), std::vector<bool>(6, false));
}

} // namespace
