#include <qzRendering/SmoothAAPass.h>

#include "PostEffectSupport.h"

namespace qz::FX {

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
  // The 8-bit image is sampled linearly between texels, as the program expects.
  impl::DescribeEffectTarget(*mFBO, width, height, GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT, GL_LINEAR);
  impl::TakeNamedTexture(*renderer->getTextureManager(), "OUT_TEXTURE",
                         TextureDescriptor(TM_DYNAMIC, width, height, true, GL_TEXTURE_2D, GL_RGBA8, GL_RGBA,
                                           GL_UNSIGNED_INT, GL_LINEAR, GL_LINEAR, 0),
                         mSources[0]);
  if (!mLightingData.computeShaderCodeFromLightingData(mSources) && mShader) return;
  std::string code;
  mLightingData.addLightingDataShaderCommands(code);
  mShader = impl::EffectShader(mCurrentContext->mShaderMgr, "SmoothAA" + mLightingData.getLightDataDescription(),
                               "SmoothAA", code);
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
  if (!mCurrentContext) return;
  impl::DrawEffect(*mCurrentContext, mShader, *mFBO, mLightingData,
                   [this](std::uint32_t& unit) { uploadParameters(unit); });
}

} // namespace qz::FX
