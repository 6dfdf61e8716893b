#pragma once

#include <qzSceneGraph/qzSpatial.h>

#include <Wm4/ColorRGB.h>
#include <Wm4/Vector4.h>

#include <cstdint>

namespace qz {

class qzCutPlaneManager;

/// A spatial whose world frame defines a section plane: the world X axis
/// through the world translation. Renderers read its plane equation, id
/// (a single bit of a 16-bit mask, 0xFFFF for none), group (0 for none, 1 to
/// 8) and switches. Ids and groups are given by qzCutPlaneManager only.
/// Takes no controllers, has no name and draws nothing itself.
///
/// Record after the spatial's part: the colour, the enabled flag and the
/// scene-box flag; the renderable flag, id and group are not saved (a loaded
/// plane has no id until the manager numbers it). Used by the thread that
/// owns the scene.
class QZSCENEGRAPH_EXPORT qzCutPlane : public qzObjectWithoutControllers<qzSpatial> {
public:
  static constexpr std::uint16_t kNoId = 0xFFFF;

  static const qzRtti TYPE;

  /// A plane without id.
  qzCutPlane();
  ~qzCutPlane() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  bool PostLink() override { return true; }
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The spatial parts and the colours.
  bool Equals(const qzRttiInterface* other) const override;
  /// The colour and the spatial part; the target keeps its flags, id and
  /// group.
  bool Clone(qzRttiInterface*& target) const override;

  void GetVisibleSet(qzCuller&, bool, bool) override {}
  /// 0x4000 when down (the plane entered or left a tree), else SF_WORLD_DATA.
  std::uint32_t setDirtyDown(bool down) override;
  void UpdateWorldBound() override {}

  /// (n, -n . t) with n the world rotation's first column and t the world
  /// translation: n . p + w > 0 on the positive side.
  Wm4::Vector4<float> getPlaneEquation() const;
  std::uint16_t getCutPlaneId() const { return mId; }
  std::uint16_t getCutPlaneGroupId() const { return mGroupId; }
  const Wm4::ColorRGB& getColor() const { return mColor; }
  void setColor(const Wm4::ColorRGB& color) { mColor = color; }
  bool isCutPlaneEnabled() const { return mEnabled; }
  void setCutPlaneEnabled(bool enabled) { mEnabled = enabled; }
  bool isCutPlaneRenderable() const { return mRenderable; }
  void setCutPlaneRenderable(bool renderable) { mRenderable = renderable; }
  bool isSceneBoxUseForCulling() const { return mSceneBoxCulling; }
  void setSceneBoxCulling(bool use) { mSceneBoxCulling = use; }

  /// The index of the set bit of a one-bit id (1 gives 0, 0x8000 gives 15).
  static int ComputeBitIndexFromCutPlaneId(std::uint32_t id);

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  friend class qzCutPlaneManager;

  explicit qzCutPlane(std::uint16_t id);
  void setCutPlaneId(std::uint16_t id) { mId = id; }
  void setCutPlaneGroupId(std::uint16_t group) { mGroupId = group; }

  Wm4::ColorRGB mColor;
  bool mEnabled = true;
  bool mRenderable = true;
  bool mSceneBoxCulling = true;
  std::uint16_t mId;
  std::uint16_t mGroupId = 0;
};

} // namespace qz
