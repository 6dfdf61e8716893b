/*
 * Adds an ellipse to the child item and overrides its type, output point and marker point.
 */
#pragma once

#include <LumerisPlugin/IdCardHierarchyGraphicChildItem.h>

class QGraphicsEllipseItem;

namespace kv::client {

/// An inner node: a circle.
class LUMERISPLUGIN_EXPORT IdCardHierarchyGraphicNodeItem : public IdCardHierarchyGraphicChildItem {
public:
  // The caller must state whether the node has children; the leaf's constructor takes no such
  // flag.
  IdCardHierarchyGraphicNodeItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                 const tBranches* branches, const tParentPoints& parents,
                                 bool hasChildren);
  ~IdCardHierarchyGraphicNodeItem() override;
  int type() const override { return NodeType; }
  QPointF getOutputPoint() const override;
  QPointF getMarkerPoint() const override;

private:
  QGraphicsEllipseItem* mShape;
};

} // namespace kv::client
