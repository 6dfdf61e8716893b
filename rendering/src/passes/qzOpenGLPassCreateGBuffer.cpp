#include <qzRendering/qzOpenGLPassCreateGBuffer.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/GBufferDescriptor.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace qz {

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
  FBODescriptor descriptor;
  if (!MakeGBufferDescriptor(mFormat, width, height, descriptor)) return false;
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

} // namespace qz
