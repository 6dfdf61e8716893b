/*
 * Remembers the camera and stamp of one frame's visibility tests, so that a later frame can tell
 * whether the view is still the same. The first capture copies the camera; later ones only compare
 * and log a mismatch.
 */
#include <LumerisPlugin/OcclusionFrameRecord.h>

#include "PluginLog.h"

#include <qzRendering/qzOpenGLPassRenderingContext.h>
#include <qzSceneGraph/qzEngineInterface.h>

namespace kv {

void OcclusionFrameRecord::captureCamera(const qz::qzOpenGLPassRenderingContext* context) {
  const qz::qzCamera* camera = context ? context->getCamera() : nullptr;
  if (!camera) return;
  if (!mCameraCaptured) {
    camera->copyCameraInfoTo(mCamera);
    mCameraCaptured = true;
  } else if (!isSameCamera(camera)) {
    pluginlog::Line(qz::CRITICAL) << "Screenshot error: camera is not consistent during the full screenshot pass";
  }
}

void OcclusionFrameRecord::snapStamp(const qz::qzOpenGLPassRenderingContext* context) {
  if (mStampSnapped)
    pluginlog::Line(qz::CRITICAL)
        << "Screenshot error: stamp snapped twice, this behaviour is bad news for data consistency.";
  // A repeated snap is logged but still replaces the stamp. Without an engine the stamp is
  // invalid.
  qz::qzEngineInterface* engine = context ? context->getEngine() : nullptr;
  mStamp = engine ? engine->generateStamp() : qz::Stamp::Invalid();
  mStampSnapped = true;
}

// False until a camera has been captured.
bool OcclusionFrameRecord::isSameCamera(const qz::qzCamera* camera) const {
  return mCameraCaptured && camera && camera->isCameraFrameStrictlyEqual(mCamera) &&
         camera->isCameraFrustumStrictlyEqual(mCamera);
}

} // namespace kv
