/*
 * Generates a sphere mesh at a fixed resolution of 32 by 32 from one radius, which is 1 when not
 * given.
 */
#include "SphereParser.h"

#include "VrmlFieldValues.h"
#include "VrmlPrimitiveGeometry.h"

#include <qzSceneGraph/qzStandardMesh.h>

namespace qz {

SphereParser::SphereParser() {
  handlerFor("radius") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlReadFloats(value, 1, &static_cast<SphereParser&>(builder).mRadius);
  };
}

void SphereParser::init() { mRadius = 1.0f; }

std::unique_ptr<tNodeItem> SphereParser::build(const tVrmlLocation&) {
  // The negated test refuses NaN as well as zero and negative radii.
  if (!(mRadius > 0.0f)) return nullptr;
  const qzStandardMesh generator(vrmlPrimitiveLayout(), false, nullptr);
  qzGeometry* sphere = generator.Sphere(32, 32, mRadius);
  return vrmlPrimitiveItem(sphere, true);
}

} // namespace qz
