#include <qzRendering/qzOpenGLPassCreateGBuffer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace qz {

namespace {

struct PixelFormat {
  GLenum format = 0;
  GLenum type = 0;
};

// The depth formats a G-buffer can have; anything else is refused.
bool depthPixelFormat(GLenum internalFormat, PixelFormat& out) {
  switch (internalFormat) {
  case GL_DEPTH_COMPONENT16:
  case GL_DEPTH_COMPONENT24:
  case GL_DEPTH_COMPONENT32:
    out = {GL_DEPTH_COMPONENT, GL_FLOAT};
    return true;
  case GL_DEPTH24_STENCIL8:
    out = {GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
    return true;
  default:
    return false;
  }
}

// Colour attachments are float textures of 2, 3 or 4 channels, 16 or 32 bits.
bool colorFormats(unsigned channels, unsigned precision, GLenum& internalFormat, GLenum& pixelFormat) {
  static const GLenum kTable[3][3] = {
      {GL_RG, GL_RG16F, GL_RG32F}, {GL_RGB, GL_RGB16F, GL_RGB32F}, {GL_RGBA, GL_RGBA16F, GL_RGBA32F}};
  if (channels < 2 || channels > 4 || precision > 1) return false;
  pixelFormat = kTable[channels - 2][0];
  internalFormat = kTable[channels - 2][1 + precision];
  return true;
}

} // namespace

qzOpenGLPassCreateGBuffer::qzOpenGLPassCreateGBuffer(const std::string& name)
    : qzOpenGLPass(name), mFBO(new FrameBufferObject(false)) {
  mFBO->IncrementReferences();
}

qzOpenGLPassCreateGBuffer::~qzOpenGLPassCreateGBuffer() { mFBO->DecrementReferences(); }

void qzOpenGLPassCreateGBuffer::setFormat(const GBufferFormat& format) {
  mFormat = format;
  mFormatChanged = true;
}

void qzOpenGLPassCreateGBuffer::begin(bool flag) {
  qzOpenGLPass::begin(flag);
  mDescriptorUpdated = false;
  if (!mCurrentContext) return;
  const int width = mCurrentContext->getViewportWidth();
  const int height = mCurrentContext->getViewportHeight();
  if (!mFormatChanged) {
    mFBO->setDescriptorTextureSize(width, height);
    return;
  }
  // Raised even when the format is refused below: later passes re-read the
  // (unchanged) descriptor, which is harmless, and the format is not retried.
  mFormatChanged = false;
  mDescriptorUpdated = true;
  buildDescriptor(width, height);
}

bool qzOpenGLPassCreateGBuffer::buildDescriptor(int width, int height) {
  FBODescriptor descriptor(width, height, mFormat.mTarget);
  PixelFormat depth;
  if (!depthPixelFormat(mFormat.mDepthFormat, depth)) return false;
  FBOColorDescriptor depthAttachment(TextureMode(mFormat.mDepthTextureMode), true, mFormat.mDepthFormat,
                                     depth.format, depth.type, GL_NEAREST, GL_NEAREST, 0);
  depthAttachment.lockName = mFormat.mDepthVariableName;
  descriptor.setDepthDescriptor(depthAttachment);

  GLenum internalFormat = 0, pixelFormat = 0;
  if (!colorFormats(mFormat.mColorChannelCount, mFormat.mColorPrecision, internalFormat, pixelFormat)) return false;
  for (const auto& [mode, name] : mFormat.mColorTargets) {
    FBOColorDescriptor color(TextureMode(mode), true, internalFormat, pixelFormat, GL_FLOAT, GL_NEAREST, GL_NEAREST,
                             0);
    color.lockName = name;
    descriptor.editColorDescriptors().push_back(color);
  }
  mFirstClearPending = true;
  mFBO->setDescriptor(descriptor);
  return true;
}

void qzOpenGLPassCreateGBuffer::run() {
  if (mClear || mFirstClearPending) {
    mFirstClearPending = false;
    mFBO->beginCapture(true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    mFBO->endCapture();
    return;
  }
  // The named attachments must exist at the current size for the passes
  // that draw into them, without being cleared.
  mFBO->lockTextures();
  mFBO->releaseTextures();
}

void qzOpenGLPassCreateGBuffer::end(bool flag, bool wait, bool check) { qzOpenGLPass::end(flag, wait, check); }

void qzOpenGLPassCreateGBuffer::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzGenericPassPipeline::DeclareOutputVariable("GBufferDescriptor", "qzFBODescriptor*", &mFBO->editDescriptor(),
                                               context);
  qzGenericPassPipeline::DeclareOutputVariable("GBufferDescriptorUpdate", "bool*", &mDescriptorUpdated, context);
}

qzOpenGLPassFinishRendering::qzOpenGLPassFinishRendering(const std::string& name)
    : qzOpenGLPass(name), mTransparentItems(&mOwnTransparentItems) {}

qzOpenGLPassFinishRendering::~qzOpenGLPassFinishRendering() = default;

void qzOpenGLPassFinishRendering::begin(bool) {}

void qzOpenGLPassFinishRendering::run() {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!renderer || !mCurrentContext || !renderer->getTextureManager()) return;
  const TextureDescriptor descriptor = qzOpenGLEngine::FinalImageDescriptor(mCurrentContext->getViewportWidth(),
                                                                           mCurrentContext->getViewportHeight());
  TextureReference image = renderer->getTextureManager()->requestNamedTexture("OUT_TEXTURE", descriptor);
  renderer->renderToScreenBuffer(mCurrentContext, image);
}

void qzOpenGLPassFinishRendering::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  void* target = nullptr;
  if (qzGenericPassPipeline::ResolveInputVariable("GBufferisTransparentItems", "bool", &target, context, true) &&
      target)
    mTransparentItems = static_cast<bool*>(target);
  else
    mTransparentItems = &mOwnTransparentItems;
}

} // namespace qz
