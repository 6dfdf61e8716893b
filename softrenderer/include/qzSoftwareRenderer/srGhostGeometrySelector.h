#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>

namespace qz {
class qzGeometry;
} // namespace qz

namespace sr {

/// Chooses the geometries of the ghost layer; the system has no
/// implementation of its own. Called on the rendering thread during the
/// standard updater's traversal.
class QZSOFTWARERENDERER_EXPORT srGhostGeometrySelector {
public:
  virtual ~srGhostGeometrySelector();
  virtual bool isGhostGeometry(const qz::qzGeometry& geometry) = 0;
};

} // namespace sr
