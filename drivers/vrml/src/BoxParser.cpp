/*
 * Turns a size field into a generated box mesh, with 2 on each axis until a field is read.
 */
#include "BoxParser.h"

#include "VrmlFieldValues.h"
#include "VrmlPrimitiveGeometry.h"

#include <qzSceneGraph/qzStandardMesh.h>

#include <algorithm>

namespace qz {

BoxParser::BoxParser() {
  handlerFor("size") = [](UnifiedParser& builder, const tNodeBodyElement& value) {
    // Read into a local so that a failed read leaves the size untouched.
    float size[3];
    if (vrmlReadFloats(value, 3, size))
      std::copy(size, size + 3, static_cast<BoxParser&>(builder).mSize);
  };
}

void BoxParser::init() { mSize[0] = mSize[1] = mSize[2] = 2.0f; }

std::unique_ptr<tNodeItem> BoxParser::build(const tVrmlLocation&) {
  // The negated test also refuses NaN.
  if (!(mSize[0] > 0.0f && mSize[1] > 0.0f && mSize[2] > 0.0f)) return nullptr;
  const qzStandardMesh generator(vrmlPrimitiveLayout(), false, nullptr);
  // Half extents: size 2 4 6 passes 1, 2, 3.
  qzGeometry* box = generator.Box(mSize[0] / 2.0f, mSize[1] / 2.0f, mSize[2] / 2.0f);
  return vrmlPrimitiveItem(box, false);
}

} // namespace qz
