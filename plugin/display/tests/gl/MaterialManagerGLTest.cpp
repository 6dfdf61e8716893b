// The material manager over the viewer's deferred OpenGL engine (the
// kernel's test host, a real engine on a current Mesa context).

#include <LumerisPlugin/MaterialManager.h>

#include "TestHost.h"

#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzRendering/qzGPUMaterialManager.h>
#include <qzRendering/qzMaterialStateTable.h>

#include <qzSceneGraph/qzEngineInterface.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

bool installed(const qz::qzEngineInterface& engine, const qz::qzGenericControllerInterface* controller) {
  const auto& controllers = engine.getControllers();
  return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
}

TEST(LumerisDisplayMaterialManagerGL, TheDeferredEngineGetsTheGPUTableAndBothStateTables) {
  kaltest::TestApplication app;
  app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
  app.renderer = new kal::qzDMRenderer(&app);
  app.getSettings().setValue(QStringLiteral("engine"), "deferred");
  ASSERT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
  qz::qzEngineInterface& engine = *app.renderer->getEngine();
  engine.initializeEngine(); // as the 3D widget does once its context exists
  ASSERT_TRUE(engine.needOpenGL());
  {
    kv::client::MaterialManager manager(&app);
    ASSERT_NE(manager.getGPUMaterialManager(), nullptr);
    EXPECT_EQ(manager.getSoftMaterialTable(), nullptr);
    EXPECT_EQ(manager.getStreamedTable().getMaterialManager(), manager.getGPUMaterialManager());
    EXPECT_EQ(manager.getSceneItemTable().getMaterialManager(), manager.getGPUMaterialManager());
    EXPECT_TRUE(installed(engine, &manager.getStreamedTable()));
    EXPECT_TRUE(installed(engine, &manager.getSceneItemTable()));

    manager.createNamedMaterials();
    // The CPU copy holds eight floats per material, the diffuse colour first.
    const std::uint32_t pick = manager.getPickMaterialId().mId;
    const std::uint8_t* texels = manager.getGPUMaterialManager()->getGPUTextureBuffer().getData();
    float foreground[3] = {};
    std::memcpy(foreground, texels + std::size_t(manager.getForegroundExportMaterialId().mId) * 32, sizeof(foreground));
    EXPECT_FLOAT_EQ(foreground[1], 0.366f);
    float white = 0;
    std::memcpy(&white, texels + std::size_t(pick) * 32, sizeof(white));
    EXPECT_FLOAT_EQ(white, 1.0f);
  }
  // Destroyed: both tables left the engine's controllers.
  for (const qz::qzGenericControllerInterface* controller : engine.getControllers())
    EXPECT_EQ(dynamic_cast<const qz::qzMaterialStateTable*>(controller), nullptr);
  delete app.renderer;
  delete app.manager;
}

} // namespace
