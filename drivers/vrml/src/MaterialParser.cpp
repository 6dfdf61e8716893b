/*
 * Builds materials by copy on write from a shared base. Each node starts with mCurrent pointing at
 * the base; the first handler with a usable value swaps in a clone through editCurrent, and later
 * handlers write to that same clone. A base must be set before parsing for its values to count.
 */
#include "MaterialParser.h"

#include "VrmlFieldValues.h"

#include <Wm4/ColorRGB.h>

namespace qz {

MaterialParser::MaterialParser() {
  handlerFor("diffuseColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    if (vrmlReadFloats(value, 3, c))
      static_cast<MaterialParser&>(builder).editCurrent().setDiffuse(Wm4::ColorRGB(c[0], c[1], c[2]));
  };
  handlerFor("emissiveColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    if (vrmlReadFloats(value, 3, c))
      static_cast<MaterialParser&>(builder).editCurrent().setEmissive(Wm4::ColorRGB(c[0], c[1], c[2]));
  };
  handlerFor("specularColor") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float c[3];
    if (!vrmlReadFloats(value, 3, c)) return;
    qzMaterialState& material = static_cast<MaterialParser&>(builder).editCurrent();
    material.setSpecular(Wm4::ColorRGB(c[0], c[1], c[2]));
    // Set only along with a specular colour; without one the level of the base stays.
    material.setSpecularLevel(1.0f);
  };
  handlerFor("shininess") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float x = 0.0f;
    // A file value of 0.2 becomes a shininess of 20.
    if (vrmlReadFloats(value, 1, &x)) static_cast<MaterialParser&>(builder).editCurrent().setShininess(100.0f * x);
  };
  handlerFor("transparency") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    float x = 0.0f;
    // Alpha is the complement: a transparency of 0.25 gives 0.75.
    if (vrmlReadFloats(value, 1, &x)) static_cast<MaterialParser&>(builder).editCurrent().setAlpha(1.0f - x);
  };
}

void MaterialParser::setBaseMaterial(const qzMaterialState* material) {
  qzPointer<qzMaterialState> base = new qzMaterialState();
  if (material) {
    qzRttiInterface* target = base.get();
    material->Clone(target);
  }
  mBaseMaterial = base;
}

void MaterialParser::init() { mCurrent = mBaseMaterial; }

qzMaterialState& MaterialParser::editCurrent() {
  // Equal pointers mean that the node still shares the base, and writing to it would change each
  // other material that starts from it.
  if (!mCurrent || mCurrent.get() == mBaseMaterial.get()) {
    qzPointer<qzMaterialState> clone = new qzMaterialState();
    if (mBaseMaterial) {
      qzRttiInterface* target = clone.get();
      mBaseMaterial->Clone(target);
    }
    mCurrent = clone;
  }
  return *mCurrent;
}

std::unique_ptr<tNodeItem> MaterialParser::build(const tVrmlLocation&) {
  return vrmlHandOver(mCurrent, ItemKind::kMaterial);
}

} // namespace qz
