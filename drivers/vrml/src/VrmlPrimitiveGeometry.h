#pragma once

// What the builders of Box, Cylinder and Sphere share: the vertex layout
// of the generated meshes and the item that carries one.

#include "tNodeItem.h"

#include <qzSceneGraph/qzAttributes.h>
#include <qzSceneGraph/qzGeometry.h>

#include <memory>

namespace qz {

/// Positions, normals and one set of two texture coordinates.
inline qzAttributes vrmlPrimitiveLayout() {
  qzAttributes attributes;
  attributes.SetNormalChannels(3);
  attributes.SetPositionChannels(3);
  attributes.SetTCoordChannels(0, 2);
  return attributes;
}

/// The item of a generated mesh (none for null), its model bound and
/// normals computed; with keepRenderState, its render state stays marked
/// clean.
inline std::unique_ptr<tNodeItem> vrmlPrimitiveItem(qzGeometry* geometry, bool keepRenderState) {
  auto item = std::make_unique<tNodeItemQz>(ItemKind::kGeometry, geometry);
  if (geometry) {
    geometry->UpdateMS(false, -2);
    if (keepRenderState) geometry->setDirty(qzSpatial::SF_RENDER_STATE, false, false);
  }
  return item;
}

} // namespace qz
