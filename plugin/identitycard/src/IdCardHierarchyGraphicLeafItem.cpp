/*
 * Draws a leaf cell as a hexagon below the parent links laid out by its base class. It passes
 * false for hasChildren and registers the hexagon as a main shape, so the shared restyling sets
 * its pen and fill.
 */
#include <LumerisPlugin/IdCardHierarchyGraphicLeafItem.h>

#include "IdCardHierarchyGraphicLook.h"

#include <QGraphicsPolygonItem>
#include <QPolygonF>

namespace kv::client {

using namespace hierarchylook;

IdCardHierarchyGraphicLeafItem::IdCardHierarchyGraphicLeafItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                                               const tBranches* branches,
                                                               const tParentPoints& parents)
    : IdCardHierarchyGraphicChildItem(viewer, cards, branches, parents, false) {
  // The corners lie 0.216 H above and below the cell's middle, and the side points reach a quarter
  // of the width either way.
  const QPolygonF hexagon({QPointF(0.25 * W, 0.5 * H), QPointF(0.375 * W, 0.716 * H),
                           QPointF(0.625 * W, 0.716 * H), QPointF(0.75 * W, 0.5 * H),
                           QPointF(0.625 * W, 0.284 * H), QPointF(0.375 * W, 0.284 * H)});
  mShape = new QGraphicsPolygonItem(hexagon, this);
  addMainShape(mShape);
}

IdCardHierarchyGraphicLeafItem::~IdCardHierarchyGraphicLeafItem() = default;

QPointF IdCardHierarchyGraphicLeafItem::getOutputPoint() const { return QPointF(0, 0); }

QPointF IdCardHierarchyGraphicLeafItem::getMarkerPoint() const { return QPointF(0.687 * W, 0.375 * H); }

} // namespace kv::client
