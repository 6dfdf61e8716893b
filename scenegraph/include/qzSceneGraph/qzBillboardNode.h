#pragma once

#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

/// A node that turns about its local Y axis so that its children face a
/// camera: on each world update the camera location, taken into the node's
/// model space, gives the angle atan2(x, z) added to the world rotation.
/// Without a camera it is a plain node. Holds a counted reference to the
/// camera. Record after the node's part: the camera's key. Used by the
/// thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzBillboardNode : public qzNode {
public:
  static const qzRtti TYPE;

  explicit qzBillboardNode(qzCamera* camera = nullptr);
  ~qzBillboardNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The node parts; the cameras are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// The node part only; the camera is not copied.
  bool Clone(qzRttiInterface*& target) const override;
  /// The node's search, then the camera's.
  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  void UpdateWorldData() override;

  /// Faces this camera from now on (null: none).
  void AlignTo(qzCamera* camera) { mCamera = camera; }
  const qzCamera* getCamera() const { return mCamera; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  qzPointer<qzCamera> mCamera;
};

} // namespace qz
