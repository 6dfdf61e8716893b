#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzCuller.h>

#include <Wm4/Plane3.h>
#include <Wm4/Sphere3.h>
#include <Wm4/Vector3.h>

namespace qz {
class qzCamera;
} // namespace qz

namespace kal {

class qzDMIApplication;
class qzDMManager;

/// The working context of the near/far walk: a frustum culler that also
/// gathers the nearest and farthest depths (along the view, from the plane
/// through the eye) of the visible spheres. One walk at a time.
class KALKERNEL_EXPORT AnalyseContext : public qz::qzCuller {
public:
  explicit AnalyseContext(qzDMIApplication* application);
  ~AnalyseContext() override;

  /// Starts a walk with the camera (not owned).
  void init(const qz::qzCamera* camera);
  void addSphere(const Wm4::Vector3<float>& center, float radius);
  /// The pair that just encloses what was gathered; false (0.01, 1.0) when
  /// nothing was.
  bool computeNearFar(float& nearValue, float& farValue, float defaultNear) const;

  /// Centre = eye, radius = far distance / 50.
  Wm4::Sphere3<float> mCameraSphere;
  /// Through the eye, facing the view.
  Wm4::Plane3<float> mCameraPlane;
  qzDMManager* mDMManager;
  const qz::qzCamera* mCamera = nullptr;
  float mNear;
  float mFar = 0.0f;
};

} // namespace kal
