#pragma once

#include <LumerisPlugin/IdCard.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/TypedId.h>

#include <QGraphicsItem>
#include <QPointF>

#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

class QBrush;
class QGraphicsSceneMouseEvent;
class QPen;

namespace kv::client {

class IdCardHierarchyViewer;

/// The item of one node of the hierarchy graph: a cell of 64 x 64 scene
/// units whose drawing is done by child shape items (main shape, document
/// marker, highlight disc, tail below the last node), styled from the
/// node's selection state; a left click selects a branch and a level in
/// the viewer's manager. The node's name and counts are in its tool tip.
///
/// Created by the graph's placement and owned by the scene (its shapes and
/// links are its children); the node's cards and branches, the viewer and
/// the graph must outlive it. GUI thread only.
class LUMERISPLUGIN_EXPORT IdCardHierarchyGraphicItem : public QGraphicsItem {
public:
  using tCards = std::map<std::uint32_t, const tIdCard*>;
  using tBranches = std::set<std::uint32_t>;
  enum { RootType = UserType + 41, NodeType, LeafType };

  ~IdCardHierarchyGraphicItem() override;

  /// Restyles the links to the parents; only child items have any.
  virtual void updateLinkStyle(const QPen& pen, const QBrush& fill);
  /// Where links to the children start, in item coordinates.
  virtual QPointF getOutputPoint() const = 0;
  /// Centre of the document marker, in item coordinates.
  virtual QPointF getMarkerPoint() const = 0;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  /// Once, after the item is in the scene and before it is positioned.
  void addDecorations();
  /// Applies the state's pens, brushes and depths when the style is dirty.
  void updateStyle();

  /// 1 unrelated, 2 on another branch through the selected node, 3 on the
  /// selected branch, 4 the selected level; 0 before the first marking.
  int getState() const { return mState; }
  void setState(int state);
  bool isStyleDirty() const { return mIsStyleDirty; }
  const tCards& getCards() const { return *mCards; }
  const tBranches& getBranches() const { return *mBranches; }
  const std::vector<QAbstractGraphicsShapeItem*>& getShapes() const { return mShapes; }
  QGraphicsEllipseItem* getMarker() const { return mMarker; }
  QGraphicsEllipseItem* getHighlight() const { return mHighlight; }
  QGraphicsPathItem* getTail() const { return mTail; }
  /// The card of the lowest branch index, null without cards.
  const tIdCard* getFirstCard() const;

protected:
  IdCardHierarchyGraphicItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                             const tBranches* branches, bool hasChildren);
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  /// Makes the main shape's brush and registers it as the first shape.
  void addMainShape(QAbstractGraphicsShapeItem* shape);

  IdCardHierarchyViewer* mViewer;

private:
  std::vector<QAbstractGraphicsShapeItem*> mShapes;
  const tCards* mCards;
  std::set<kv::tPartInstanceId> mInstanceIds;
  QGraphicsEllipseItem* mMarker = nullptr;
  QGraphicsEllipseItem* mHighlight = nullptr;
  QGraphicsPathItem* mTail = nullptr;
  bool mHasChildren;
  const tBranches* mBranches;
  int mState = 0;
  bool mIsStyleDirty = true;
};

} // namespace kv::client
