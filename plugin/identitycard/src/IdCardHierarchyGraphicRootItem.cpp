/*
 * Draws the root as a rounded rectangle; it derives from the plain item rather than the child
 * item, so it has no parent links.
 */
#include <LumerisPlugin/IdCardHierarchyGraphicRootItem.h>

#include "IdCardHierarchyGraphicLook.h"

#include <QGraphicsPathItem>
#include <QPainterPath>

namespace kv::client {

using namespace hierarchylook;

IdCardHierarchyGraphicRootItem::IdCardHierarchyGraphicRootItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                                               const tBranches* branches, bool hasChildren)
    : IdCardHierarchyGraphicItem(viewer, cards, branches, hasChildren) {
  QPainterPath path;
  // AbsoluteSize makes the radii 6 item units; the other mode would read them as percentages of
  // the rectangle.
  path.addRoundedRect(QRectF(0.275 * W, 0.275 * H, 0.45 * W, 0.45 * H), 6, 6, Qt::AbsoluteSize);
  mShape = new QGraphicsPathItem(path, this);
  addMainShape(mShape);
}

IdCardHierarchyGraphicRootItem::~IdCardHierarchyGraphicRootItem() = default;

QPointF IdCardHierarchyGraphicRootItem::getOutputPoint() const { return QPointF(0.5 * W, 0.725 * H); }

// Lies 0.0225 of the cell's width and height outside the rectangle's upper right corner at 0.725 W
// and 0.275 H.
QPointF IdCardHierarchyGraphicRootItem::getMarkerPoint() const { return QPointF(0.7475 * W, 0.2525 * H); }

} // namespace kv::client
