/*
 * Builds the curves that join a cell to its parents and recolours them when the selection moves.
 * The constructor makes one path item per parent, in this cell's own coordinates, and records it
 * beside that parent; updateLinkStyle later walks the same records and compares the states at both
 * ends.
 */
#include <LumerisPlugin/IdCardHierarchyGraphicChildItem.h>

#include "IdCardHierarchyGraphicLook.h"

#include <QGraphicsPathItem>
#include <QPainterPath>

#include <algorithm>

namespace kv::client {

using namespace hierarchylook;

IdCardHierarchyGraphicChildItem::IdCardHierarchyGraphicChildItem(IdCardHierarchyViewer* viewer,
                                                                 const tCards* cards, const tBranches* branches,
                                                                 const tParentPoints& parents, bool hasChildren)
    : IdCardHierarchyGraphicItem(viewer, cards, branches, hasChildren) {
  const QPointF start(0.5 * W, 0.25 * H);
  // Out of the top of the cell, level with its upper edge halfway across,
  // then up: into the parent's point when it lies at most 0.275 H above
  // the cell, else straight up from there.
  const double bend = -0.275 * H;
  for (const auto& [parent, point] : parents) {
    QPainterPath path(start);
    // With the parent's point exactly above or below the start a straight line does; otherwise two
    // quadratic curves meet halfway across at y 0, with control points level with the start and
    // the parent, so the link leaves and arrives vertically.
    if (point.x() == start.x()) {
      path.lineTo(point);
    } else {
      path.quadTo(QPointF(start.x(), 0), QPointF((start.x() + point.x()) / 2, 0));
      if (point.y() < bend) {
        path.quadTo(QPointF(point.x(), 0), QPointF(point.x(), bend));
        path.lineTo(point);
      } else {
        path.quadTo(QPointF(point.x(), 0), point);
      }
    }
    mLinks.emplace_back(parent, new QGraphicsPathItem(path, this));
  }
}

IdCardHierarchyGraphicChildItem::~IdCardHierarchyGraphicChildItem() = default;

void IdCardHierarchyGraphicChildItem::updateLinkStyle(const QPen& pen, const QBrush& fill) {
  for (const auto& [parent, link] : mLinks) {
    // The weaker end decides: state 4 here and 2 at the parent gives 2, hence the kThroughSelected
    // pen. The parent's state is read at this moment, so it has to be set before this item is
    // restyled.
    const int low = std::min(getState(), parent->getState());
    QPen linkPen = pen;
    double z = 0;
    if (low >= 3) {
      linkPen.setColor(kOnBranch);
      linkPen.setWidth(3);
      z = 2;
    } else if (low >= 2) {
      linkPen.setColor(kThroughSelected);
      linkPen.setWidth(2);
      z = 1;
    } else {
      linkPen.setColor(kUnrelated);
      linkPen.setWidth(1);
    }
    if (link->brush().style() != Qt::NoBrush) link->setBrush(fill);
    link->setPen(linkPen);
    link->setZValue(z);
  }
}

} // namespace kv::client
