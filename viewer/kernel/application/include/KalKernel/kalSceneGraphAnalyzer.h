#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzCuller.h>
#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Box3.h>
#include <Wm4/Plane3.h>
#include <Wm4/Sphere3.h>
#include <Wm4/Vector3.h>

namespace qz {
class qzCamera;
class qzSpatial;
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

/// The engine controller (priority 1000) that, on each frame in which the
/// scene changed and on the first quiet frame after, walks the visible model
/// (side planes only), gathers its leaves' bounding spheres and fits the
/// camera's near and far distances around them. The plug-in derives its own
/// analyzer. Engine thread (the GUI thread).
class KALKERNEL_EXPORT kalSceneGraphAnalyzer : public qz::qzGenericControllerInterface {
public:
  static constexpr int kPriority = 1000;

  explicit kalSceneGraphAnalyzer(qzDMIApplication* application);
  ~kalSceneGraphAnalyzer() override;
  kalSceneGraphAnalyzer(const kalSceneGraphAnalyzer&) = delete;
  kalSceneGraphAnalyzer& operator=(const kalSceneGraphAnalyzer&) = delete;

  /// Walks the DM renderer's model root with the camera.
  virtual void computeBBox(AnalyseContext* context, const qz::qzCamera* camera);
  /// The axis-aligned box of the model root's world bound.
  virtual Wm4::Box3<float> getVisibleBoundingBox() const;
  virtual void setXRayEnabled(bool enabled);
  bool isXRayEnabled() const { return mXRay; }
  float getDefaultNearValue() const { return mDefaultNear; }

  void updateController(qz::qzGenericRenderingContext* context) override;
  void clearController() override {}

  AnalyseContext* editContext() { return mContext; }

protected:
  void walk(qz::qzSpatial* spatial, AnalyseContext& context);

  qzDMIApplication* mApplication;
  AnalyseContext* mContext;
  float mDefaultNear = -1.0f;
  bool mXRay = false;
  bool mRecompute = true;
  bool mPreviousChanged = false;
};

} // namespace kal
