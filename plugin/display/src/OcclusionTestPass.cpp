/*
 * Fetches the G-buffer depth texture at the context's size and asks the occlusion manager to run
 * its visibility test for one kind against it. The kind and the two values fixed at construction
 * are passed through unchanged.
 */
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionTestPass.h>

#include <qzRendering/TextureManager.h>
#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <GL/glew.h>

namespace kv {

OcclusionTestPass::OcclusionTestPass(const std::string& name, int kind, int visibleValue, int cutValue)
    : OcclusionManagerPass(name), mKind(kind), mVisibleValue(visibleValue), mCutValue(cutValue) {}

OcclusionTestPass::~OcclusionTestPass() = default;

void OcclusionTestPass::run() {
  qz::qzGLRenderer* renderer = qz::qzGLRenderer::GetGLRenderer();
  if (!mManager || !mCurrentContext || !renderer || !renderer->getTextureManager()) return;
  const int width = mCurrentContext->getContextWidth(), height = mCurrentContext->getContextHeight();
  qz::TextureReference depth = renderer->getTextureManager()->requestNamedTexture(
      "GBUFFER_DEPTH", qz::TextureDescriptor(qz::TM_STATIC, width, height, true, GL_TEXTURE_2D, GL_DEPTH24_STENCIL8,
                                             GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, GL_NEAREST, GL_NEAREST, 0));
  // Without a valid depth texture the test is skipped for this frame.
  if (!depth.isValid()) return;
  // An unset mSameDepth callback counts as false.
  mManager->runVisibilityTest(mKind, mVisibleValue, mCutValue, depth, mCurrentContext, mSameDepth && mSameDepth());
}

} // namespace kv
