/*
 * Takes the texture named OUT_TEXTURE at the viewport's size from the texture manager and has the
 * renderer draw it to the screen buffer. With no renderer, context or texture manager, run returns
 * without drawing.
 */
#include <qzRendering/qzOpenGLPassFinishRendering.h>

#include <qzRendering/TextureManager.h>
#include <qzRendering/TextureReference.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLEngine.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace qz {

qzOpenGLPassFinishRendering::qzOpenGLPassFinishRendering(const std::string& name)
    : qzOpenGLPass(name), mTransparentItems(&mOwnTransparentItems) {}

qzOpenGLPassFinishRendering::~qzOpenGLPassFinishRendering() = default;

// The base class's begin is not called, so none of its work happens for this pass.
void qzOpenGLPassFinishRendering::begin(bool) {}

void qzOpenGLPassFinishRendering::run() {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!renderer || !mCurrentContext || !renderer->getTextureManager()) return;
  const TextureDescriptor descriptor = qzOpenGLEngine::FinalImageDescriptor(mCurrentContext->getViewportWidth(),
                                                                           mCurrentContext->getViewportHeight());
  TextureReference image = renderer->getTextureManager()->requestNamedTexture("OUT_TEXTURE", descriptor);
  renderer->renderToScreenBuffer(mCurrentContext, image);
}

// mTransparentItems is non-null after this: without an input it points back to the pass's own
// flag, which also drops a pointer from an earlier resolution.
void qzOpenGLPassFinishRendering::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  void* target = nullptr;
  if (qzGenericPassPipeline::ResolveInputVariable("GBufferisTransparentItems", "bool", &target, context, true) &&
      target)
    mTransparentItems = static_cast<bool*>(target);
  else
    mTransparentItems = &mOwnTransparentItems;
}

} // namespace qz
