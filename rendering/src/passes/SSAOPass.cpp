/*
 * Draws an ambient occlusion effect as one full-screen quad, from normals, instance ids,
 * reconstructed depth and the incoming image. begin() sizes the target, refreshes the textures and
 * keeps two programs ready, one with the inlay define and one without; run() picks one of them and
 * uploads the parameters. The three occlusion sources are declared once and refilled on later
 * calls, while mSources is rebuilt from them each time with the incoming image added.
 */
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
    : qzOpenGLPass(name), mFBO(new FrameBufferObject(false)), mScreenshotMode(screenshotMode) {
  mData.sendTextureStorageSize(true);
}

SSAOPass::~SSAOPass() = default;

void SSAOPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzOpenGLPass::inOutVariableResolution(context);
  // Stays null when the input is not resolved; fetchLightingDataTextures then returns early.
  void* descriptor = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &descriptor, context, false);
  mGBufferDescriptor = static_cast<const FBODescriptor*>(descriptor);
}

// Appends to the list without clearing it, so a second call on the same list would give six
// entries; begin() guards against that with mSourcesDeclared. The order matters:
// fetchLightingDataTextures fills the sources by position.
void SSAOPass::initLightingData(std::vector<LightingDataSource>& sources) {
  for (const char* name : {"Normal", "InstanceID", "ReconstructedDepth"}) {
    LightingDataSource source;
    source.mDescriptors = {{name, "rgb"}};
    sources.push_back(source);
  }
}

void SSAOPass::fetchLightingDataTextures(std::vector<LightingDataSource>& sources) {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  // Exactly two colour attachments are expected, normals first and instance ids second, to match
  // sources 0 and 1. With another count the sources are left as they are.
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

// Each define added here has its counterpart in the key, since a program found under the key is
// returned without looking at the defines. A new define needs a new suffix too, or two variants
// would share one program. With both options on, the key ends in "InlayScreenshotMode".
qzShader* SSAOPass::getFXPassLightingBasedShader(const qzLightingDataHelper& helper, bool inlay) {
  std::string defines;
  helper.addLightingDataShaderCommands(defines);
  if (mScreenshotMode) defines += "#define SCREENSHOT_HD_MODE\n";
  if (inlay) defines += "#define INCRUSTATION_MODE\n";
  const std::string key = mOcclusionShaderName + helper.getLightDataDescription() + (inlay ? "Inlay" : "") +
                          (mScreenshotMode ? "ScreenshotMode" : "");
  return impl::EffectShader(mCurrentContext->mShaderMgr, key, mOcclusionShaderName, defines);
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
  impl::DescribeEffectTarget(*mFBO, width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST);
  fetchLightingDataTextures(mOcclusionSources);
  // Working on a copy keeps mOcclusionSources at its declared entries; adding the incoming image
  // there would make it grow with each call.
  mSources = mOcclusionSources;
  LightingDataSource& incoming = mSources.emplace_back();
  incoming.mDescriptors = {{"OutTexture", "rgba"}};
  impl::TakeNamedTexture(*renderer->getTextureManager(), "OUT_TEXTURE",
                         floatDescriptor(TM_DYNAMIC, width, height, GL_RGBA16F, GL_RGBA), incoming);
  // The helper call stands first in the condition so that it runs each time, whatever the state of
  // the programs. A program that could not be made stays null and is therefore tried again at the
  // next begin().
  if (mData.computeShaderCodeFromLightingData(mSources) || !mInlayShader || !mPlainShader) {
    mInlayShader = getFXPassLightingBasedShader(mData, true);
    mPlainShader = getFXPassLightingBasedShader(mData, false);
  }
}

void SSAOPass::run() {
  if (!mCurrentContext || !mCurrentContext->mShaderMgr || !qzGLRenderer::GetGLRenderer()) return;
  // mOpacity is a percentage: 50 becomes 0.5 for the program.
  const float opacity = float(mOpacity) * 0.01f;
  const float viewportInv[2] = {1.0f / float(mCurrentContext->getViewportWidth()),
                                1.0f / float(mCurrentContext->getViewportHeight())};
  // Both variants already exist, so a change of mIncrustationMode takes effect here without
  // another begin(). The upload reserves no texture unit, so the helper's textures start at unit
  // 0.
  impl::DrawEffect(*mCurrentContext, mIncrustationMode ? mInlayShader : mPlainShader, *mFBO, mData,
                   [&](std::uint32_t&) {
                     qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
                     shader->setUniformNameVec2f("viewportInv", viewportInv);
                     shader->setUniformNameScalarf("sample_rad", &mRadius);
                     shader->setUniformNameScalarf("intensity", &mIntensity);
                     shader->setUniformNameScalarf("scale", &mScale);
                     shader->setUniformNameScalarf("bias", &mBias);
                     shader->setUniformNameScalarf("sceneUnit", &mSceneUnit);
                     shader->setUniformNameScalarf("Opacity", &opacity);
                   });
}

} // namespace qz::FX
