/*
 * Brings up the renderer with the deferred engine while the process's current folder is an empty
 * temporary one, then checks the engine, its scene and the shader manager's catalogue and folder.
 */
#include "TestHost.h"

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzScene.h>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kaltest::TestApplication;

namespace {

// The catalogue and shaders are found beside the program whatever the
// working folder is.
TEST(KalKernelDMRendererGL, DeferredEngineFromAnyWorkingFolder) {
  const QString previous = QDir::currentPath();
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
  {
    // The inner block ends the application's life before the working folder is put back.
    TestApplication app;
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
    // Set before initializeRenderer, which is handed these settings.
    app.getSettings().setValue(QStringLiteral("engine"), "deferred");
    ASSERT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    EXPECT_EQ(app.renderer->getEngineType(), kal::qzDMRenderer::DeferredEngine);
    EXPECT_NE(dynamic_cast<qz::qzOpenGLEngine*>(app.renderer->getEngine()), nullptr);
    EXPECT_EQ(app.renderer->getEngine()->getBackgroundColor(), Wm4::ColorRGBA(0.5f, 0.5f, 0.55f, 0.0f));
    EXPECT_EQ(app.renderer->getEngine()->getScene(), app.renderer->getRoot());
    qz::qzShaderMgr* shaders = qz::qzGLRenderer::GetShaderManager();
    ASSERT_NE(shaders, nullptr);
    // The catalogue beside the program was read, with the shader folder there.
    EXPECT_FALSE(shaders->getMaterialInfos().empty());
    const QString shaderFolder = QString::fromStdString(shaders->getShaderPath());
    EXPECT_TRUE(shaderFolder.endsWith(QStringLiteral("/resources/shaders/")));
    // A relative shader folder would resolve against the empty temporary folder and fail here.
    EXPECT_TRUE(QDir(shaderFolder).exists(QStringLiteral("Basic/default.vert")));
    delete app.renderer;
    delete app.manager;
  }
  // The current folder is process-wide, so later tests would inherit it; it is also left before
  // `elsewhere` removes its directory.
  QDir::setCurrent(previous);
}

} // namespace
