#include <qzRendering/SSAOPass.h>

#include "PostEffectSupport.h"

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace qz::FX {

namespace {

TextureDescriptor floatDescriptor(TextureMode mode, int width, int height, std::uint32_t internalFormat,
                                  std::uint32_t format) {
  return TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, internalFormat, format, GL_FLOAT, GL_NEAREST,
                           GL_NEAREST, 0);
}

} // namespace

SSAOPass::SSAOPass(const std::string& name, bool screenshotMode)
    : qzOpenGLPass(name), mOcclusionFBO(new FrameBufferObject(false)), mFBO(new FrameBufferObject(false)),
      mScreenshotMode(screenshotMode) {
  mOcclusionData.sendTextureStorageSize(true);
  mComposeSources.resize(1);
  mComposeSources[0].mDescriptors = {{"OutTexture", "rgba"}};
}

SSAOPass::~SSAOPass() = default;

void SSAOPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzOpenGLPass::inOutVariableResolution(context);
  void* descriptor = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &descriptor, context, false);
  mGBufferDescriptor = static_cast<const FBODescriptor*>(descriptor);
}

void SSAOPass::initLightingData(std::vector<LightingDataSource>& sources) {
  for (const char* name : {"Normal", "InstanceID", "ReconstructedDepth"}) {
    LightingDataSource source;
    source.mDescriptors = {{name, "rgb"}};
    sources.push_back(source);
  }
}

void SSAOPass::fetchLightingDataTextures(std::vector<LightingDataSource>& sources) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mGBufferDescriptor || mGBufferDescriptor->getColorDescriptors().size() != 2 || sources.size() < 3 || !renderer ||
      !renderer->getTextureManager())
    return;
  TextureManager& textures = *renderer->getTextureManager();
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  for (std::size_t i = 0; i < 2; ++i) {
    const FBOColorDescriptor& attachment = mGBufferDescriptor->getColorDescriptors()[i];
    impl::TakeNamedTexture(textures, attachment.lockName,
                           floatDescriptor(attachment.mode, width, height, GL_RGBA16F, GL_RGBA), sources[i]);
  }
  impl::TakeNamedTexture(textures, "RECONSTRUCTED_DEPTH", floatDescriptor(TM_STATIC, width, height, GL_RGB32F, GL_RGB),
                         sources[2]);
}

qzShader* SSAOPass::getFXPassLightingBasedShader(const std::string& baseName, const qzLightingDataHelper& helper) {
  std::string defines;
  helper.addLightingDataShaderCommands(defines);
  if (mScreenshotMode) defines += "#define SCREENSHOT_HD_MODE\n";
  const std::string key =
      baseName + helper.getLightDataDescription() + (mScreenshotMode ? "ScreenshotMode" : "");
  return impl::EffectShader(mCurrentContext->mShaderMgr, key, baseName, defines);
}

void SSAOPass::begin(bool flag) {
  qzOpenGLPass::begin(flag);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager()) return;
  if (!mSourcesDeclared) {
    initLightingData(mOcclusionSources);
    mSourcesDeclared = true;
  }
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  const bool described = mFBO->getDescriptor().getDepthDescriptor() != nullptr;
  impl::DescribeEffectTarget(*mFBO, width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST);
  if (described) {
    mOcclusionFBO->setDescriptorTextureSize(width, height);
  } else {
    // The same attachments, unnamed: the occlusion image stays the pass's own.
    FBODescriptor occlusion = mFBO->getDescriptor();
    occlusion.editColorDescriptors()[0].lockName.clear();
    mOcclusionFBO->setDescriptor(occlusion);
  }
  fetchLightingDataTextures(mOcclusionSources);
  impl::TakeNamedTexture(*renderer->getTextureManager(), "OUT_TEXTURE",
                         floatDescriptor(TM_DYNAMIC, width, height, GL_RGBA16F, GL_RGBA), mComposeSources[0]);
  if (mOcclusionData.computeShaderCodeFromLightingData(mOcclusionSources) || !mOcclusionShader)
    mOcclusionShader = getFXPassLightingBasedShader(mOcclusionShaderName, mOcclusionData);
  if (mComposeData.computeShaderCodeFromLightingData(mComposeSources) || !mInlayShader || !mPlainShader) {
    mInlayShader = getFXPassLightingBasedShader("composeSSAOIncr", mComposeData);
    mPlainShader = getFXPassLightingBasedShader("composeSSAO", mComposeData);
  }
}

void SSAOPass::drawOcclusion() {
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  if (!mOcclusionShader || !shaders->use(mOcclusionShader)) return;
  shaders->activateCurrent();
  if (mOcclusionFBO->bindFBO(false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
    std::uint32_t unit = 0;
    mOcclusionData.enableLightingDataUniforms(shaders, unit);
    qzShader* shader = shaders->getCurrent();
    const float viewportInv[2] = {1.0f / float(mCurrentContext->getViewportWidth()),
                                  1.0f / float(mCurrentContext->getViewportHeight())};
    shader->setUniformNameVec2f("viewportInv", viewportInv);
    shader->setUniformNameScalarf("sample_rad", &mRadius);
    shader->setUniformNameScalarf("intensity", &mIntensity);
    shader->setUniformNameScalarf("scale", &mScale);
    shader->setUniformNameScalarf("bias", &mBias);
    shader->setUniformNameScalarf("sceneUnit", &mSceneUnit);
    qzGLRenderer::GetGLRenderer()->drawFullScreenTextureQuad(mCurrentContext);
    unit = 0;
    mOcclusionData.disableLightingDataUniforms(unit);
    mOcclusionFBO->unbindFBO();
  }
  shaders->desactivateCurrent();
}

void SSAOPass::compose() {
  qzShader* shader = mIncrustationMode ? mInlayShader : mPlainShader;
  const TextureReference occlusion = mOcclusionFBO->getBoundTexture(0);
  const GLuint occlusionTexture = occlusion.isValid() ? occlusion.getTextureId() : 0;
  const float opacity = float(mOpacity) * 0.01f;
  // Unit 0 is the occlusion image's, whether or not there is one.
  impl::DrawEffect(*mCurrentContext, shader, *mFBO, mComposeData, [&](std::uint32_t& unit) {
    qzShader* current = mCurrentContext->mShaderMgr->getCurrent();
    current->setUniformNameScalarf("Opacity", &opacity);
    if (occlusionTexture) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, occlusionTexture);
      const std::int32_t zero = 0;
      current->setUniformNameScalari("SSAOMap", &zero);
    }
    unit = 1;
  });
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void SSAOPass::run() {
  if (!mCurrentContext || !mCurrentContext->mShaderMgr || !qzGLRenderer::GetGLRenderer()) return;
  glDepthMask(GL_FALSE);
  glDisable(GL_DEPTH_TEST);
  mOcclusionFBO->lockTextures();
  drawOcclusion();
  compose();
  mOcclusionFBO->releaseTextures();
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

} // namespace qz::FX
