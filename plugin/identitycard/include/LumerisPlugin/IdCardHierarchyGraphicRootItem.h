/*
 * Builds on the common graphic item directly, not on the child item, so its constructor takes no
 * parent points.
 */
#pragma once

#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>

class QGraphicsPathItem;

namespace kv::client {

/// A node that starts branches: a rounded square.
class LUMERISPLUGIN_EXPORT IdCardHierarchyGraphicRootItem : public IdCardHierarchyGraphicItem {
public:
  IdCardHierarchyGraphicRootItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                 const tBranches* branches, bool hasChildren);
  ~IdCardHierarchyGraphicRootItem() override;
  int type() const override { return RootType; }
  QPointF getOutputPoint() const override;
  QPointF getMarkerPoint() const override;

private:
  // A path item, because Qt's plain rectangle item cannot draw rounded corners.
  QGraphicsPathItem* mShape;
};

} // namespace kv::client
