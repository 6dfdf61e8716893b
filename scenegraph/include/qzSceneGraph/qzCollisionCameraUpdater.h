#pragma once

#include <qzSceneGraph/qzCameraUpdater.h>
#include <qzSceneGraph/qzPointer.h>

#include <memory>

namespace qz {

class qzScene;

/// A camera updater that keeps a moving camera out of obstacle geometry. It
/// wraps another updater and passes every request on; only
/// setCameraLocation is corrected first: the volume the camera sweeps on
/// its way to the target is tested against the obstacles, and the target is
/// moved so that the camera slides along the nearest obstacle plane hit, up
/// to four planes in turn, or stays where it is.
///
/// Obstacles are the triangle meshes of a scene whose names begin with
/// "col_"; they are hidden from drawing (always culled). Contacts are taken
/// in world space, so obstacles may sit under moved nodes.
///
/// Neither the wrapped updater nor the obstacle meshes are owned; both must
/// outlive this updater. Obstacles accumulate with every setCollisionScene
/// call. Used by the thread that moves the camera.
class QZSCENEGRAPH_EXPORT qzCollisionCameraUpdater : public qzCameraUpdater {
public:
  /// radius: the lateral half-size of the swept volume; lookAhead: how far
  /// it reaches beyond the target.
  qzCollisionCameraUpdater(qzCameraUpdater& wrapped, float radius, float lookAhead);
  ~qzCollisionCameraUpdater() override;
  qzCollisionCameraUpdater(const qzCollisionCameraUpdater&) = delete;
  qzCollisionCameraUpdater& operator=(const qzCollisionCameraUpdater&) = delete;

  /// Adds the scene's obstacles (box trees of one triangle per leaf). A null
  /// scene is a programming error: it asserts in debug builds, otherwise it
  /// is logged (CRITICAL) and nothing changes.
  void setCollisionScene(qzPointer<qzScene> scene);

  void setCameraLocation(qzCameraNode* node, const Wm4::Vector3<float>& location, bool local) override;
  /// Passed on unchanged, enabled or not.
  void setCameraAxes(qzCameraNode* node, const Wm4::Vector3<float>& d, const Wm4::Vector3<float>& u,
                     const Wm4::Vector3<float>& r, bool local) override;
  void setCameraMoving(bool moving) override;
  /// This updater's own switch; the wrapped updater's is left alone.
  bool isEnabled() const override;
  void setEnabled(bool enabled) override;

  /// How many obstacle records were added.
  int getObstacleQuantity() const;

private:
  struct Data;
  std::unique_ptr<Data> mData;
};

} // namespace qz
