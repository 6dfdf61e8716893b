/*
 * Joins a geometry with the material and textures of an appearance. The handlers only keep
 * references, so the two fields may come in either order; build then sets the states, wraps the
 * geometry if the owner asks for it, and clears the members.
 */
#include "ShapeParser.h"

#include "VrmlFieldValues.h"

#include <qzSceneGraph/qzNode.h>

namespace qz {

ShapeParser::ShapeParser(VrmlReaderOwner& owner) : mOwner(owner) {
  handlerFor("appearance") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    const tNodeItem* item = vrmlSingleItem(value, ItemKind::kAppearance);
    if (!item) return;
    auto& self = static_cast<ShapeParser&>(builder);
    const auto* appearance = static_cast<const tNodeItemAppearance*>(item);
    self.mMaterial = appearance->mMaterial;
    self.mTextures = appearance->mTextures;
  };
  handlerFor("geometry") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const tNodeItem* item = vrmlSingleItem(value, ItemKind::kGeometry))
      if (auto* geometry = vrmlObjectAs<qzBaseGeometry>(item))
        static_cast<ShapeParser&>(builder).mGeometry = geometry;
  };
}

void ShapeParser::init() {
  mMaterial = nullptr;
  mTextures = nullptr;
  mGeometry = nullptr;
}

std::unique_ptr<tNodeItem> ShapeParser::build(const tVrmlLocation&) {
  if (!mGeometry) {
    init();
    return nullptr;
  }
  // Both states are set even when null, as for a shape without an appearance.
  mGeometry->setMaterialState(mMaterial.get(), true);
  mGeometry->setTextureState(mTextures.get(), true);
  qzSpatial* shape = mGeometry.get();
  if (mOwner.shouldLoadShapeAsNode()) {
    auto* holder = new qzNode();
    holder->attachChild(shape);
    shape = holder;
  }
  auto item = std::make_unique<tNodeItemShape>(shape);
  // Must follow the making of the item, since mGeometry may hold the last reference to the shape.
  init();
  return item;
}

} // namespace qz
