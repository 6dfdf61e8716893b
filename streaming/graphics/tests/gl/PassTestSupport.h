#pragma once

// The OpenGL side the pass tests share: a real engine (GL renderer, shader
// manager with the shipped catalogue) and a camera looking down -z from
// z = 5 over a square viewport.

#include "GLTestContext.h"
#include "LiveGenTestSupport.h"
#include "XmlMaterialDriver.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzScene.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace passtest {

/// The RGBA floats of a frame buffer's attachment, a size x size texture;
/// every value is `fill` when the attachment holds no texture.
inline std::vector<float> readAttachment(qz::FrameBufferObject& frameBuffer, int attachment, int size,
                                         float fill) {
  frameBuffer.lockTextures();
  const qz::TextureReference texture = frameBuffer.getBoundTexture(attachment);
  std::vector<float> pixels(std::size_t(size) * std::size_t(size) * 4, fill);
  if (texture.isValid()) {
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  frameBuffer.releaseTextures();
  return pixels;
}

class GLPassTest : public ::testing::Test {
protected:
  /// `shaderName` must be in the catalogue once it is read; the camera
  /// stands at (x, y, 5).
  void setUpEngine(const std::string& shaderName, float cameraX, float cameraY, int size) {
    QZ_REQUIRE_GL();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&catalogueReader, true);
    // The GPU requests that put buffers on the card.
    qz::initializeQzRendering();
    engine = std::make_unique<qz::qzOpenGLEngine>();
    engine->initializeEngine();
    engine->setScene(scene.get());
    shaders = qz::qzGLRenderer::GetShaderManager();
    ASSERT_NE(shaders, nullptr);
    if (!shaders->get(shaderName)) shaders->parseAndAnalyzeXML("./resources/xml/qzDMShaders.xml");
    ASSERT_NE(shaders->get(shaderName), nullptr);
    camera = new qz::qzCamera();
    camera->SetFrame({cameraX, cameraY, 5.f}, {0.f, 0.f, -1.f}, {0.f, 1.f, 0.f}, {1.f, 0.f, 0.f});
    camera->SetFrustum(45.f, 1.f, 1.f, 100.f);
    camera->updateMatrices();
    context.setCamera(camera.get());
    context.setViewport({size, size}, false, {0, 0});
    context.mShaderMgr = shaders;
    context.mScene = scene.get();
  }
  /// After whatever holds GL objects of the engine is gone.
  void tearDownEngine() {
    engine.reset();
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&catalogueReader);
    qz::terminateQzRendering();
  }

  livegentest::Registry registry;
  qztest::XmlMaterialDriver catalogueReader;
  qz::qzPointer<qz::qzScene> scene = new qz::qzScene();
  std::unique_ptr<qz::qzOpenGLEngine> engine;
  qz::qzShaderMgr* shaders = nullptr;
  qz::qzPointer<qz::qzCamera> camera;
  qz::qzOpenGLPassRenderingContext context;
};

} // namespace passtest
