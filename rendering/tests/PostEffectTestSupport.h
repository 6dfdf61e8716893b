#pragma once

// What the post-effect tests share: a rendering context of the test
// context's size on the renderer's managers, and the output image
// "OUT_TEXTURE" filled from the CPU before a pass and read back after it.

#include "GBufferDescriptorSource.h"
#include "RendererTestSupport.h"

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <string>
#include <vector>

namespace qztest {

class PostEffectTest : public RendererTest {
protected:
  static constexpr int kSize = GLTestContext::kSize;

  /// At the origin looking down -Z, 90 degrees, 1 to 100, matrices made.
  static void lookDownZ(qz::qzCamera& camera) {
    camera.SetFrame({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
    camera.SetFrustum(90.0f, 1.0f, 1.0f, 100.0f);
    camera.updateMatrices();
  }

  void SetUp() override {
    RendererTest::SetUp();
    if (HasFatalFailure()) return;
    mContext.mShaderMgr = mRenderer->getShaderManager();
    mContext.mTextureManager = mRenderer->getTextureManager();
    mContext.setViewport(Wm4::Vector2<int>(kSize, kSize), true, Wm4::Vector2<int>(0, 0));
    mContext.setContextSize(Wm4::Vector2<int>(kSize, kSize));
    mRenderer->forceGlViewport(0, 0, kSize, kSize);
  }

  /// The descriptor under which the 8-bit effects hand the image on.
  static qz::TextureDescriptor rgba8Descriptor() {
    return qz::TextureDescriptor(qz::TM_DYNAMIC, kSize, kSize, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                 GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
  }
  /// "OUT_TEXTURE" with this descriptor (made and locked when absent).
  qz::TextureReference outTexture(const qz::TextureDescriptor& descriptor) {
    qz::TextureManager& textures = *mRenderer->getTextureManager();
    qz::TextureReference out = textures.tryRequestNamedTexture("OUT_TEXTURE", descriptor);
    if (!out.isValid()) {
      out = textures.requestTexture(descriptor);
      textures.lockTextureWithName(out, "OUT_TEXTURE");
    }
    return out;
  }
  /// RGBA bytes, bottom row first, into "OUT_TEXTURE" (RGBA8).
  void fillOutTexture(const std::vector<unsigned char>& pixels) {
    const qz::TextureReference out = outTexture(rgba8Descriptor());
    glBindTexture(GL_TEXTURE_2D, out.getTextureId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kSize, kSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
  }
  std::vector<unsigned char> readOutTexture() {
    const qz::TextureReference out = outTexture(rgba8Descriptor());
    std::vector<unsigned char> pixels(std::size_t(kSize) * kSize * 4);
    glBindTexture(GL_TEXTURE_2D, out.getTextureId());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return pixels;
  }
  /// A texture of the descriptor under the name (made and locked when
  /// absent), its whole level 0 replaced by the texels given.
  qz::TextureReference fillNamed(const std::string& name, const qz::TextureDescriptor& descriptor, GLenum format,
                                 const std::vector<float>& texels) {
    qz::TextureManager& textures = *mRenderer->getTextureManager();
    qz::TextureReference texture = textures.tryRequestNamedTexture(name, descriptor);
    if (!texture.isValid()) {
      texture = textures.requestTexture(descriptor);
      textures.lockTextureWithName(texture, name);
    }
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, descriptor.width, descriptor.height, format, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
  }
  /// Level 0 of the named texture as RGBA floats, bottom row first.
  std::vector<float> readNamed(const std::string& name, const qz::TextureDescriptor& descriptor) {
    const qz::TextureReference texture = mRenderer->getTextureManager()->tryRequestNamedTexture(name, descriptor);
    std::vector<float> texels(std::size_t(descriptor.width) * std::size_t(descriptor.height) * 4, -1.0f);
    if (!texture.isValid()) return texels;
    glBindTexture(GL_TEXTURE_2D, texture.getTextureId());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
  }
  /// The uniform's first value in the program (-1 when it is not active).
  static float uniformOf(const qz::qzShader* shader, const char* name, int component = 0) {
    float values[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    const GLint location = glGetUniformLocation(shader->getProgram(), name);
    if (location >= 0) glGetUniformfv(shader->getProgram(), location, values);
    return values[component];
  }
  static qz::TextureDescriptor floatDescriptor(qz::TextureMode mode, GLenum internalFormat, GLenum format,
                                               int width = kSize, int height = kSize) {
    return qz::TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, internalFormat, format, GL_FLOAT,
                                 GL_NEAREST, GL_NEAREST, 0);
  }
  static const unsigned char* at(const std::vector<unsigned char>& pixels, int x, int y) {
    return &pixels[std::size_t((y * kSize + x) * 4)];
  }

  qz::qzOpenGLPassRenderingContext mContext;
};

} // namespace qztest
