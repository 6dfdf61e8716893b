#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Quaternion.h>
#include <Wm4/Vector3.h>

namespace qz {

class qzCamera;

/// One camera pose: a location and the rotation whose matrix has the rows
/// R, D and U of the camera. A plain value; the default pose is the origin
/// with the identity rotation.
class QZSCENEGRAPH_EXPORT qzCoreCameraFrame {
public:
  qzCoreCameraFrame();
  explicit qzCoreCameraFrame(const qzCamera& camera);
  qzCoreCameraFrame(const qzCoreCameraFrame&) = default;
  qzCoreCameraFrame& operator=(const qzCoreCameraFrame&) = default;
  virtual ~qzCoreCameraFrame();

  /// The camera's D, U and R vectors (rows 1, 2 and 0 of the rotation).
  void getCamVectors(Wm4::Vector3<float>& d, Wm4::Vector3<float>& u, Wm4::Vector3<float>& r) const;

  Wm4::Vector3<float> mLocation;
  /// Stored w, x, y, z.
  Wm4::Quaternion<float> mRotation;
};

} // namespace qz
