/*
 * Gathers the material and texture state that an Appearance's fields name and hands them over as
 * one item. Field handlers fill two smart pointers, which build reads and then empties; either one
 * alone is enough for an item.
 */
#include "AppearanceParser.h"

#include "VrmlFieldValues.h"

namespace qz {

AppearanceParser::AppearanceParser() {
  handlerFor("material") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const tNodeItem* item = vrmlSingleItem(value, ItemKind::kMaterial))
      static_cast<AppearanceParser&>(builder).mMaterial = vrmlObjectAs<qzMaterialState>(item);
  };
  handlerFor("texture") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    if (const tNodeItem* item = vrmlSingleItem(value, ItemKind::kTextures))
      static_cast<AppearanceParser&>(builder).mTextures = vrmlObjectAs<qzTextureState>(item);
  };
}

void AppearanceParser::init() {
  mMaterial = nullptr;
  mTextures = nullptr;
}

std::unique_ptr<tNodeItem> AppearanceParser::build(const tVrmlLocation&) {
  if (!mMaterial && !mTextures) return nullptr;
  auto item = std::make_unique<tNodeItemAppearance>(mMaterial.get(), mTextures.get());
  // The item is made first: clearing before it would pass two nulls.
  init();
  return item;
}

} // namespace qz
