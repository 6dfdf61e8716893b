#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSystem/qzStamp.h>

namespace qz {
class qzOpenGLPassRenderingContext;
}

namespace kv {

/// The camera and stamp of one frame's occlusion tests: the first capture
/// keeps the context's camera, later ones check that it did not move (a
/// screenshot's tiles rely on it), and the frame's stamp is drawn once from
/// the engine. Render thread only.
class LUMERISPLUGIN_EXPORT OcclusionFrameRecord {
public:
  /// Keeps the context camera, or compares it with the kept one and logs a
  /// CRITICAL line when it moved; the first camera stays.
  void captureCamera(const qz::qzOpenGLPassRenderingContext* context);
  /// Draws the frame's stamp from the context's engine (an invalid stamp
  /// without one); a second draw in one frame logs a CRITICAL line and
  /// replaces the first.
  void snapStamp(const qz::qzOpenGLPassRenderingContext* context);
  /// Starts the next frame: nothing captured or snapped.
  void reset() { mCameraCaptured = mStampSnapped = false; }

  bool isCameraCaptured() const { return mCameraCaptured; }
  /// True when the camera was captured and the given one is strictly equal
  /// (frame and frustum) to it.
  bool isSameCamera(const qz::qzCamera* camera) const;
  const qz::qzCamera& getCamera() const { return mCamera; }
  const qz::Stamp& getStamp() const { return mStamp; }

private:
  qz::qzCamera mCamera;
  qz::Stamp mStamp = qz::Stamp::Invalid();
  bool mCameraCaptured = false;
  bool mStampSnapped = false;
};

} // namespace kv
