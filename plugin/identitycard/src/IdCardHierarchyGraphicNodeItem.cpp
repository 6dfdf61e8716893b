/*
 * Draws an inner node as an ellipse that fills 0.45 of the cell each way, and leaves the links and
 * the restyling to its base classes.
 */
#include <LumerisPlugin/IdCardHierarchyGraphicNodeItem.h>

#include "IdCardHierarchyGraphicLook.h"

#include <QGraphicsEllipseItem>

namespace kv::client {

using namespace hierarchylook;

IdCardHierarchyGraphicNodeItem::IdCardHierarchyGraphicNodeItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                                               const tBranches* branches,
                                                               const tParentPoints& parents, bool hasChildren)
    : IdCardHierarchyGraphicChildItem(viewer, cards, branches, parents, hasChildren),
      mShape(new QGraphicsEllipseItem(0.275 * W, 0.275 * H, 0.45 * W, 0.45 * H, this)) {
  addMainShape(mShape);
}

IdCardHierarchyGraphicNodeItem::~IdCardHierarchyGraphicNodeItem() = default;

// The bottom of the ellipse: 0.275 H plus its height of 0.45 H.
QPointF IdCardHierarchyGraphicNodeItem::getOutputPoint() const { return QPointF(0.5 * W, 0.725 * H); }

// Up and right of the centre by 0.2025 of each cell side, which puts the marker's middle just
// outside the ellipse.
QPointF IdCardHierarchyGraphicNodeItem::getMarkerPoint() const { return QPointF(0.7025 * W, 0.2975 * H); }

} // namespace kv::client
