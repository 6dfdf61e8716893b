/*
 * Draws one layer of the scene, opaque or ghost, by running a sub-pipeline, and publishes the lit
 * result under a layer-specific texture name. Compilation resolves pointers to the G-buffer layout
 * and its update flag; each run follows them to refresh its own frame buffer, clears the
 * attachments, draws, then locks the output.
 */
#include <LumerisPlugin/RenderingMetaPass.h>

#include <qzRendering/FrameBufferObject.h>
#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace kv {

RenderingMetaPass::RenderingMetaPass(bool opaque, const std::string& name)
    : qz::qzOpenGLMetaPass(name), mFrameBuffer(new qz::FrameBufferObject(false)), mOpaque(opaque) {
  // Paired with the decrement in the destructor; the pass holds one reference for its lifetime.
  mFrameBuffer->IncrementReferences();
}

RenderingMetaPass::~RenderingMetaPass() { mFrameBuffer->DecrementReferences(); }

void RenderingMetaPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  qz::qzOpenGLMetaPass::inOutVariableResolution(context);
  qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptor", "qzFBODescriptor*",
                                                  reinterpret_cast<void**>(&mGBufferDescriptor), context, false);
  qz::qzGenericPassPipeline::ResolveInputVariable("GBufferDescriptorUpdate", "bool*",
                                                  reinterpret_cast<void**>(&mGBufferDescriptorUpdate), context, false);
}

void RenderingMetaPass::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  qz::TextureManager* textures = renderer ? renderer->getTextureManager() : nullptr;
  qz::qzOpenGLPassRenderingContext* context = mCurrentContext;
  if (!textures || !context) return;
  const bool updated = mGBufferDescriptorUpdate && *mGBufferDescriptorUpdate;
  // Copied on the update flag, and also while the frame buffer has no depth descriptor, which
  // covers a first run where no update is signalled.
  if (mGBufferDescriptor && (updated || !mFrameBuffer->getDescriptor().getDepthDescriptor())) {
    // Renders into the G-buffer's own textures: each attachment is fetched
    // under the name the G-buffer publishes it.
    qz::FBODescriptor layout(*mGBufferDescriptor);
    for (qz::FBOColorDescriptor& color : layout.editColorDescriptors()) color.sourceName = color.lockName;
    if (const qz::FBOColorDescriptor* depth = layout.getDepthDescriptor()) {
      qz::FBOColorDescriptor named = *depth;
      named.sourceName = named.lockName;
      layout.setDepthDescriptor(named);
    }
    mFrameBuffer->setDescriptor(layout);
  }
  const int width = context->getViewportWidth(), height = context->getViewportHeight();
  mFrameBuffer->setDescriptorTextureSize(width, height);

  // An unset callback counts as having content. The empty capture is there for the clear given by
  // clearMask; the ghost layer leaves depth out of it, so depth already in the shared texture is
  // kept.
  if (!mHasContent || mHasContent()) {
    const std::uint32_t clearMask = mOpaque ? GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT;
    if (mFrameBuffer->beginCapture(true, clearMask)) mFrameBuffer->endCapture();
    else mFrameBuffer->releaseTextures();
  }

  drawWithSubPipeline(context);

  const qz::TextureDescriptor out(qz::TM_DYNAMIC, context->getContextWidth(), context->getContextSize()[1], true,
                                  GL_TEXTURE_2D, GL_RGBA16F, GL_RGBA, GL_FLOAT, GL_NEAREST, GL_NEAREST,
                                  0);
  const qz::TextureReference lit = textures->requestNamedTexture("OUT_TEXTURE", out);
  // Both layers draw to the same OUT_TEXTURE name, so locking it under a layer name after drawing
  // tells the opaque and ghost results apart.
  textures->lockTextureWithName(lit, mOpaque ? "OPAQUE_OUT_TEXTURE" : "GHOST_OUT_TEXTURE");
}

} // namespace kv
