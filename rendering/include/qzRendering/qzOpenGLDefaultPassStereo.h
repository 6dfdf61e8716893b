#pragma once

#include <qzRendering/qzOpenGLMetaPass.h>
#include <qzRendering/qzOpenGLPass.h>
#include <qzRendering/qzRenderingExport.h>

#include <qzSceneGraph/qzStereoCamera.h>

#include <string>

namespace qz {

/// Draws its sub-pipeline's configuration "standard" once per eye of a
/// quad-buffered stereo context: the rig's right camera into GL_BACK_LEFT,
/// then its left camera into GL_BACK_RIGHT (the rig is made from the
/// context's camera each frame). The context's camera, the sub-pipeline's
/// active configuration and the draw buffer are as they were afterwards.
/// Without a camera or a sub-pipeline nothing is drawn. Declares no
/// variables, for itself or its sub-pipeline. Render thread only.
class QZRENDERING_EXPORT qzOpenGLDefaultPassStereo : public qzOpenGLMetaPass {
public:
  explicit qzOpenGLDefaultPassStereo(const std::string& name);
  ~qzOpenGLDefaultPassStereo() override;

  /// The rig, adjusted by callers (eye distance, focal distance).
  qzStereoCamera& getStereoCamera() { return mStereoCamera; }

  void run() override;
  void inOutVariableResolution(qzGenericPassPipelineCompileContext* context) override;
  void declareGlobalVariableForSubPipeline(qzGenericPassPipeline* pipeline,
                                           qzGenericPassPipelineCompileContext* context) override;

private:
  qzStereoCamera mStereoCamera;
};

} // namespace qz
