#pragma once

// A deferred engine of the viewer on the rendering tests' GLX context
// (Mesa's llvmpipe on a private Xvfb server), with a camera and a square
// context, and the texture pool's helpers that the display's pass tests use
// to publish their inputs and read their outputs.

#include "GLTestContext.h"
#include "TestHost.h"
#include "XmlMaterialDriver.h"

#include <KalKernel/qzDMManager.h>
#include <KalKernel/qzDMRenderer.h>

#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzRenderingInit.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzCameraNode.h>
#include <qzSceneGraph/qzEngineInterface.h>
#include <qzSceneGraph/qzIoManager.h>
#include <qzSceneGraph/qzSceneGraphInit.h>

#include <GL/glew.h>

#include <QDateTime>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace displaytest {

// The G-buffer's id channels as the fill shaders write them: base 2048,
// the top channel carrying the sign of a scene item.
inline std::array<float, 3> IdChannels(std::int64_t id) {
  const auto mod = [](std::int64_t a, std::int64_t b) { return ((a % b) + b) % b; };
  const auto floorDiv = [](std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  return {float(mod(id, 2048)), float(mod(floorDiv(id, 2048), 2048)), float(floorDiv(id, 4194304))};
}

inline qz::TextureDescriptor Descriptor(qz::TextureMode mode, int size, std::uint32_t internalFormat, std::uint32_t format,
                                 std::uint32_t type) {
  return qz::TextureDescriptor(mode, size, size, true, GL_TEXTURE_2D, internalFormat, format, type, GL_NEAREST,
                               GL_NEAREST, 0);
}

class DeferredEngineTest : public ::testing::Test {
protected:
  static constexpr int kSize = 64;

  void SetUp() override {
    // The rendering tests' GLX context: the host's Qt context offers no
    // compatibility profile for the programs here.
    QZ_REQUIRE_GL();
    qz::initializeQzSceneGraph();
    qz::initializeQzRendering();
    qz::qzIoManager::edit().editMaterialManager().registerDriver(&catalogueReader, true);
    app.manager = new kal::qzDMManager(QDateTime::currentDateTime());
    app.renderer = new kal::qzDMRenderer(&app);
    app.getSettings().setValue(QStringLiteral("engine"), "deferred");
    ASSERT_TRUE(app.renderer->initializeRenderer(true, app.getSettings(), &app));
    engine = app.renderer->getEngine();
    engine->initializeEngine(); // as the 3D widget does once its context exists
    context = dynamic_cast<qz::qzOpenGLPassRenderingContext*>(engine->editRenderingContext());
    ASSERT_NE(context, nullptr);
    context->mShaderMgr = qz::qzGLRenderer::GetShaderManager();
    // The catalogue's programs are built when the view's context first
    // initialises the renderer; there is no view here.
    resize(kSize);
    auto* camera = new qz::qzCamera();
    camera->SetFrame({0.0f, 0.0f, 10.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera->SetFrustum(45.0f, 1.0f, 1.0f, 100.0f);
    camera->setPerspective(true);
    camera->updateMatrices();
    engine->setCameraNode(new qz::qzCameraNode(camera));
    while (glGetError() != GL_NO_ERROR) {
    } // the engine's set-up leaves its own
  }
  void TearDown() override {
    delete app.renderer;
    delete app.manager;
    qz::qzIoManager::edit().editMaterialManager().unregisterDriver(&catalogueReader);
  }

  void resize(int size) {
    engine->resizeContext({size, size});
    context->setContextSize({size, size});
    context->setViewport({size, size}, false, {0, 0});
  }
  qz::TextureManager& textures() { return *qz::qzGLRenderer::GetGLRenderer()->getTextureManager(); }

  /// A texture of the pool filled with the pixels and published by name.
  void publish(const std::string& name, const qz::TextureDescriptor& descriptor, std::uint32_t type,
               const void* pixels) {
    const qz::TextureReference texture = textures().requestTexture(descriptor);
    ASSERT_TRUE(texture.isValid());
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, descriptor.width, descriptor.height, descriptor.format, type, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << name;
    textures().lockTextureWithName(texture, name);
  }
  /// The picker's inputs: id words (bottom row first) and depths.
  void publishPickImages(int size, const std::vector<std::uint32_t>& words, const std::vector<float>& depths) {
    publish("UNPACKED_INSTANCE_IDS", Descriptor(qz::TM_DYNAMIC, size, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
            GL_UNSIGNED_BYTE, words.data());
    publish("DEPTH_COPY",
            Descriptor(qz::TM_DYNAMIC, size, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE), GL_FLOAT,
            depths.data());
  }
  template <class T> std::vector<T> readBack(const std::string& name, const qz::TextureDescriptor& descriptor,
                                             std::uint32_t format, std::uint32_t type, std::size_t perPixel) {
    std::vector<T> pixels(std::size_t(descriptor.width) * descriptor.height * perPixel);
    const qz::TextureReference texture = textures().tryRequestNamedTexture(name, descriptor);
    EXPECT_TRUE(texture.isValid()) << name;
    if (!texture.isValid()) return pixels;
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, format, type, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }

  // The rendering tests' catalogue reader, until the system has its own.
  qztest::XmlMaterialDriver catalogueReader;
  kaltest::TestApplication app;
  qz::qzEngineInterface* engine = nullptr;
  qz::qzOpenGLPassRenderingContext* context = nullptr;
};

} // namespace displaytest
