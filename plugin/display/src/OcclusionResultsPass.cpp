/*
 * Publishes the list of visible lights as a pipeline output and, when run, lets the occlusion
 * manager process the frame's query results.
 */
#include <LumerisPlugin/OcclusionManager.h>
#include <LumerisPlugin/OcclusionResultsPass.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv {

OcclusionResultsPass::OcclusionResultsPass(const std::string& name) : OcclusionManagerPass(name) {}

OcclusionResultsPass::~OcclusionResultsPass() = default;

void OcclusionResultsPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  // Has to come first: it fills mManager, and without a manager no output is declared.
  OcclusionManagerPass::inOutVariableResolution(context);
  if (mManager)
    qz::qzGenericPassPipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights", mManager->getVisibleLights(),
                                                     context);
}

void OcclusionResultsPass::run() {
  if (mManager && mCurrentContext) mManager->processFrameResults(mCurrentContext);
}

} // namespace kv
