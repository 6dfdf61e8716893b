#pragma once

// What a built node holds: references to the scene objects it made. The
// kind tells which objects; kinds with the bit 0x40000000 hold one object,
// as do shapes.

#include <qzSceneGraph/qzMaterialState.h>
#include <qzSceneGraph/qzObject.h>
#include <qzSceneGraph/qzPointer.h>
#include <qzSceneGraph/qzSpatial.h>
#include <qzSceneGraph/qzTextureState.h>

#include <cstdint>
#include <memory>

namespace qz {

namespace ItemKind {
constexpr std::uint32_t kShape = 0x10000000;
constexpr std::uint32_t kAppearance = 0x20000000;
constexpr std::uint32_t kObject = 0x40000000;
constexpr std::uint32_t kMaterial = 0x40000000;
constexpr std::uint32_t kNode = 0x40000001;
constexpr std::uint32_t kGeometry = 0x40000002;
constexpr std::uint32_t kTextures = 0x40000004;
constexpr std::uint32_t kTexCoords = 0x40000008;
constexpr std::uint32_t kColors = 0x40000010;
constexpr std::uint32_t kCoordinates = 0x40000020;
constexpr std::uint32_t kNormals = 0x40000040;
} // namespace ItemKind

struct tNodeItem {
  explicit tNodeItem(std::uint32_t kind) : mKind(kind) {}
  virtual ~tNodeItem() = default;
  tNodeItem(const tNodeItem&) = delete;
  tNodeItem& operator=(const tNodeItem&) = delete;

  /// The one object of a shape or of an object kind; null for appearances.
  virtual qzObject* object() const = 0;

  std::uint32_t mKind;
};

struct tNodeItemShape : tNodeItem {
  explicit tNodeItemShape(qzSpatial* spatial) : tNodeItem(ItemKind::kShape), mSpatial(spatial) {}
  qzObject* object() const override { return mSpatial.get(); }
  qzPointer<qzSpatial> mSpatial;
};

struct tNodeItemAppearance : tNodeItem {
  tNodeItemAppearance(qzMaterialState* material, qzTextureState* textures)
      : tNodeItem(ItemKind::kAppearance), mMaterial(material), mTextures(textures) {}
  qzObject* object() const override { return nullptr; }
  qzPointer<qzMaterialState> mMaterial;
  qzPointer<qzTextureState> mTextures;
};

struct tNodeItemQz : tNodeItem {
  tNodeItemQz(std::uint32_t kind, qzObject* object) : tNodeItem(kind), mObject(object) {}
  qzObject* object() const override { return mObject.get(); }
  qzPointer<qzObject> mObject;
};

} // namespace qz
