#include <qzRendering/SmoothAAPass.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>

#include <GL/glew.h>

namespace qz::FX {

namespace {

// The output image as the effects of this depth hand it on: 8 bits, linear.
TextureDescriptor outputDescriptor(int width, int height) {
  return TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT,
                           GL_LINEAR, GL_LINEAR, 0);
}

} // namespace

SmoothAAPass::SmoothAAPass(const std::string& name) : qzOpenGLPass(name), mFBO(new FrameBufferObject(false)) {
  mSources.resize(1);
  mSources[0].mDescriptors = {{"OutTexture", "rgba"}};
}

SmoothAAPass::~SmoothAAPass() = default;

void SmoothAAPass::begin(bool flag) {
  qzOpenGLPass::begin(flag);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager()) return;
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  if (mFBO->getDescriptor().getDepthDescriptor()) {
    mFBO->setDescriptorTextureSize(width, height);
  } else {
    FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
    FBOColorDescriptor color(TM_DYNAMIC, true, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0);
    color.lockName = "OUT_TEXTURE";
    descriptor.editColorDescriptors().push_back(color);
    descriptor.setDepthDescriptor(FBOColorDescriptor(TM_DYNAMIC, true, GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT,
                                                     GL_UNSIGNED_BYTE, GL_NEAREST, GL_NEAREST, 0));
    mFBO->setDescriptor(descriptor);
  }
  const TextureReference input =
      renderer->getTextureManager()->requestNamedTexture("OUT_TEXTURE", outputDescriptor(width, height));
  mSources[0].mTextureId = input.isValid() ? input.getTextureId() : 0;
  mSources[0].mWidth = input.isValid() ? std::uint32_t(input.getDescriptor().width) : 0;
  mSources[0].mHeight = input.isValid() ? std::uint32_t(input.getDescriptor().height) : 0;

  if (!mLightingData.computeShaderCodeFromLightingData(mSources) && mShader) return;
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  if (!shaders) return;
  const std::string key = "SmoothAA" + mLightingData.getLightDataDescription();
  mShader = shaders->get(key);
  if (mShader) return;
  std::string code;
  mLightingData.addLightingDataShaderCommands(code);
  mShader = shaders->createShader(key, "SmoothAA", code, 0);
}

void SmoothAAPass::uploadParameters(std::uint32_t&) {
  qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  if (!shader) return;
  const float width = float(mCurrentContext->getViewportWidth()), height = float(mCurrentContext->getViewportHeight());
  const float reduce = mDirectionReduce != 0 ? 1.0f / float(mDirectionReduce) : 0.0f;
  const float shift = mSubPixelOffset != 0 ? 1.0f / float(mSubPixelOffset) : 0.0f;
  shader->setUniformNameScalarf("rt_w", &width);
  shader->setUniformNameScalarf("rt_h", &height);
  shader->setUniformNameScalarf("FXAA_REDUCE_MUL", &reduce);
  shader->setUniformNameScalarf("FXAA_SUBPIX_SHIFT", &shift);
}

void SmoothAAPass::run() {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !mCurrentContext->mShaderMgr) return;
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  const std::uint32_t mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
  if (mShader && shaders->use(mShader)) {
    shaders->activateCurrent();
    if (mFBO->beginCapture(false, mask)) {
      std::uint32_t unit = 0;
      uploadParameters(unit);
      mLightingData.enableLightingDataUniforms(shaders, unit);
      renderer->drawFullScreenTextureQuad(mCurrentContext);
      unit = 0;
      mLightingData.disableLightingDataUniforms(unit);
    }
    mFBO->endCapture();
    shaders->desactivateCurrent();
  } else {
    // Later passes must not show a stale image.
    mFBO->beginCapture(true, mask);
    mFBO->endCapture();
  }
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

} // namespace qz::FX
