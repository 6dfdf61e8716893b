/*
 * Base for the occlusion passes: when the pipeline is compiled it looks up the shared occlusion
 * manager by name and keeps the pointer for derived passes, which must cope with null.
 */
#include <LumerisPlugin/OcclusionManagerPass.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv {

OcclusionManagerPass::OcclusionManagerPass(const std::string& name) : qz::qzOpenGLPass(name) {}

OcclusionManagerPass::~OcclusionManagerPass() = default;

void OcclusionManagerPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  void* manager = nullptr;
  qz::qzGenericPassPipeline::ResolveInputVariable("OcclusionManager", "kvOcclusionManager", &manager, context, false);
  mManager = static_cast<OcclusionManager*>(manager);
}

} // namespace kv
