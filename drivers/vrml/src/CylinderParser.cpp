/*
 * Generates a closed cylinder mesh from a radius and a height, turned from the generator's axis to
 * VRML's. The handlers write straight into the two fields that init sets to their defaults and
 * build reads.
 */
#include "CylinderParser.h"

#include "VrmlFieldValues.h"
#include "VrmlMatrices.h"
#include "VrmlPrimitiveGeometry.h"

#include <qzSceneGraph/qzStandardMesh.h>

#include <cmath>

namespace qz {

CylinderParser::CylinderParser() {
  handlerFor("radius") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlReadFloats(value, 1, &static_cast<CylinderParser&>(builder).mRadius);
  };
  handlerFor("height") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    vrmlReadFloats(value, 1, &static_cast<CylinderParser&>(builder).mHeight);
  };
}

void CylinderParser::init() {
  mHeight = 2.0f;
  mRadius = 1.0f;
}

std::unique_ptr<tNodeItem> CylinderParser::build(const tVrmlLocation&) {
  // Written as a negation so that a NaN radius is refused along with zero and negative ones.
  if (!(mRadius > 0.0f)) return nullptr;
  // The generator's axis is Z; VRML's is Y.
  Wm4::Matrix3<float> rotation(true);
  vrmlRotationMatrix(rotation, Wm4::Vector3<float>(1.0f, 0.0f, 0.0f), -float(M_PI) / 2.0f);
  qzGenericTransformation<float> transformation;
  transformation.SetRotate(rotation);
  // The generator is given the address of the local transformation, which therefore has to be
  // complete here.
  const qzStandardMesh generator(vrmlPrimitiveLayout(), false, &transformation);
  qzGeometry* cylinder = generator.Cylinder(1, 32, mRadius, mHeight, false);
  return vrmlPrimitiveItem(cylinder, true);
}

} // namespace qz
