#pragma once

#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>

#include <QPointF>

#include <utility>
#include <vector>

class QBrush;
class QGraphicsPathItem;
class QPen;

namespace kv::client {

/// A node below others, drawing one curved link up to each parent.
class LUMERISPLUGIN_EXPORT IdCardHierarchyGraphicChildItem : public IdCardHierarchyGraphicItem {
public:
  /// Each parent's output point, relative to this item's position.
  using tParentPoints = std::vector<std::pair<IdCardHierarchyGraphicItem*, QPointF>>;
  using tLinks = std::vector<std::pair<IdCardHierarchyGraphicItem*, QGraphicsPathItem*>>;

  ~IdCardHierarchyGraphicChildItem() override;
  void updateLinkStyle(const QPen& pen, const QBrush& fill) override;
  /// In the order of the parents.
  const tLinks& getLinks() const { return mLinks; }

protected:
  IdCardHierarchyGraphicChildItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                  const tBranches* branches, const tParentPoints& parents,
                                  bool hasChildren);

private:
  tLinks mLinks;
};

} // namespace kv::client
