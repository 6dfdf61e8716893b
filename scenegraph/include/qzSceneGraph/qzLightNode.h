#pragma once

#include <qzSceneGraph/qzLight.h>
#include <qzSceneGraph/qzNode.h>
#include <qzSceneGraph/qzPointer.h>

namespace qz {

/// A node that carries a light and keeps the light's position and axes
/// equal to its own world frame (translation, rotation columns 0, 1, 2 as D,
/// U, R). Holds a counted reference to the light. Record after the node's
/// part: the light's key. Used by the thread that owns the scene.
class QZSCENEGRAPH_EXPORT qzLightNode : public qzNode {
public:
  static const qzRtti TYPE;

  /// With a light, the local frame is taken from it (nothing is marked).
  explicit qzLightNode(qzLight* light = nullptr);
  ~qzLightNode() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  void Link(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  bool Equals(const qzRttiInterface* other) const override;
  bool Clone(qzRttiInterface*& target) const override;
  qzObject* GetObjectByName(const std::string& name) override;
  void GetAllObjectsByName(const std::string& name, std::vector<qzObject*>& objects) override;
  qzObject* GetObjectByID(std::uint64_t id) override;

  /// The node's step; with a light, the light is marked dirty and the node
  /// gains 0x2802 (down) or 0x801.
  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldData() override;
  void UpdateWorldData_Flags() override;

  /// With a light, the local frame is taken from it and UpdateGS(true) runs.
  void SetLight(qzLight* light);
  const qzLight* GetLight() const { return mLight; }
  qzLight* GetLight() { return mLight; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  void takeFrameFromLight();
  void moveLightToWorldFrame();

  qzPointer<qzLight> mLight;
};

} // namespace qz
