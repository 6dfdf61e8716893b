/*
 * Holds what the cells of the hierarchy graph share: the tooltip, the decorations, the styling by
 * state and the reaction to a click. A derived class supplies the main shape through addMainShape
 * and the anchor points that addDecorations uses. A state change is applied in two steps, setState
 * recording it and updateStyle redrawing from it. A click goes the other way, from the item to the
 * manager, which then passes the new selection back to the viewer.
 */
#include <LumerisPlugin/IdCardHierarchyGraphicItem.h>

#include <LumerisPlugin/IdCardHierarchyGraph.h>
#include <LumerisPlugin/IdCardHierarchyViewer.h>
#include <LumerisPlugin/IdCardManager.h>

#include "IdCardHierarchyGraphicLook.h"

#include <AppWidgetKit/PlainText.h>

#include <QBrush>
#include <QGraphicsEllipseItem>
#include <QGraphicsSceneMouseEvent>
#include <QPainterPath>

namespace kv::client {

using namespace hierarchylook;

IdCardHierarchyGraphicItem::IdCardHierarchyGraphicItem(IdCardHierarchyViewer* viewer, const tCards* cards,
                                                       const tBranches* branches, bool hasChildren)
    : mViewer(viewer), mCards(cards), mHasChildren(hasChildren), mBranches(branches) {
  setFlag(ItemIsSelectable);
  for (const auto& entry : *mCards) mInstanceIds.insert(entry.second->mPartInstanceId);
  if (const tIdCard* first = getFirstCard()) {
    // mCards is keyed by branch, so its size counts the paths through the node, while mInstanceIds
    // counts part instances. One instance in three paths reads "aggregates 1 instance and appears
    // in 3 instanciation paths".
    const std::size_t instances = mInstanceIds.size();
    const std::size_t paths = mCards->size();
    // One substitution pass: markers inside the name stay text; the name
    // comes from the build's metadata and is shown as it stands.
    setToolTip(plaintext::forAutoFormat(
        QStringLiteral("%1\nThis node aggregates %2 instance%3 and appears in %4 instanciation path%5.")
            .arg(first->mName, QString::number(instances), instances >= 2 ? QStringLiteral("s") : QString(),
                 QString::number(paths), paths >= 2 ? QStringLiteral("s") : QString())));
  }
}

IdCardHierarchyGraphicItem::~IdCardHierarchyGraphicItem() = default;

// Empty because a plain item has no links; updateStyle calls it last so that the child items can
// restyle theirs.
void IdCardHierarchyGraphicItem::updateLinkStyle(const QPen&, const QBrush&) {}

QRectF IdCardHierarchyGraphicItem::boundingRect() const { return QRectF(0, 0, W, H); }

// Nothing is drawn here: the child shapes paint themselves, and boundingRect covers the cell.
void IdCardHierarchyGraphicItem::paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) {}

const tIdCard* IdCardHierarchyGraphicItem::getFirstCard() const {
  return mCards->empty() ? nullptr : mCards->begin()->second;
}

// The transparent brush still has a solid style, unlike Qt::NoBrush, and that is what updateStyle
// tests before it fills a shape.
void IdCardHierarchyGraphicItem::addMainShape(QAbstractGraphicsShapeItem* shape) {
  shape->setBrush(QBrush(Qt::transparent));
  mShapes.push_back(shape);
}

// Leaves the drawing alone, so the states of several items can be set before any link compares its
// two ends.
void IdCardHierarchyGraphicItem::setState(int state) {
  mState = state;
  mIsStyleDirty = true;
}

// Has to run once the derived object is complete, because the marker and output points come from
// the derived class and cannot be reached from the base constructor.
void IdCardHierarchyGraphicItem::addDecorations() {
  const tIdCard* first = getFirstCard();
  if (!first) return;
  bool marked = false;
  // One card with a document or an annotation view is enough for the marker, whichever path it
  // belongs to; the highlight and the tail below look at the first card alone.
  for (const auto& entry : *mCards)
    marked = marked || !entry.second->mDocuments.empty() || !entry.second->mAnnotationViews.empty();
  if (marked) {
    const QPointF centre = getMarkerPoint();
    mMarker = new QGraphicsEllipseItem(centre.x() - 6, centre.y() - 6, 12, 12, this);
    mMarker->setBrush(QBrush(kUnrelated));
    mMarker->setPen(QPen(QBrush(kMarkerOutline), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    mMarker->setZValue(3);
    mShapes.push_back(mMarker);
  }
  if (first->mHighlightLevel != 0) {
    const double width = 0.2025 * W;
    const double height = 0.2025 * H;
    mHighlight = new QGraphicsEllipseItem(0.5 * W - width / 2, 0.5 * H - height / 2, width, height, this);
    mHighlight->setBrush(QBrush(getIdCardHighlightColor(first->mHighlightLevel)));
    mHighlight->setPen(Qt::NoPen);
    mShapes.push_back(mHighlight);
  }
  // A dotted tail tells that the instance has something beneath it although the graph shows no
  // children for it. It is not added to mShapes, so updateStyle leaves its pen and depth as set
  // here.
  if (!first->mIsLeafInstance && !mHasChildren) {
    const QPointF start = getOutputPoint();
    QPainterPath path(start);
    path.lineTo(start + QPointF(0, 32));
    mTail = new QGraphicsPathItem(path, this);
    mTail->setPen(QPen(QBrush(kOnBranch), 3, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin));
    mTail->setBrush(Qt::NoBrush);
    mTail->setZValue(1);
  }
}

void IdCardHierarchyGraphicItem::updateStyle() {
  if (!mIsStyleDirty) return;
  mIsStyleDirty = false;
  QPen pen = StatePen(kUnrelated, 2);
  double z = 1;
  if (mState == 2) {
    pen = StatePen(kThroughSelected, 3);
    z = 2;
  } else if (mState >= 3) {
    pen = StatePen(kOnBranch, 3);
    z = 3;
  }
  QBrush fill(Qt::transparent);
  // The fill comes from the card on the selected branch, since the cards of one node may differ in
  // highlight level. If the node has no card on that branch, the fill stays transparent.
  if (mState == 4 && mViewer) {
    const auto card = mCards->find(static_cast<std::uint32_t>(mViewer->getGraph().getSelectedBranch()));
    if (card != mCards->end())
      fill = QBrush(card->second->mHighlightLevel != 0 ? getIdCardHighlightColor(card->second->mHighlightLevel)
                                                        : kSelectedFill);
  }
  setZValue(z);
  for (QAbstractGraphicsShapeItem* shape : mShapes) {
    // Equal depths leave siblings in insertion order, which keeps the marker and the highlight
    // above the main shape created before them.
    shape->setZValue(z);
    if (shape == mMarker) {
      mMarker->setBrush(QBrush(mState >= 3 ? kOnBranch : kUnrelated));
      continue;
    }
    if (shape == mHighlight) continue;
    if (shape->brush().style() != Qt::NoBrush) shape->setBrush(fill);
    shape->setPen(pen);
  }
  updateLinkStyle(pen, fill);
}

void IdCardHierarchyGraphicItem::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  IdCardManager* manager = mViewer ? mViewer->getManager() : nullptr;
  if (!manager) return;
  std::uint32_t branch = manager->getSelectedBranchIndex();
  if (!mBranches->empty() && mBranches->count(branch) == 0) {
    // The lowest branch through this node and the selected node; without
    // a selected node to go through, this node's lowest branch.
    branch = *mBranches->begin();
    // With this node on branches {2, 5, 7} and the selected node on {1, 5, 6}, the start value 2
    // gives way to 5, the first shared one, so the click stays on a path through both.
    if (const tIdCardHierarchyNode* selected = mViewer->getGraph().getSelectedNode())
      for (const std::uint32_t candidate : selected->mBranches)
        if (mBranches->count(candidate) != 0) {
          branch = candidate;
          break;
        }
  }
  const auto card = mCards->find(branch);
  if (card == mCards->end()) return;
  // Read before the manager's calls, which restyle the items.
  const int level = card->second->mLevel;
  // The branch goes first because setSelectedBranch cuts the current level down to the new
  // branch's depth; the level of the clicked node is then set on top of that.
  manager->setSelectedBranch(branch);
  manager->setSelectedLevel(level, true, true);
  manager->showSelectedBranch();
}

} // namespace kv::client
