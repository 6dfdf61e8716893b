/*
 * Draws the visible set additively without depth testing, so a pixel sums what the shader writes
 * for the front-facing triangles covering it. inOutVariableResolution fetches the set's address,
 * and run reads through it later, so the set must outlive the runs.
 */
#include <qzRendering/qzTriangleDensityPass.h>

#include <qzRendering/qzGLRenderer.h>
#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzRendering/qzShaderMgr.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace qz {

qzTriangleDensityPass::qzTriangleDensityPass(const std::string& name) : qzOpenGLPass(name) {}

void qzTriangleDensityPass::inOutVariableResolution(qzGenericPassPipelineCompileContext* context) {
  void* visible = nullptr;
  qzGenericPassPipeline::ResolveInputVariable("VisibleSet", "qzVisibleSet*", &visible, context, false);
  mVisibleSet = static_cast<const std::vector<qzRenderableSpatial*>*>(visible);
}

void qzTriangleDensityPass::run() {
  qzGLRenderer* renderer = qzGLRenderer::GetGLRenderer();
  if (!mCurrentContext || !renderer || !mCurrentContext->mShaderMgr) return;
  qzShaderMgr* shaders = mCurrentContext->mShaderMgr;
  // Looked up once and kept; while the lookup yields null, the next run tries again.
  if (!mShader) mShader = shaders->get("TriangleDensity");
  if (!mShader || !shaders->use(mShader)) return;
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDepthMask(GL_FALSE);
  glEnable(GL_BLEND);
  // With both factors at one, colours add up: three overlapping triangles writing 0.1 each leave
  // 0.3.
  glBlendFunc(GL_ONE, GL_ONE);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  shaders->activateCurrent();
  // Without the input (a compile error the pipeline reported) the target
  // stays black.
  if (mVisibleSet) renderer->drawBasicBatch(*mVisibleSet, mCurrentContext, qzGLRenderer::PreBasicPass, nullptr, nullptr);
  shaders->desactivateCurrent();
  glDisable(GL_BLEND);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
}

} // namespace qz
