/*
 * Fills a batch list from the visible set and publishes it to the pipeline as
 * GBufferEarlyZBatches. inOutVariableResolution must come before run, because it stores the
 * pointers to the switch and the visible set that run reads through. The builder also needs the
 * camera and shader manager of the current context.
 */
#include <qzRendering/qzOpenGLPassBuildEarlyZPassBatches.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace qz {

qzOpenGLPassBuildEarlyZPassBatches::qzOpenGLPassBuildEarlyZPassBatches(const std::string& name) : qzOpenGLPass(name) {}
qzOpenGLPassBuildEarlyZPassBatches::~qzOpenGLPassBuildEarlyZPassBatches() = default;

void qzOpenGLPassBuildEarlyZPassBatches::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  qzGenericPassPipeline::DeclareOutputVariable("GBufferEarlyZBatches", "qzBatchContexts", &mBuilder.editBatches(),
                                               context);
  void* enable = nullptr;
  void* visible = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("enableEarlyZCulling", "bool", &enable, context, false);
  qzGenericPassPipeline::ResolveInputVariable("VisibleSet", "qzVisibleSet*", &visible, context, false);
  // The address is kept, not the value, so a switch changed between frames is seen by the next
  // run. An unresolved input stays null here.
  mEnableEarlyZ = static_cast<bool*>(enable);
  mVisibleSet = static_cast<qzRenderingSetBuilderInterface::tVisibleSet*>(visible);
}

void qzOpenGLPassBuildEarlyZPassBatches::run() {
  // The pipeline has reported a missing input already; the frame simply
  // has no batch.
  if (!mEnableEarlyZ || !mVisibleSet || !mCurrentContext) {
    mBuilder.editBatches().mCount = 0;
    return;
  }
  if (!*mEnableEarlyZ) {
    mBuilder.cleanBatch();
    return;
  }
  mBuilder.buildCustomRenderingSet(*mVisibleSet, mCurrentContext->getCamera(), mCurrentContext->mShaderMgr, 0);
}

} // namespace qz
