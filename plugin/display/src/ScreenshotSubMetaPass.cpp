/*
 * Runs a whole sub-pipeline in the current context as a single pass, so a parent can switch its
 * passes together. It declares no global variables for them.
 */
#include <LumerisPlugin/ScreenshotSubMetaPass.h>

#include <qzRendering/qzOpenGLPassRenderingContext.h>

namespace kv {

ScreenshotSubMetaPass::ScreenshotSubMetaPass(const std::string& name) : qz::qzOpenGLMetaPass(name) {}

ScreenshotSubMetaPass::~ScreenshotSubMetaPass() = default;

void ScreenshotSubMetaPass::run() { drawWithSubPipeline(mCurrentContext); }

void ScreenshotSubMetaPass::declareGlobalVariableForSubPipeline(qz::qzGenericPassPipeline*,
                                                                qz::qzGenericPassPipelineCompileContext*) {}

} // namespace kv
