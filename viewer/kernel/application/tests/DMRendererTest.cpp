/*
 * Covers the manager and the renderer from construction to shutdown: reference frames and cache
 * folders, engine selection, default lights, materials, metadata and the global instances. The
 * scene roots exist as soon as the renderer is built, whereas lights and controllers need an
 * engine, which the fixture's start method creates from the settings. Tests therefore call start
 * first unless they look at the state before it. Both objects publish themselves through a static
 * Get, which has to be null again once they are deleted, whatever the order.
 */
#include "TestHost.h"

#include <KalKernel/kalSceneGraphAnalyzer.h>

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzGeometry.h>
#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzLightNode.h>
#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzScene.h>
#include <qzSceneGraph/qzStandardMesh.h>
#include <qzSceneGraph/qzTextureState.h>
#include <qzSceneGraph/qzWorldUnitsMetaData.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include "QzTestScenes.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

using kaltest::TestApplication;

namespace {

using V3 = Wm4::Vector3<float>;

// Takes the direction, up and right vectors read back, then the expected three in the same order.
// Exact comparison is enough because the components used are 0, 1 or -1.
void expectFrame(const V3& d, const V3& u, const V3& r, const V3& ed, const V3& eu, const V3& er) {
  EXPECT_EQ(d, ed);
  EXPECT_EQ(u, eu);
  EXPECT_EQ(r, er);
}

TEST(KalKernelDMManager, InitializeResetsTheFramesAndMakesTheFolders) {
  TestApplication app;
  EXPECT_EQ(kal::qzDMManager::Get(), nullptr);
  {
    // The inner block ends the manager's life before the last check, which expects Get to be null
    // again.
    kal::qzDMManager manager(QDateTime::currentDateTime());
    EXPECT_EQ(kal::qzDMManager::Get(), &manager);
    QSignalSpy axis(&manager, &kal::qzDMManager::upAxeChanged);
    // A frame different from the default is set first, so that the reset done by
    // initializeDMManager can be seen. This call sends the first axis signal and the
    // initialisation sends the second.
    manager.setReferenceFrame(V3(0, 1, 0), V3(1, 0, 0), V3(0, 0, -1), false);
    const QString first = app.folder() + QStringLiteral("/cache/DMCache");
    const QString second = app.folder() + QStringLiteral("/cache/SimplifyFolder");
    ASSERT_TRUE(manager.initializeDMManager(first, second));
    EXPECT_TRUE(QDir(first).exists());
    EXPECT_TRUE(QDir(second).exists());
    EXPECT_EQ(axis.count(), 2);
    // The reference axis is the up vector of the frame, here +Z after the reset.
    EXPECT_EQ(manager.getReferenceAxe(), V3(0, 0, 1));
    V3 d, u, r;
    manager.getCurrentFrame(d, u, r);
    expectFrame(d, u, r, V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0));
    manager.getCurrentTargetFrame(d, u, r);
    expectFrame(d, u, r, V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0));
    manager.getModelReferenceFrame(d, u, r);
    expectFrame(d, u, r, V3(1, 0, 0), V3(0, 0, 1), V3(0, -1, 0));

    // keepTarget leaves the target; the model frame alone says nothing.
    manager.setReferenceFrame(V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0), true);
    manager.getCurrentTargetFrame(d, u, r);
    // The current frame has turned to +Y while the target still holds the +X of the reset.
    EXPECT_EQ(d, V3(1, 0, 0));
    manager.getCurrentFrame(d, u, r);
    EXPECT_EQ(d, V3(0, 1, 0));
    manager.setModelReferenceFrame(V3(0, 0, 1), V3(1, 0, 0), V3(0, 1, 0));
    // The call that kept the target raised the count to 3 although up was +Z before and after, so
    // the signal does not depend on a change. Setting the model frame adds nothing.
    EXPECT_EQ(axis.count(), 3);

    // A second folder that cannot be made (a file is in the way).
    QFile blocker(app.folder() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The bad path is given once as the second folder and once as the first, since a failure of
    // either must be reported.
    EXPECT_FALSE(manager.initializeDMManager(first, blocker.fileName() + QStringLiteral("/sub")));
    EXPECT_FALSE(manager.initializeDMManager(blocker.fileName() + QStringLiteral("/sub"), second));
    // Both failed calls still sent the signal, taking the count from 3 to 5. A false result
    // therefore concerns the folders and does not mean that the frames were left alone.
    EXPECT_EQ(axis.count(), 5);
  }
  EXPECT_EQ(kal::qzDMManager::Get(), nullptr);
}

struct RendererFixture : ::testing::Test {
  // No engine is started here, so a test can look at the renderer's state before initialisation.
  RendererFixture() {
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
  }
  // The pointers in the application don't own anything, so the fixture deletes both objects, the
  // renderer first. The application itself is destroyed after this body.
  ~RendererFixture() override {
    delete app.renderer;
    delete app.manager;
  }
  // The setting is written on each call because initializeRenderer reads the engine kind from it.
  // The result is passed on so that refusals can be checked too.
  bool start(const char* engine) {
    app.getSettings().setValue(QStringLiteral("engine"), engine);
    return app.renderer->initializeRenderer(true, app.getSettings(), &app);
  }
  TestApplication app;
};

TEST_F(RendererFixture, SceneAndHighlightBeforeAnyEngine) {
  kal::qzDMRenderer& renderer = *app.renderer;
  EXPECT_EQ(kal::qzDMRenderer::Get(), &renderer);
  // The roots are made by the constructor, so models can be placed in the scene before an engine
  // exists.
  ASSERT_NE(renderer.getRoot(), nullptr);
  EXPECT_EQ(renderer.getRoot()->GetName(), "Root");
  ASSERT_NE(renderer.getModelRoot(), nullptr);
  EXPECT_EQ(renderer.getModelRoot()->GetName(), "Assemblies");
  EXPECT_EQ(renderer.getRoot()->getChild(0), renderer.getModelRoot());
  EXPECT_EQ(renderer.getHighlightColor(), Wm4::ColorRGB(1.0f, 0.7f, 0.0f));
  EXPECT_EQ(renderer.getHighlightMaterial()->getAmbient(), Wm4::ColorRGB(0.5f, 0.1f, 0.0f));
  EXPECT_EQ(renderer.getEngine(), nullptr);
  // Without an engine these return quietly.
  renderer.updateDefaultLights();
  renderer.clearModels();
  renderer.clearController();
  EXPECT_EQ(renderer.getLightsNode(), nullptr);
  EXPECT_FALSE(renderer.isXRayEnabled());
  // The request is dropped rather than kept for later, as there is no analyzer to take it.
  renderer.setXRayEnabled(true);
  EXPECT_FALSE(renderer.isXRayEnabled());
  EXPECT_EQ(kal::qzDMRenderer::scQualityEnum[3], QStringLiteral("Ultra"));
}

TEST_F(RendererFixture, EngineKindsByTheSetting) {
  struct Case {
    const char* value;
    bool accepted;
  };
  // The setting is matched exactly, case included: "SOFTWARE" is refused while "software" is
  // accepted below. Empty text is no default either.
  const Case refused[] = {{"Deferred", false}, {"SOFTWARE", false}, {"raytracer", false}, {"", false}};
  for (const Case& c : refused) EXPECT_FALSE(start(c.value)) << c.value;
  // A key that is absent is a separate case from one holding empty text, and it is refused as
  // well.
  app.getSettings().remove(QStringLiteral("engine"));
  EXPECT_FALSE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
  // Refusals leave no engine behind, so the same renderer can still be started with a valid value.
  EXPECT_EQ(app.renderer->getEngine(), nullptr);

  ASSERT_TRUE(start("software"));
  kal::qzDMRenderer& renderer = *app.renderer;
  ASSERT_NE(renderer.getEngine(), nullptr);
  EXPECT_EQ(renderer.getEngineType(), kal::qzDMRenderer::SoftwareEngine);
  EXPECT_EQ(renderer.getEngine()->getBackgroundColor(), Wm4::ColorRGBA(0.5f, 0.5f, 0.55f, 0.0f));
  // The engine draws the renderer's own root, so whatever was attached to it earlier is part of
  // the scene.
  EXPECT_EQ(renderer.getEngine()->getScene(), renderer.getRoot());
  EXPECT_EQ(renderer.getPriority(), 100);
  const auto& controllers = renderer.getEngine()->getControllers();
  // The renderer installs itself as a controller during initialisation, which is how the engine
  // comes to call it.
  EXPECT_NE(std::find(controllers.begin(), controllers.end(), &renderer), controllers.end());
  // A second initialisation keeps the engine.
  qz::qzEngineInterface* engine = renderer.getEngine();
  // False here means that an engine already exists, not that the setting was bad. The pointer
  // check makes sure it was not replaced.
  EXPECT_FALSE(start("software"));
  EXPECT_EQ(renderer.getEngine(), engine);
}

TEST_F(RendererFixture, DefaultLightsAreMadeOnceAndScaleWithTheScene) {
  ASSERT_TRUE(start("software"));
  kal::qzDMRenderer& renderer = *app.renderer;
  qz::qzCameraNode* camera = new qz::qzCameraNode(new qz::qzCamera());
  renderer.getEngine()->setCameraNode(camera);

  // An empty scene: lights made, scale untouched.
  renderer.updateDefaultLights();
  qz::qzNode* lights = renderer.getLightsNode();
  ASSERT_NE(lights, nullptr);
  // The lights hang under the camera node, so they move and turn with the view.
  EXPECT_EQ(lights->getParent(), camera);
  EXPECT_FLOAT_EQ(lights->getLocalTransform().GetScale()[0], 1.0f);
  ASSERT_EQ(lights->getNbChildren(), 3);
  // The names and intensities are matched to the lights by child index, so the order in which they
  // are attached matters.
  const char* names[] = {"FDirect01", "FDirect02", "FDirect03"};
  const float intensities[] = {1.0f, 0.5f, 2.0f};
  for (int i = 0; i < 3; ++i) {
    auto* node = dynamic_cast<qz::qzLightNode*>(lights->getChild(i));
    ASSERT_NE(node, nullptr);
    const qz::qzLight* light = node->GetLight();
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetName(), names[i]);
    EXPECT_EQ(light->getType(), qz::qzLight::LT_DIRECTIONAL);
    EXPECT_FLOAT_EQ(light->getIntensity(), intensities[i]);
    EXPECT_FALSE(light->getCastShadow());
    EXPECT_EQ(light->getSizeShadowMap(), 512);
  }
  // In a rotation matrix these two entries settle the rest: it is a quarter turn about the Y axis.
  const Wm4::Matrix3<float>& rotation = lights->getLocalTransform().GetRotate();
  EXPECT_EQ(rotation(0, 2), -1.0f);
  EXPECT_EQ(rotation(2, 0), 1.0f);

  // A model of radius 2: scale 400, lights kept.
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzStandardMesh meshes(attributes, false, nullptr);
  renderer.addAssembly(meshes.Sphere(8, 8, 2.0f));
  // This refreshes the world bounds, from which updateDefaultLights takes its scale. Without it
  // the new sphere would not count yet.
  renderer.getRoot()->UpdateGS(true);
  renderer.updateDefaultLights();
  EXPECT_EQ(renderer.getLightsNode(), lights);
  EXPECT_EQ(lights->getNbChildren(), 3);
  // The radius is read from the bound rather than taken as 2, because the sphere is a coarse mesh
  // and its bound need not match exactly.
  const float radius = renderer.getRoot()->getWorldBound().getRadius();
  ASSERT_GT(radius, 0.0f);
  EXPECT_FLOAT_EQ(lights->getLocalTransform().GetScale()[0], 200.0f * radius);

  // Another camera takes the lights along; finalising takes them away.
  qz::qzPointer<qz::qzCameraNode> other = new qz::qzCameraNode(new qz::qzCamera());
  // The smart pointer keeps the new camera node alive, as it is not installed on the engine. The
  // lights node is moved and not rebuilt, hence the check with the same pointer.
  renderer.switchLightsCameraNode(other);
  EXPECT_EQ(lights->getParent(), other.get());
  // Accepts an empty child list as well as a first slot that was left null after the lights were
  // detached.
  EXPECT_EQ(camera->getNbChildren() > 0 ? camera->getChild(0) : nullptr, nullptr);
  renderer.finalizeRenderer();
  EXPECT_EQ(renderer.getLightsNode(), nullptr);
  EXPECT_EQ(other->getChild(0), nullptr);
}

TEST_F(RendererFixture, ModelsMaterialsAndClearing) {
  ASSERT_TRUE(start("software"));
  kal::qzDMRenderer& renderer = *app.renderer;
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzStandardMesh meshes(attributes, false, nullptr);
  // This reference keeps the geometry alive through clearModels, so it can still be examined after
  // leaving the scene.
  qz::qzPointer<qz::qzGeometry> kept = meshes.Sphere(4, 4, 1.0f);
  renderer.addAssembly(kept);
  renderer.addAssembly(meshes.Sphere(4, 4, 1.0f));

  // Own states without a saved entry; the saved entry wins once it exists.
  qz::qzPointer<qz::qzMaterialState> own = new qz::qzMaterialState();
  qz::qzPointer<qz::qzMaterialState> shown = new qz::qzMaterialState();
  // No entry exists in the original material map yet, so the query below gives the state that was
  // just set on the geometry.
  renderer.setMaterialForSpatial(kept, own, nullptr);
  qz::qzMaterialState* material = nullptr;
  qz::qzTextureState* texture = nullptr;
  renderer.getMaterialOfSpatial(kept, material, texture);
  EXPECT_EQ(material, own.get());
  // The entry is created with one state while the geometry is given the other, so the two
  // disagree. After setMaterialForSpatial the query and the geometry both report the second state,
  // which shows that a material set later is not hidden by the old entry.
  renderer.editOriginalMaterialMap()[qz::qzPointer<qz::qzBaseGeometry>(kept.get())] = {own, nullptr};
  kept->setMaterialState(shown, false);
  renderer.setMaterialForSpatial(kept, shown, nullptr);
  renderer.getMaterialOfSpatial(kept, material, texture);
  EXPECT_EQ(material, shown.get());
  EXPECT_EQ(kept->getMaterialState(), shown.get());

  // The flag is lowered first, so that finding it raised afterwards can be put down to
  // clearModels.
  renderer.setMaterialVisibilityUpdateRequested(false);
  renderer.clearModels();
  EXPECT_EQ(renderer.getModelRoot()->getChild(0), nullptr);
  EXPECT_EQ(renderer.getModelRoot()->getChild(1), nullptr);
  EXPECT_TRUE(renderer.isMaterialVisibilityUpdateRequested());
  EXPECT_EQ(kept->GetReferences() > 0, true);
  renderer.finalizeRenderer();
  // The map holds smart pointers to geometries and states, so emptying it lets go of objects that
  // have left the scene.
  EXPECT_TRUE(renderer.getOriginalMaterialMap().empty());
}

TEST_F(RendererFixture, AnalyzerIsFoundAmongTheControllers) {
  ASSERT_TRUE(start("software"));
  kal::kalSceneGraphAnalyzer analyzer(&app);
  // The analyzer is looked up among the engine's controllers. Building one for the application is
  // not enough; it must be installed.
  EXPECT_EQ(app.renderer->getSceneGraphAnalyzer(), nullptr);
  app.renderer->getEngine()->installController(&analyzer);
  EXPECT_EQ(app.renderer->getSceneGraphAnalyzer(), &analyzer);
  // With an analyzer installed the request now takes effect and can be read back through the
  // renderer.
  app.renderer->setXRayEnabled(true);
  EXPECT_TRUE(app.renderer->isXRayEnabled());
  const auto& controllers = app.renderer->getEngine()->getControllers();
  EXPECT_EQ(controllers.back(), &analyzer); // priority 1000 runs last
  // The analyzer is a local that dies before the fixture's renderer and engine, so it must be
  // removed here.
  app.renderer->getEngine()->removeController(&analyzer);
}

TEST_F(RendererFixture, MetadataReachesEveryGeometryAndTheCameraFrameIsRead) {
  ASSERT_TRUE(start("software"));
  kal::qzDMRenderer& renderer = *app.renderer;
  qz::qzAttributes attributes;
  attributes.SetPositionChannels(3);
  qz::qzStandardMesh meshes(attributes, false, nullptr);
  // One sphere is a direct child and the other sits one node deeper, so a walk that stopped at the
  // first level would miss the second.
  qz::qzPointer<qz::qzNode> group = new qz::qzNode();
  qz::qzPointer<qz::qzNode> inner = new qz::qzNode();
  qz::qzPointer<qz::qzGeometry> a = meshes.Sphere(4, 4, 1.0f);
  qz::qzPointer<qz::qzGeometry> b = meshes.Sphere(4, 4, 1.0f);
  group->attachChild(a);
  group->attachChild(inner);
  inner->attachChild(b);
  qz::qzPointer<qz::qzMetadataInterface> units = new qz::qzWorldUnitsMetaData(0.01);
  kal::qzDMRenderer::addMetaData(group, units);
  EXPECT_EQ(a->getMetadataQuantity(), 1u);
  EXPECT_EQ(b->getMetadataQuantity(), 1u);
  // Metadata goes to the geometries and not to the nodes that group them.
  EXPECT_EQ(group->getMetadataQuantity(), 0u);
  // A null spatial is accepted and ignored.
  kal::qzDMRenderer::addMetaData(nullptr, units);

  auto* camera = new qz::qzCamera();
  camera->SetFrame(V3(1, 2, 3), V3(0, 1, 0), V3(0, 0, 1), V3(1, 0, 0));
  qz::qzCameraNode* node = new qz::qzCameraNode(camera);
  renderer.getEngine()->setCameraNode(node);
  // The world transform has to be brought up to date first, since getCameraFrame is compared with
  // the node's world transform and not with the frame set on the camera.
  node->UpdateGS(true);
  V3 position;
  Wm4::Matrix3<float> rotation;
  renderer.getCameraFrame(position, rotation);
  EXPECT_EQ(position, node->getWorldTransform().GetTranslate());
  EXPECT_EQ(rotation, node->getWorldTransform().GetRotate());
}

// The descent must not nest one call per level, or a chain this deep would exhaust the stack. No
// application or engine is needed because addMetaData is static.
TEST(KalKernelDMRenderer, MetadataReachesAGeometryBelowAMillionLevels) {
  qz::qzPointer<qz::qzNode> group = new qz::qzNode();
  qz::qzPointer<qz::qzGeometry> leaf = new qz::qzGeometry();
  qztest::appendChain(group, qztest::kDeepChainLevels)->attachChild(leaf);
  kal::qzDMRenderer::addMetaData(group, new qz::qzWorldUnitsMetaData(0.01));
  EXPECT_EQ(leaf->getMetadataQuantity(), 1u);
}

// Shutdown in either order: the manager clears through the renderer only
// while it exists, and neither instance dangles.
TEST(KalKernelDMShutdown, EitherOrderLeavesNoDanglingInstance) {
  for (bool rendererFirst : {true, false}) {
    TestApplication app;
    // The application's manager and renderer fields are left null here, so this test owns both
    // objects and the kernel can find them only through Get.
    auto* manager = new kal::qzDMManager(QDateTime::currentDateTime());
    auto* renderer = new kal::qzDMRenderer(&app);
    app.getSettings().setValue(QStringLiteral("engine"), "software");
    ASSERT_TRUE(renderer->initializeRenderer(true, app.getSettings(), &app));
    if (rendererFirst) {
      delete renderer;
      EXPECT_EQ(kal::qzDMRenderer::Get(), nullptr);
      // The renderer is already gone, so clearing must check for it before using it.
      manager->clearDMManager();
      delete manager;
    } else {
      manager->clearDMManager();
      delete manager;
      EXPECT_EQ(kal::qzDMManager::Get(), nullptr);
      // The opposite case: the renderer shuts down, engine included, after the manager has gone.
      delete renderer;
    }
    EXPECT_EQ(kal::qzDMRenderer::Get(), nullptr);
    EXPECT_EQ(kal::qzDMManager::Get(), nullptr);
  }
}

} // namespace
