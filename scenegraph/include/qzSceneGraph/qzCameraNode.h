#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

/// A node that carries a camera and keeps the camera frame equal to its own
/// world frame under one of two axis conventions:
/// - FACING_POSITIVE_X: D, U, R are the rotation's columns 0, 1, 2;
/// - FACING_NEGATIVE_Z: D is minus column 2, U column 1, R column 0.
/// Any other value leaves the camera frame and the rotation alone. The
/// flag-driven update also recomputes the camera's matrices.
///
/// Holds a counted reference to the camera. Record after the node's part:
/// the camera's key, from 5.14 the convention (int32). Used by the thread
/// that owns the scene.
class QZSCENEGRAPH_EXPORT qzCameraNode : public qzNode {
public:
  enum FacingConvention : std::int32_t { FACING_POSITIVE_X = 0, FACING_NEGATIVE_Z = 1 };

  static const qzRtti TYPE;

  /// With a camera, the local frame is taken from it and the node is marked.
  explicit qzCameraNode(qzCamera* camera = nullptr, FacingConvention convention = FACING_POSITIVE_X);
  ~qzCameraNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The node parts; cameras and conventions are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The node part only (a new copy has no camera and FACING_POSITIVE_X).
  bool Clone(qzRttiInterface*& target) const override;
  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  /// The node's step, then 0x2080 (down) or 0x5.
  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldData() override;
  void UpdateWorldData_Flags() override;

  /// With a camera, the local frame is taken from it and UpdateGS(true) runs.
  void SetCamera(qzCamera* camera);
  const qzCamera* getCamera() const { return mCamera; }
  /// The camera for writing; marks the node first: with frustumChanged
  /// SF_CAMERA and the subtree, else with frameChanged the subtree.
  qzCamera* editCamera(bool frameChanged, bool frustumChanged);

  FacingConvention getFacingConvention() const { return mFacing; }
  /// Stores the convention only; the local frame stays.
  void setFacingConvention(FacingConvention convention) { mFacing = convention; }

  const Wm4::Vector3<float>& getLocalTranslate() const { return getLocalTransform().GetTranslate(); }
  void setLocalTranslate(const Wm4::Vector3<float>& translate, bool setDirty);
  /// The camera axes that the local rotation gives under the convention;
  /// zero for another convention.
  Wm4::Vector3<float> getLocalDVector() const;
  Wm4::Vector3<float> getLocalUVector() const;
  Wm4::Vector3<float> getLocalRVector() const;
  /// Write the matching column of the local rotation (nothing under another
  /// convention) and mark the local transform as a non-identity rotation.
  void setLocalDVector(const Wm4::Vector3<float>& d, bool setDirty);
  void setLocalUVector(const Wm4::Vector3<float>& u, bool setDirty);
  void setLocalRVector(const Wm4::Vector3<float>& r, bool setDirty);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  void takeFrameFromCamera();
  /// Sets the camera frame from the world transform (conventions 0 and 1).
  void moveCameraToWorldFrame();
  /// Writes a column of the local rotation: D's column holds -D under
  /// FACING_NEGATIVE_Z.
  void setLocalAxis(int axis, const Wm4::Vector3<float>& vector, bool setDirty);

  qzPointer<qzCamera> mCamera;
  FacingConvention mFacing = FACING_POSITIVE_X;
};

} // namespace qz
