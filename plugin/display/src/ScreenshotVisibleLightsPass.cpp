/*
 * Publishes the occlusion manager's visible lights as a pipeline output and draws nothing itself.
 */
#include <LumerisPlugin/ScreenshotVisibleLightsPass.h>

#include <LumerisPlugin/OcclusionManager.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv {

ScreenshotVisibleLightsPass::ScreenshotVisibleLightsPass(const std::string& name, kv::OcclusionManager* occlusion)
    : qz::qzOpenGLPass(name), mOcclusion(occlusion) {}

ScreenshotVisibleLightsPass::~ScreenshotVisibleLightsPass() = default;

// Name and type equal the output of ScreenshotOcclusionResultsPass, so a reader can resolve either
// one. Without a manager nothing is declared.
void ScreenshotVisibleLightsPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  if (mOcclusion)
    qz::qzGenericPassPipeline::DeclareOutputVariable("VisibleLights", "qzVisibleLights",
                                                     mOcclusion->getVisibleLights(), context);
}

void ScreenshotVisibleLightsPass::begin(bool) {}

void ScreenshotVisibleLightsPass::run() {}

} // namespace kv
