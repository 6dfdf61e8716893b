#pragma once

// What the full-screen post effects share: their output target, their
// program looked up by key (or made from the catalogue entry) and the draw
// of one full-screen quad into the target, or a cleared target when the
// program cannot be used, so that later passes never show a stale image.

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzLightingDataHelper.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <GL/glew.h>

#include <string>

namespace qz::impl {

/// Resizes a described target, else describes it: one colour attachment
/// published as "OUT_TEXTURE" and a depth attachment of its own.
inline void DescribeEffectTarget(FrameBufferObject& target, int width, int height, std::uint32_t internalFormat,
                                 std::uint32_t pixelFormat, std::uint32_t pixelType, std::uint32_t filter) {
  if (target.getDescriptor().getDepthDescriptor()) {
    target.setDescriptorTextureSize(width, height);
    return;
  }
  FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
  FBOColorDescriptor color(TM_DYNAMIC, true, internalFormat, pixelFormat, pixelType, filter, filter, 0);
  color.lockName = "OUT_TEXTURE";
  descriptor.editColorDescriptors().push_back(color);
  descriptor.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                   GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
  target.setDescriptor(descriptor);
}

/// The named texture into the source (GL name and size; 0 when invalid).
inline void TakeNamedTexture(TextureManager& textures, const std::string& name, const TextureDescriptor& descriptor,
                             LightingDataSource& source) {
  const TextureReference texture = textures.requestNamedTexture(name, descriptor);
  source.mTextureId = texture.isValid() ? texture.getTextureId() : 0;
  source.mWidth = texture.isValid() ? std::uint32_t(texture.getDescriptor().width) : 0;
  source.mHeight = texture.isValid() ? std::uint32_t(texture.getDescriptor().height) : 0;
}

/// The manager's program under key, else one made from the catalogue
/// program with the defines (null when that fails).
inline qzShader* EffectShader(qzShaderMgr* shaders, const std::string& key, const std::string& program,
                              const std::string& defines) {
  if (!shaders) return nullptr;
  if (qzShader* shader = shaders->get(key)) return shader;
  return shaders->createShader(key, program, defines, 0);
}

/// One full-screen quad of the shader into the target: upload(unit) sets the
/// uniforms and may reserve units (the counter starts at 0), the helper's
/// textures follow; a target
/// cleared with its background colour when the shader is refused. Depth
/// test and writes are off meanwhile and on afterwards.
template <class Upload>
void DrawEffect(qzOpenGLPassRenderingContext& context, qzShader* shader, FrameBufferObject& target,
                qzLightingDataHelper& helper, Upload&& upload) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  qzShaderMgr* shaders = context.mShaderMgr;
  if (!renderer || !shaders) return;
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  const std::uint32_t mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  if (shader && shaders->use(shader)) {
    shaders->activateCurrent();
    if (target.beginCapture(false, mask)) {
      std::uint32_t unit = 0;
      upload(unit);
      const std::uint32_t first = unit;
      helper.enableLightingDataUniforms(shaders, unit);
      renderer->drawFullScreenTextureQuad(&context);
      unit = first;
      helper.disableLightingDataUniforms(unit);
    }
    target.endCapture();
    shaders->desactivateCurrent();
  } else {
    target.beginCapture(true, mask);
    target.endCapture();
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

} // namespace qz::impl
