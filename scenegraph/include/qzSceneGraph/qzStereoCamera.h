#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The pair of cameras of a stereoscopic frame, derived from one camera:
/// both keep its axes, sit half the intra-ocular distance to either side of
/// its location along its right vector (the left camera on the +R side),
/// and have off-axis frusta that converge at the focal distance (a focal
/// distance giving no finite shear, such as 0, changes neither camera). An
/// object that owns its two cameras (not copyable); one thread at a time.
class QZSCENEGRAPH_EXPORT qzStereoCamera {
public:
  qzStereoCamera();
  ~qzStereoCamera();
  qzStereoCamera(const qzStereoCamera&) = delete;
  qzStereoCamera& operator=(const qzStereoCamera&) = delete;

  qzCamera& getLeftCamera() { return *mLeft; }
  const qzCamera& getLeftCamera() const { return *mLeft; }
  qzCamera& getRightCamera() { return *mRight; }
  const qzCamera& getRightCamera() const { return *mRight; }

  /// Default 1; not checked (0 makes the frusta infinitely sheared).
  float getFocalDistancePoint() const { return mFocalDistancePoint; }
  void setFocalDistancePoint(float distance) { mFocalDistancePoint = distance; }
  /// Default 0.1; not checked.
  float getIntraocularDistance() const { return mIntraocularDistance; }
  void setIntraocularDistance(float distance) { mIntraocularDistance = distance; }

  /// Recomputes both cameras from the source's symmetric frustum, location
  /// and axes; nothing for a null source or one whose frustum is not
  /// symmetric.
  void updateCameras(const qzCamera* source);

private:
  qzPointer<qzCamera> mLeft;
  qzPointer<qzCamera> mRight;
  float mFocalDistancePoint = 1.0f;
  float mIntraocularDistance = 0.1f;
};

} // namespace qz
