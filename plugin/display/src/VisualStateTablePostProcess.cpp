/*
 * Draws the selection highlight, and optionally an outline, over the lit image in one full-screen
 * pass. inOutVariableResolution fetches pointers to pipeline variables, begin sets up the target,
 * gathers the four input textures and picks a matching shader program, and run draws with it. The
 * result carries the name "OUT_TEXTURE", the same as the lit input, so if run has nothing to
 * highlight it can return early and the lit image passes through.
 */
#include <LumerisPlugin/VisualStateTablePostProcess.h>

#include <LiveGenGraphics/ofVisualStateTable.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzGPUTextureBuffer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShader.h>
#include <qzRendering/qzShaderMgr.h>
#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

#include <cmath>

namespace kv::client::FX {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A texture that cannot be had under this name leaves id and size at zero, so the source never
// keeps values from an earlier frame.
void TakeNamed(qz::TextureManager& textures, const std::string& name, const qz::TextureDescriptor& descriptor,
               qz::LightingDataSource& source) {
  const qz::TextureReference texture = textures.tryRequestNamedTexture(name, descriptor);
  source.mTextureId = texture.isValid() ? texture.getTextureId() : 0;
  source.mWidth = texture.isValid() ? std::uint32_t(texture.getDescriptor().width) : 0;
  source.mHeight = texture.isValid() ? std::uint32_t(texture.getDescriptor().height) : 0;
}

// Nearest filtering matters for the instance ids: blending two neighbouring ids would produce a
// third that belongs to neither.
qz::TextureDescriptor FloatTexture(qz::TextureMode mode, int width, int height, std::uint32_t internalFormat,
                                   std::uint32_t format) {
  return qz::TextureDescriptor(mode, width, height, true, GL_TEXTURE_2D, internalFormat, format, GL_FLOAT, GL_NEAREST,
                               GL_NEAREST, 0);
}

} // namespace

const Wm4::ColorRGBA VisualStateTablePostProcess::kSelectionColor(0.9372549f, 0.8392157f, 0.2784314f, 1.0f);
// The blue part lies above 1, which the 16-bit float target can hold.
const Wm4::ColorRGBA VisualStateTablePostProcess::kOutlineColor(0.9411765f, 0.9294118f, 1.3372550f, 1.0f);

// Swings between 0.3 and 1.3 and repeats about every 3142 ms. At 0 ms the factor is 1.3, at about
// 1571 ms the cosine is zero and 0.3 remains.
double VisualStateTablePostProcess::PulseFactor(double timeMs) {
  return double(std::fabs(std::cos(float(timeMs * 0.001)))) + 0.3;
}

// About 1047 ms, where the cosine is 0.5, so PulseFactor gives a constant 0.8 when the highlight
// is not to pulse.
double VisualStateTablePostProcess::SteadyTimeMs() { return kPi * 1000.0 / 3.0; }

VisualStateTablePostProcess::VisualStateTablePostProcess(const std::string& name, of::ofVisualStateTable* table)
    : qz::qzOpenGLPass(name), mFrameBuffer(new qz::FrameBufferObject(false)), mTable(table) {
  mLightingData.sendTextureStorageSize(true);
  // The positions are fixed, because begin fills each source by index: lit image, instance ids,
  // depth, state table.
  mSources.resize(4);
  mSources[0].mDescriptors = {{"OutTexture", "rgba"}};
  mSources[1].mDescriptors = {{"InstanceID", "rgb"}};
  mSources[2].mDescriptors = {{"ReconstructedDepth", "rgb"}};
  mSources[3].mDescriptors = {{"OtfStateTable", "r"}};
}

VisualStateTablePostProcess::~VisualStateTablePostProcess() = default;

void VisualStateTablePostProcess::setOutline(bool on) {
  mOutline = on;
  // begin compares only the input sources and would not notice the new flag, so the program must
  // be marked for exchange here.
  mProgramDirty = true;
}

void VisualStateTablePostProcess::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  qz::qzOpenGLPass::inOutVariableResolution(context);
  void* pulse = nullptr;
  // The variable comes back as an untyped pointer, so the type name in the string has to agree
  // with the cast below. The pointer is kept and read on each run, which lets its owner switch
  // pulsing at any time.
  qz::qzGenericPassPipeline::ResolveInputVariable("AllowPulseHighlight", "bool*", &pulse, context, true);
  mPulseAllowed = static_cast<const bool*>(pulse);
  void* descriptor = nullptr;
  qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*", &descriptor, context,
                                                  false);
  mGBufferDescriptor = static_cast<const qz::FBODescriptor*>(descriptor);
}

// Prepares everything run needs. The target's layout is built once and then only resized; the
// program is fetched again only if the sources or the outline setting changed.
void VisualStateTablePostProcess::begin(bool flag) {
  qz::qzOpenGLPass::begin(flag);
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !renderer->getTextureManager()) return;
  const int width = mCurrentContext->getViewportWidth(), height = mCurrentContext->getViewportHeight();
  // Both branches below set a depth descriptor, so its presence shows that the layout already
  // exists. The choice of depth buffer is thus made on the first pass through here and kept.
  if (mFrameBuffer->getDescriptor().getDepthDescriptor()) {
    mFrameBuffer->setDescriptorTextureSize(width, height);
  } else {
    qz::FBODescriptor descriptor(width, height, GL_TEXTURE_2D);
    qz::FBOColorDescriptor colour(qz::TM_DYNAMIC, true, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST, 0);
    colour.lockName = "OUT_TEXTURE";
    descriptor.editColorDescriptors().push_back(colour);
    // The G-buffer's own depth when there is one: the pass then shades only
    // the pixels where something was drawn (the blend shows the background
    // elsewhere), and never clears it.
    const qz::FBOColorDescriptor* drawn = mGBufferDescriptor ? mGBufferDescriptor->getDepthDescriptor() : nullptr;
    // The depth texture is shared by name, so one without a name counts as absent.
    mOnDrawnPixels = drawn && !drawn->lockName.empty();
    if (mOnDrawnPixels) {
      qz::FBOColorDescriptor depth(drawn->mode, true, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8,
                                   GL_NEAREST, GL_NEAREST, 0);
      // Using the G-buffer's name on both sides attaches its texture instead of allocating
      // another.
      depth.sourceName = depth.lockName = drawn->lockName;
      descriptor.setDepthDescriptor(depth);
    } else {
      // A private depth buffer for when there is none to share; run clears this one.
      descriptor.setDepthDescriptor(qz::FBOColorDescriptor(qz::TM_DYNAMIC, true, GL_DEPTH_COMPONENT24,
                                                           GL_DEPTH_COMPONENT, GL_UNSIGNED_BYTE, GL_NEAREST,
                                                           GL_NEAREST, 0));
    }
    mFrameBuffer->setDescriptor(descriptor);
  }
  qz::TextureManager& textures = *renderer->getTextureManager();
  TakeNamed(textures, "OUT_TEXTURE", FloatTexture(qz::TM_DYNAMIC, width, height, GL_RGBA16F, GL_RGBA), mSources[0]);
  TakeNamed(textures, "RECONSTRUCTED_DEPTH", FloatTexture(qz::TM_STATIC, width, height, GL_RGB32F, GL_RGB),
            mSources[2]);
  // Reset first, so that without a G-buffer the source does not point to a texture from an earlier
  // frame.
  mSources[1].mTextureId = 0;
  // The instance ids are in the second colour attachment, hence the need for at least two.
  if (mGBufferDescriptor && mGBufferDescriptor->getColorDescriptors().size() >= 2) {
    const qz::FBOColorDescriptor& ids = mGBufferDescriptor->getColorDescriptors()[1];
    TakeNamed(textures, ids.lockName, FloatTexture(ids.mode, width, height, GL_RGBA16F, GL_RGBA), mSources[1]);
  }
  const qz::qzGPUTextureBuffer* states = mTable ? &mTable->getGPUBuffer() : nullptr;
  mSources[3].mTextureId = states ? states->getGPUTexId() : 0;
  mSources[3].mWidth = states ? states->getGPUTexWidth() : 0;
  mSources[3].mHeight = states ? states->getGPUTexHeight() : 0;

  // Runs on every begin, ahead of the early return, because texture ids and sizes may have changed
  // even if the program has not.
  const bool changed = mLightingData.computeShaderCodeFromLightingData(mSources);
  if (!changed && mProgram && !mProgramDirty) return;
  mProgramDirty = false;
  const std::string base = mOutline ? "kvVisualStateTablePostProcessOutline" : "kvVisualStateTablePostProcess";
  // The description of the sources is part of the key, so each input layout and each outline
  // setting has a program of its own.
  const std::string key = base + mLightingData.getLightDataDescription();
  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  if (!shaders) return;
  // Counts every time a program is fetched, including those the manager already had.
  ++mProgramBuilds;
  mProgram = shaders->get(key);
  if (!mProgram) {
    std::string code;
    mLightingData.addLightingDataShaderCommands(code);
    mProgram = shaders->createShader(key, base, code, 0);
  }
}

void VisualStateTablePostProcess::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !mCurrentContext->mShaderMgr || !mProgram) return;
  // Pulsing needs mPulseOff to be false; a missing pipeline variable counts as permission.
  const bool pulsing = !mPulseOff && (!mPulseAllowed || *mPulseAllowed);
  const double time = pulsing ? double(mCurrentContext->mLastUpdateTimeMs) : SteadyTimeMs();
  const float factor = float(PulseFactor(time));
  // Alpha is scaled along with the colour. Red 0.937 becomes about 0.75 at the steady factor 0.8
  // and about 1.22 at the peak of 1.3. The value is stored even in frames that draw nothing.
  mLastSelectionColor = Wm4::ColorRGBA(kSelectionColor.R() * factor, kSelectionColor.G() * factor,
                                       kSelectionColor.B() * factor, kSelectionColor.A() * factor);
  // Without a selected instance and without the outline the program gives
  // every drawn pixel its lit colour: the lit image stays "OUT_TEXTURE".
  mShadedLastFrame = !mTable || mOutline || mTable->hasSelectedItems();
  // Without a table nothing is known about the selection, so that case counts as shaded and goes
  // on to draw.
  if (!mShadedLastFrame) return;
  qz::qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  if (!shaders->use(mProgram)) return;
  shaders->activateCurrent();
  // Colour is always cleared, depth only when it belongs to this pass. A shared depth buffer marks
  // which pixels were drawn, and clearing it would lose that.
  if (mFrameBuffer->beginCapture(true, GL_COLOR_BUFFER_BIT | (mOnDrawnPixels ? 0u : GL_DEPTH_BUFFER_BIT))) {
    std::uint32_t unit = 0;
    mLightingData.enableLightingDataUniforms(shaders, unit);
    const float selection[4] = {mLastSelectionColor.R(), mLastSelectionColor.G(), mLastSelectionColor.B(),
                                mLastSelectionColor.A()};
    const float outline[4] = {kOutlineColor.R(), kOutlineColor.G(), kOutlineColor.B(), kOutlineColor.A()};
    mProgram->setUniformNameVec4f("SelectionColor", selection);
    mProgram->setUniformNameVec4f("OutlineColor", outline);
    // The border scales with the width in both programs; the edge limit
    // belongs to the outline program only.
    mProgram->setUniformNameScalarf("OutlineWidthPx", &mOutlineWidthPx);
    if (mOutline) mProgram->setUniformNameScalarf("OutlineLimit", &mOutlineLimit);
    if (mOnDrawnPixels)
      qz::qzGLRenderer::DrawOnDrawnPixels([&] { renderer->drawFullScreenTextureQuad(mCurrentContext); });
    else
      renderer->drawFullScreenTextureQuad(mCurrentContext);
    // Counting starts at zero again, so that the units released are the ones taken above.
    unit = 0;
    mLightingData.disableLightingDataUniforms(unit);
  }
  mFrameBuffer->endCapture();
  shaders->desactivateCurrent();
}

} // namespace kv::client::FX
