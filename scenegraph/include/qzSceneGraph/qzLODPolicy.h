#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzCamera;
class qzLODNode;
class qzSpatial;

/// Chooses which child of a level-of-detail node takes part in drawing for
/// a camera. Stateless; any thread may share one between passes.
class QZSCENEGRAPH_EXPORT qzLODPolicy {
public:
  virtual ~qzLODPolicy();
  /// The child to draw, or null.
  virtual qzSpatial* selectItem(const qzLODNode& node, const qzCamera* camera) const = 0;
};

} // namespace qz
