#pragma once

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Plane3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzCamera;
class qzLODPolicy;
class qzRenderableSpatial;

/// The visibility pass: a stack of up to 32 culling planes (the first six
/// are the camera frustum's, and stay) and the visible set it fills. Planes
/// point inwards: a bound on the positive side of every plane is inside.
/// Bit i of the plane state means plane i still has to be tested; a bound
/// wholly inside a plane clears that bit for what lies below it, and the
/// spatials restore the state after their subtree.
class QZSCENEGRAPH_EXPORT qzCuller {
public:
  static constexpr int kMaxPlanes = 32;
  static constexpr int kFrustumPlanes = 6;

  qzCuller();
  virtual ~qzCuller();

  /// Nothing when 32 planes are held.
  void PushPlane(const Wm4::Plane3<float>& plane);
  /// Never removes the six frustum planes.
  void PopPlane();
  int GetPlaneQuantity() const { return mPlaneQuantity; }
  const Wm4::Plane3<float>* GetPlanes() const { return mPlanes; }
  std::uint32_t GetPlaneState() const { return mPlaneState; }
  void SetPlaneState(std::uint32_t state) { mPlaneState = state; }

  /// True when the bound lies at least partly inside every active plane.
  bool IsVisible(const qzBoundingVolume& bound);
  /// Appends to the visible set in call order, without a test.
  virtual void Insert(qzRenderableSpatial* spatial);
  const std::vector<qzRenderableSpatial*>& GetVisibleSet() const { return mVisible; }
  void ClearVisibleSet() { mVisible.clear(); }

  /// The camera of the pass, handed to the level-of-detail policy; not owned.
  const qzCamera* GetCamera() const { return mCamera; }
  void SetCamera(const qzCamera* camera) { mCamera = camera; }
  /// The level-of-detail policy of the pass, or null (level-of-detail nodes
  /// then draw nothing); not owned.
  const qzLODPolicy* getLODPolicy() const { return mLODPolicy; }
  void setLODPolicy(const qzLODPolicy* policy) { mLODPolicy = policy; }

private:
  Wm4::Plane3<float> mPlanes[kMaxPlanes];
  int mPlaneQuantity = 0;
  std::uint32_t mPlaneState = 0xFFFFFFFFu;
  std::vector<qzRenderableSpatial*> mVisible;
  const qzCamera* mCamera = nullptr;
  const qzLODPolicy* mLODPolicy = nullptr;
};

} // namespace qz
