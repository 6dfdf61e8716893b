/*
 * Smooths the edges of the incoming image with two full-screen draws into one target: a marking
 * program leaves its result in the depth buffer, then the full program runs just where the marks
 * are. begin() sizes the target, fetches the image and makes both programs from the same source;
 * run() falls back to a single unmarked draw when the marking program is not there. Both draws
 * upload the same parameters and textures.
 */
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
  // The programs are kept while the helper call returns false and mShader exists. A marking
  // program that is null does not force a new attempt, as run() can do without it.
  if (!mLightingData.computeShaderCodeFromLightingData(mSources) && mShader) return;
  std::string code;
  mLightingData.addLightingDataShaderCommands(code);
  const std::string description = mLightingData.getLightDataDescription();
  mShader = impl::EffectShader(mCurrentContext->mShaderMgr, "SmoothAA" + description, "SmoothAA", code);
  // Same catalogue program with one more define, hence its own key. It is made only if the main
  // program exists, so a null mShader implies a null mMarkShader.
  mMarkShader = mShader ? impl::EffectShader(mCurrentContext->mShaderMgr, "SmoothAAMarks" + description, "SmoothAA",
                                             code + "#define EDGE_MARKS\n")
                        : nullptr;
}

void SmoothAAPass::uploadParameters(std::uint32_t&) {
  qzShader* shader = mCurrentContext->mShaderMgr->getCurrent();
  if (!shader) return;
  const float width = float(mCurrentContext->getViewportWidth()), height = float(mCurrentContext->getViewportHeight());
  // The members are divisors: 8 gives 0.125. Zero is turned into 0 instead of being divided by.
  const float reduce = mDirectionReduce != 0 ? 1.0f / float(mDirectionReduce) : 0.0f;
  const float shift = mSubPixelOffset != 0 ? 1.0f / float(mSubPixelOffset) : 0.0f;
  shader->setUniformNameScalarf("rt_w", &width);
  shader->setUniformNameScalarf("rt_h", &height);
  shader->setUniformNameScalarf("FXAA_REDUCE_MUL", &reduce);
  shader->setUniformNameScalarf("FXAA_SUBPIX_SHIFT", &shift);
}

void SmoothAAPass::run() {
  if (!mCurrentContext) return;
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  // This also covers a null mShader, for which DrawEffect clears the target.
  if (!mMarkShader || !shaders || !renderer) {
    impl::DrawEffect(*mCurrentContext, mShader, *mFBO, mLightingData,
                     [this](std::uint32_t& unit) { uploadParameters(unit); });
    return;
  }
  // Most pixels of a picture lie on no edge; on llvmpipe the program costs
  // the same on each (its branches and loops run masked), so it runs only
  // where the marking draw left the depth 0: the quad at depth 0, tested
  // equal before the program.
  GLint function = GL_LESS;
  // Both draws change the depth function, so the current one is read here and put back at the end.
  glGetIntegerv(GL_DEPTH_FUNC, &function);
  const auto draw = [&](qzShader* shader) {
    if (!shaders->use(shader)) return;
    shaders->activateCurrent();
    std::uint32_t unit = 0;
    uploadParameters(unit);
    const std::uint32_t first = unit;
    mLightingData.enableLightingDataUniforms(shaders, unit);
    renderer->drawFullScreenTextureQuad(mCurrentContext);
    // Rewinding the counter makes the disable call start at the same unit as the enable call did.
    unit = first;
    mLightingData.disableLightingDataUniforms(unit);
    shaders->desactivateCurrent();
  };
  if (mFBO->beginCapture(false, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)) {
    // OpenGL writes depth only while the depth test is enabled, so the test is on with GL_ALWAYS:
    // nothing is rejected and the marks are stored.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_TRUE);
    draw(mMarkShader);
    glDepthFunc(GL_EQUAL);
    // Writes go off so that the second draw cannot alter the marks it is tested against.
    glDepthMask(GL_FALSE);
    // A range from 0 to 0 maps the quad to depth 0 whatever its own z, so GL_EQUAL passes just on
    // pixels marked with 0. The range is global state and goes back to 0 to 1 right after the
    // draw.
    glDepthRange(0.0, 0.0);
    draw(mShader);
    glDepthRange(0.0, 1.0);
  }
  mFBO->endCapture();
  glDepthFunc(GLenum(function));
  glDepthMask(GL_TRUE);
  glEnable(GL_DEPTH_TEST);
}

} // namespace qz::FX
