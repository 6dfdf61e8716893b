/*
 * Draws the sub-pipeline twice per run, once for each eye, into the two back buffers of a stereo
 * framebuffer. The active configuration, draw buffer and camera are remembered first and put back
 * afterwards. Without a context, sub-pipeline or camera, run returns before it changes any state.
 */
#include <qzRendering/qzOpenGLDefaultPassStereo.h>

#include <qzRendering/qzOpenGLPassRenderingContext.h>

#include <qzSceneGraph/qzGenericPassPipeline.h>

#include <GL/glew.h>

namespace qz {

qzOpenGLDefaultPassStereo::qzOpenGLDefaultPassStereo(const std::string& name) : qzOpenGLMetaPass(name) {}

qzOpenGLDefaultPassStereo::~qzOpenGLDefaultPassStereo() = default;

void qzOpenGLDefaultPassStereo::inOutVariableResolution(qzGenericPassPipelineCompileContext*) {}

void qzOpenGLDefaultPassStereo::declareGlobalVariableForSubPipeline(qzGenericPassPipeline*,
                                                                    qzGenericPassPipelineCompileContext*) {}

void qzOpenGLDefaultPassStereo::run() {
  qzGenericPassPipeline* pipeline = getSubPipeline();
  if (!mCurrentContext || !pipeline) return;
  qzCamera* camera = mCurrentContext->getCamera();
  if (!camera) return;
  const std::string configuration = pipeline->getActiveConfiguration();
  // The preset value stands if the query below writes nothing.
  GLint drawBuffer = GL_BACK;
  glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
  pipeline->activateConfiguration("standard", true);
  mStereoCamera.updateCameras(camera);
  // The right eye's view goes to the left buffer and the left eye's to the
  // right one.
  mCurrentContext->setCamera(&mStereoCamera.getRightCamera());
  glDrawBuffer(GL_BACK_LEFT);
  pipeline->draw(mCurrentContext, false);
  mCurrentContext->setCamera(&mStereoCamera.getLeftCamera());
  glDrawBuffer(GL_BACK_RIGHT);
  pipeline->draw(mCurrentContext, false);
  // The next run derives both eyes from the context's camera, so leaving an eye camera here would
  // shift the view further each frame.
  mCurrentContext->setCamera(camera);
  glDrawBuffer(GLenum(drawBuffer));
  pipeline->activateConfiguration(configuration, true);
}

} // namespace qz
