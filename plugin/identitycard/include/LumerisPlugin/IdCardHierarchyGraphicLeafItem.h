#pragma once

#include <LumerisPlugin/IdCardHierarchyGraphicChildItem.h>

class QGraphicsPolygonItem;

namespace kv::client {

/// The selected instance when it is a leaf part: a hexagon.
class LUMERISPLUGIN_EXPORT IdCardHierarchyGraphicLeafItem : public IdCardHierarchyGraphicChildItem {
public:
  IdCardHierarchyGraphicLeafItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                 const tBranches* branches, const tParentPoints& parents);
  ~IdCardHierarchyGraphicLeafItem() override;
  int type() const override { return LeafType; }
  QPointF getOutputPoint() const override;
  QPointF getMarkerPoint() const override;

private:
  QGraphicsPolygonItem* mShape;
};

} // namespace kv::client
