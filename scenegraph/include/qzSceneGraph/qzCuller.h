#pragma once

#include <qzSceneGraph/qzBoundingVolume.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

#include <Wm4/Plane3.h>
#include <Wm4/Vector3.h>

#include <cstdint>
#include <vector>

namespace qz {

class qzCamera;
class qzLODPolicy;
class qzRenderableSpatial;
class qzSpatial;

/// The visibility pass: a stack of up to 32 culling planes (the first six
/// are the camera frustum's: 0 near, 1 far, 2 bottom, 3 top, 4 left,
/// 5 right; the ones pushed after them follow) and the visible set it fills.
/// Planes point inwards: a point X is inside when normal.X - constant >= 0.
///
/// Bit i of the plane state means plane i still has to be tested; a bound
/// wholly inside a plane clears that bit for what lies below it, and the
/// spatials restore the state after their subtree. Planes are tested most
/// recently pushed first.
///
/// A culler is owned by one pass or tool and used on one thread. It never
/// owns the camera, the policy or the objects of its visible set. Nothing
/// is reported: a missing camera or scene makes the calls do nothing.
class QZSCENEGRAPH_EXPORT qzCuller {
public:
  static constexpr int kMaxPlanes = 32;
  static constexpr int kFrustumPlanes = 6;
  enum FrustumPlane { PLANE_NEAR = 0, PLANE_FAR, PLANE_BOTTOM, PLANE_TOP, PLANE_LEFT, PLANE_RIGHT };

  /// No camera, six planes that hold everything until SetCamera, all bits
  /// set, an empty visible set.
  qzCuller();
  virtual ~qzCuller();

  /// Stores the camera (not owned). A camera rebuilds planes 0 to 5 from
  /// its frame and frustum and sets every bit of the plane state; pushed
  /// planes stay. Null only forgets the camera.
  void SetCamera(const qzCamera* camera);
  const qzCamera* GetCamera() const { return mCamera; }
  /// The camera's six values, in its order (DMin, DMax, UMin, UMax, RMin,
  /// RMax), as SetCamera copied them.
  const float* GetFrustum() const { return mFrustum; }

  /// Nothing when 32 planes are held.
  void PushPlane(const Wm4::Plane3<float>& plane);
  /// Never removes the six frustum planes.
  void PopPlane();
  int GetPlaneQuantity() const { return mPlaneQuantity; }
  const Wm4::Plane3<float>* GetPlanes() const { return mPlanes; }
  std::uint32_t GetPlaneState() const { return mPlaneState; }
  void SetPlaneState(std::uint32_t state) { mPlaneState = state; }

  /// The point against the active planes: false at the first plane it lies
  /// outside of; a plane it lies strictly inside of loses its bit, a plane
  /// through the point keeps it.
  bool IsVisible(const Wm4::Vector3<float>& point);
  /// The same for a bound. An empty bound straddles every plane: it is
  /// never culled and never clears a bit.
  bool IsVisible(const qzBoundingVolume& bound);
  /// False when all points lie strictly outside one plane (plane 0 skipped
  /// when ignoreNearPlane); false for no points. The plane state is neither
  /// read nor changed.
  bool IsVisible(int count, const Wm4::Vector3<float>* points, bool ignoreNearPlane) const;
  /// The bound against every plane, whatever the plane state.
  bool isVisibleNoHierachy(const qzBoundingVolume& bound) const;
  /// +1 when the camera's view volume lies on the positive side of the
  /// plane, -1 when no corner is on it, 0 when it crosses. The far corners
  /// are scaled as for a perspective camera.
  int WhichSide(const Wm4::Plane3<float>& plane) const;

  /// Rebuilds the visible set from the scene: depth first, children in
  /// index order, one child per level-of-detail node as the policy picks it
  /// (without a policy those nodes add nothing). Without a camera or a
  /// scene the previous set stays. The flag reaches every GetVisibleSet.
  void ComputeVisibleSet(qzSpatial* scene, const qzLODPolicy* policy, bool flag);

  /// Appends to the visible set in call order, without a test.
  virtual void Insert(qzRenderableSpatial* spatial);
  const std::vector<qzRenderableSpatial*>& GetVisibleSet() const { return mVisible; }
  std::vector<qzRenderableSpatial*>* GetVisibleSetPtr() { return &mVisible; }
  /// Replaces the vector's content by the visible set.
  void GetVisibleSet(std::vector<qzRenderableSpatial*>& out) const;
  /// Keeps the capacity.
  void ClearVisibleSet() { mVisible.clear(); }

  /// The policy of the walk in progress, or null. Callers that walk a scene
  /// themselves (OnGetVisibleSet) may set one for their walk.
  const qzLODPolicy* getLODPolicy() const { return mLODPolicy; }
  void setLODPolicy(const qzLODPolicy* policy) { mLODPolicy = policy; }

private:
  const qzCamera* mCamera = nullptr;
  float mFrustum[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  int mPlaneQuantity = kFrustumPlanes;
  std::vector<qzRenderableSpatial*> mVisible;
  Wm4::Plane3<float> mPlanes[kMaxPlanes];
  std::uint32_t mPlaneState = 0xFFFFFFFFu;
  const qzLODPolicy* mLODPolicy = nullptr;
};

} // namespace qz
