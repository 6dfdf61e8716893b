/*
 * Lets a pipeline variable decide whether the G-buffer is cleared: resolution binds mNewTile to
 * the "NewTile" flag, and each run applies its current value before the base pass runs.
 */
#include <LumerisPlugin/CreateGBufferPass.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

namespace kv {

CreateGBufferPass::CreateGBufferPass(const std::string& name) : qz::qzOpenGLPassCreateGBuffer(name) {}

CreateGBufferPass::~CreateGBufferPass() = default;

void CreateGBufferPass::inOutVariableResolution(qz::qzGenericPassPipelineCompileContext* context) {
  qz::qzOpenGLPassCreateGBuffer::inOutVariableResolution(context);
  qz::qzGenericPassPipeline::ResolveInputVariable("NewTile", "bool", reinterpret_cast<void**>(&mNewTile), context,
                                                  true);
}

void CreateGBufferPass::run() {
  // An unresolved variable leaves the base's clear setting alone.
  if (mNewTile) setClear(*mNewTile);
  qz::qzOpenGLPassCreateGBuffer::run();
}

} // namespace kv
