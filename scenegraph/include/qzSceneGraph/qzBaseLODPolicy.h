#pragma once

#include <qzSceneGraph/qzLODPolicy.h>
#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

class qzCamera;
class qzLODNode;
class qzSpatial;

/// Choice by distance: the camera's far distance is cut into as many equal
/// bands as the node has slots, counted from the centre of the node's world
/// bound; beyond the far distance the last level stays selected.
class QZSCENEGRAPH_EXPORT qzBaseLODPolicy : public qzLODPolicy {
public:
  /// Null without a camera, without children or for an empty slot.
  qzSpatial* selectItem(const qzLODNode& node, const qzCamera* camera) const override;
};

} // namespace qz
