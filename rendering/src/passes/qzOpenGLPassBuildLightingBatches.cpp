/*
 * Sorts the visible set into two batch lists, published as GBufferBatches and
 * TransparentBufferBatches. Both lists belong to one builder and come out of a single build call
 * in run, which reads the visible set through the pointer stored by inOutVariableResolution.
 */
#include <qzRendering/qzOpenGLPassBuildLightingBatches.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace qz {

qzOpenGLPassBuildLightingBatches::qzOpenGLPassBuildLightingBatches(const std::string& name) : qzOpenGLPass(name) {}
qzOpenGLPassBuildLightingBatches::~qzOpenGLPassBuildLightingBatches() = default;

void qzOpenGLPassBuildLightingBatches::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzGenericPassPipeline::DeclareOutputVariable("GBufferBatches", "qzBatchContexts", &mBuilder.editBatches(), context);
  qzGenericPassPipeline::DeclareOutputVariable("TransparentBufferBatches", "qzBatchContexts",
                                               &mBuilder.editTransparentBatches(), context);
  void* visible = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("VisibleSet", "qzVisibleSet*", &visible, context, false);
  mVisibleSet = static_cast<qzRenderingSetBuilderInterface::tVisibleSet*>(visible);
}

void qzOpenGLPassBuildLightingBatches::run() {
  if (!mVisibleSet || !mCurrentContext) {
    // Both lists are emptied, since each is a separate output: resetting one alone would leave its
    // readers with the other's count from an earlier frame.
    mBuilder.editBatches().mCount = 0;
    mBuilder.editTransparentBatches().mCount = 0;
    return;
  }
  mBuilder.buildCustomRenderingSet(*mVisibleSet, mCurrentContext->getCamera(), mCurrentContext->mShaderMgr, 0);
}

} // namespace qz
