#pragma once

#include <KalKernel/KalKernelExport.h>

#include <qzSceneGraph/qzGenericControllerInterface.h>

#include <Wm4/Box3.h>

namespace qz {
class qzCamera;
class qzSpatial;
} // namespace qz

namespace kal {

class AnalyseContext;
class qzDMIApplication;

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
