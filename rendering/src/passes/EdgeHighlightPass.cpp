/*
 * Draws a highlight of edges as one full-screen quad over the incoming image. begin() sizes the
 * pass's own target, fetches the incoming image, the reconstructed depth and the normals, and
 * picks the program; run() then draws with what begin() left in mShader, mSources and
 * mLightingData, so begin() has to come first. The G-buffer descriptor found during variable
 * resolution serves just to tell begin() which texture holds the normals.
 */
#include <qzRendering/EdgeHighlightPass.h>

#include "PostEffectSupport.h"

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace qz::FX {

const char* EdgeHighlightPass::ModeName(EdgeHighlightMode mode) {
  return mode == EH_EDGE_AND_FLAT ? "EH_EDGE_AND_FLAT" : "EH_BASIC";
}

EdgeHighlightPass::EdgeHighlightPass(const std::string& name)
    : qzOpenGLPass(name), mFBO(new FrameBufferObject(false)) {
  // The slot order is fixed here and begin() relies on it: 0 is the incoming image, 1 the
  // reconstructed depth, 2 the normals. Texture ids and sizes are filled in later.
  mSources.resize(3);
  mSources[0].mDescriptors = {{"OutTexture", "rgba"}};
  mSources[1].mDescriptors = {{"ReconstructedDepth", "rgb"}};
  mSources[2].mDescriptors = {{"Normal", "rgb"}};
}

EdgeHighlightPass::~EdgeHighlightPass() = default;

void EdgeHighlightPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzOpenGLPass::inOutVariableResolution(context);
  // Starts null, so an input that is not resolved leaves mGBufferDescriptor null, which begin()
  // takes as "no normals".
  void* descriptor = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &descriptor, context, false);
  mGBufferDescriptor = static_cast<const FBODescriptor*>(descriptor);
}

void EdgeHighlightPass::begin(bool flag) {
  qzOpenGLPass::begin(flag);
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager()) return;
  TextureManager& textures = *renderer->getTextureManager();
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  impl::DescribeEffectTarget(*mFBO, width, height, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST);
  const auto descriptor = [&](TextureMode mode, std::uint32_t internalFormat, std::uint32_t format) {
    return TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, internalFormat, format, GL_FLOAT, GL_NEAREST,
                             GL_NEAREST, 0);
  };
  // The input is requested under the same name that DescribeEffectTarget gives to this pass's
  // output, so effects chain through one shared name.
  impl::TakeNamedTexture(textures, "OUT_TEXTURE", descriptor(TM_DYNAMIC, GL_RGBA16F, GL_RGBA), mSources[0]);
  impl::TakeNamedTexture(textures, "RECONSTRUCTED_DEPTH", descriptor(TM_STATIC, GL_RGB32F, GL_RGB), mSources[1]);
  const FBOColorDescriptor* normals = mGBufferDescriptor && !mGBufferDescriptor->getColorDescriptors().empty()
                                          ? &mGBufferDescriptor->getColorDescriptors()[0]
                                          : nullptr;
  // Without a colour attachment the slot is zeroed, so that no id from an earlier frame stays in
  // it.
  if (normals)
    impl::TakeNamedTexture(textures, normals->lockName, descriptor(normals->mode, GL_RGBA16F, GL_RGBA), mSources[2]);
  else
    mSources[2].mTextureId = mSources[2].mWidth = mSources[2].mHeight = 0;

  mLightingData.computeShaderCodeFromLightingData(mSources);
  // The mode goes into both the defines and the key, so the two modes never share a program:
  // EH_BASIC gives a key that starts with "edgeHighlightEH_BASIC".
  const std::string mode = ModeName(mMode);
  std::string code;
  mLightingData.addLightingDataShaderCommands(code);
  code += "#define " + mode + "\n";
  mShader = impl::EffectShader(mCurrentContext->mShaderMgr,
                               "edgeHighlight" + mode + mLightingData.getLightDataDescription(), "edgeHighlight",
                               code);
}

void EdgeHighlightPass::uploadParameters(std::uint32_t&) {
  qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  if (!shader) return;
  // Used as they are when there is no camera; otherwise GetFrustum overwrites both.
  float nearFar[2] = {1.0f, 2.0f};
  if (const qzCamera* camera = mCurrentContext->getCamera()) {
    float rMin = 0, rMax = 0, uMin = 0, uMax = 0;
    camera->GetFrustum(rMin, rMax, uMin, uMax, nearFar[0], nearFar[1]);
    // Height of one pixel on the near plane: a frustum from -0.5 to 0.5 over 1000 pixels gives
    // 0.001.
    const float pixel = (uMax - uMin) / float(mCurrentContext->getViewportHeight());
    shader->setUniformNameScalarf("pixelViewSizeAtNear", &pixel);
  }
  const float viewportInv[2] = {1.0f / float(mCurrentContext->getViewportWidth()),
                                1.0f / float(mCurrentContext->getViewportHeight())};
  shader->setUniformNameVec2f("nearFar", nearFar);
  shader->setUniformNameVec2f("viewportInv", viewportInv);
  shader->setUniformNameScalarf("sceneUnit", &mSceneUnit);
  shader->setUniformNameScalarf("scale", &mScale);
  shader->setUniformNameVec3f("edgeColor", static_cast<const float*>(mEdgeColor));
}

void EdgeHighlightPass::run() {
  if (!mCurrentContext) return;
  impl::DrawEffect(*mCurrentContext, mShader, *mFBO, mLightingData,
                   [this](std::uint32_t& unit) { uploadParameters(unit); });
}

} // namespace qz::FX
