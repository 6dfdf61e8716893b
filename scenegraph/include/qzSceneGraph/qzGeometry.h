#pragma once

#include <qzSceneGraph/qzTriMesh.h>

#include <cstdint>

namespace qz {

/// The triangle mesh the scene is made of. On top of the tri-mesh it keeps
/// per-object switches (bone, picked, discard, occluder), a 16-bit mask of
/// the cut planes that do not apply to it, a vertex-colour blend factor, and
/// the shader-feature description: updateObjectDescription turns the vertex
/// layout, the material and texture states, decal metadata and the picked
/// switch into preprocessor lines, a name, a feature mask and the key whose
/// hash id renderers use to choose and cache shader programs. The key is the
/// shader cache's identity: its characters must not change.
///
/// Record after the tri-mesh's part: from 5.6 before 6.6 a 32-bit 1; from
/// 5.10 the bone switch; from 5.19 the discard switch (read back only from
/// 5.23: older records load with discard on); from 5.23 the occluder switch.
class QZSCENEGRAPH_EXPORT qzGeometry : public qzTriMesh {
public:
  /// The bits of the description mask.
  enum DescriptionBits : std::uint32_t {
    DESC_POSITION = 0x1,
    DESC_NORMAL = 0x2,
    DESC_TANGENT = 0x4,
    DESC_BITANGENT = 0x8,
    DESC_TCOORD0 = 0x10,
    DESC_TCOORD1 = 0x20,
    DESC_TCOORD2 = 0x40,
    DESC_DIFFUSE_MAP = 0x80,
    DESC_BUMP_MAP = 0x100,
    DESC_REFLECTION_MAP = 0x200,
    DESC_SELF_ILLUM_MAP = 0x400,
    DESC_SPECULAR_LEVEL_MAP = 0x800,
    DESC_OPACITY_MAP = 0x4000,
    DESC_OPACITY_ALPHA_CHANNEL = 0x8000,
    DESC_MATERIAL_ALPHA = 0x10000,
    DESC_LIGHT_MAP = 0x80000,
    DESC_SPECULAR_MAP = 0x100000,
    DESC_PICKED = 0x200000,
    DESC_DECALS = 0x400000,
    DESC_GLOW = 0x800000
  };
  /// 0 opaque, 1 cut out by the opacity map (discard), 2 blended by the
  /// opacity map, 3 blended by the material's alpha.
  enum TransparencyType : std::int32_t {
    TT_OPAQUE = 0,
    TT_DISCARD = 1,
    TT_OPACITY_MAP = 2,
    TT_MATERIAL_ALPHA = 3
  };

  static const qzRtti TYPE;

  qzGeometry();
  qzGeometry(qzVertexBuffer* vertices, qzIndexBuffer* indices);
  ~qzGeometry() override;
  const qzRtti& GetType() const override;

  void Load(qzBaseStream& stream, qzLink* link) override;
  /// Marks the description stale (0x1000 up to the root), then the base
  /// geometry's post-link step.
  bool PostLink() override;
  bool Register(qzBaseStream& stream) const override;
  void Save(qzBaseStream& stream) const override;
  int GetDiskUsed(const qzBaseStream& stream) const override;
  /// The tri-mesh's comparison; the switches are not compared.
  bool Equals(const qzRttiInterface* other) const override;
  /// A null target gets a new geometry; bone, discard and occluder are
  /// copied (picked, the cut-plane mask and the blend are not).
  bool Clone(qzRttiInterface*& target) const override;
  /// Adds 0x2040 (true) or 0x9 (false) and answers the dirty flags.
  std::uint32_t setDirtyDown(bool down) override;
  /// Rebuilds defines, name, mask and hash id from scratch.
  void updateObjectDescription() override;

  using qzTriMesh::UpdateMS;
  /// The base geometry's UpdateMS without the invert frame.
  virtual void UpdateMS(bool updateNormals, int tangentSpaceMode);
  virtual void qzGeometrySave(qzBaseStream& stream) const;
  virtual int qzGeometryGetDiskUsed(const qzBaseStream& stream) const;
  virtual bool qzGeometryRegister(qzBaseStream& stream) const;

  /// From the description mask: meaningful after updateObjectDescription.
  TransparencyType getMeshTransparency() const;

  bool isBone() const { return (mFlags & kBone) != 0; }
  void setBone(bool bone) { setFlag(kBone, bone); }
  bool isPicked() const { return (mFlags & kPicked) != 0; }
  /// Also marks the description stale (0x1000 up to the root).
  void setPicked(bool picked);
  bool isDiscard() const { return (mFlags & kDiscard) != 0; }
  void setDiscard(bool discard) { setFlag(kDiscard, discard); }
  bool isOccluder() const { return (mFlags & kOccluder) != 0; }
  void setOccluder(bool occluder) { setFlag(kOccluder, occluder); }
  /// Bit k: cut plane k does not apply to this geometry.
  std::uint16_t getExcludedCutPlaneFlags() const { return std::uint16_t(mFlags >> kCutPlaneShift); }
  void setExcludedCutPlaneFlags(std::uint16_t flags) {
    mFlags = (mFlags & ~(0xFFFFu << kCutPlaneShift)) | (std::uint32_t(flags) << kCutPlaneShift);
  }
  float getVertexColorBlend() const { return mVertexColorBlend; }
  void setVertexColorBlend(float blend) { mVertexColorBlend = blend; }

  static qzRttiInterface* Factory(qzBaseStream& stream);
  static void RegisterFactory();
  static void UnRegisterFactory();

private:
  static constexpr std::uint32_t kBone = 0x1;
  static constexpr std::uint32_t kPicked = 0x2;
  static constexpr std::uint32_t kDiscard = 0x4;
  static constexpr std::uint32_t kOccluder = 0x8;
  static constexpr int kCutPlaneShift = 4;

  void setFlag(std::uint32_t bit, bool on) { mFlags = on ? (mFlags | bit) : (mFlags & ~bit); }

  float mVertexColorBlend = 0.0f;
  std::uint32_t mFlags = kDiscard;
};

} // namespace qz
