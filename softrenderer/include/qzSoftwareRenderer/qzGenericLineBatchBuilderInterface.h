#pragma once

#include <qzSoftwareRenderer/qzSoftwareRendererExport.h>
#include <qzSoftwareRenderer/srLineRasterizer.h>

namespace qz {

class qzSpatial;

/// Turns scene objects into line sets for the line pass. The pass asks its
/// builders, last added first, which of them takes an object, then asks the
/// taker for the object's line set on every frame. Called on the engine's
/// thread.
class QZSOFTWARERENDERER_EXPORT qzGenericLineBatchBuilderInterface {
public:
  virtual ~qzGenericLineBatchBuilderInterface();
  /// Whether this builder draws the object.
  virtual bool checkSpatial(const qzSpatial* spatial) = 0;
  /// The object's line set for this frame; only for objects it took. The
  /// set points into the object's buffers and transformation.
  virtual sr::srLineRasterizer::tGenericLineSet buildLineSetFromSpatial(qzSpatial* spatial) = 0;
};

} // namespace qz
