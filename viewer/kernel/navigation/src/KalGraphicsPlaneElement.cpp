/*
 * Draws one plane, or one sub-plane, as a polygon and reports clicks on it to its
 * KalGraphicsOrientation. A negative mSubIndex stands for the whole plane, which outlines itself
 * in white on hover; for other indexes the hover is passed to the owner instead. Press and release
 * work as a pair: the press stores the position from which the release tells a click from a drag.
 */
#include <KalKernel/KalGraphicsPlaneElement.h>

#include <KalKernel/KalGraphicsOrientation.h>

#include <QBrush>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace kal {

KalGraphicsPlaneElement::KalGraphicsPlaneElement(int planeId, int subIndex, KalGraphicsOrientation* owner)
    : QGraphicsPolygonItem(owner), mPlaneId(planeId), mSubIndex(subIndex), mOwner(owner) {
  initRendering();
}

KalGraphicsPlaneElement::KalGraphicsPlaneElement(int planeId, int subIndex, KalGraphicsOrientation* owner,
                                                 const QPolygonF& polygon)
    : QGraphicsPolygonItem(polygon, owner), mPlaneId(planeId), mSubIndex(subIndex), mOwner(owner) {
  initRendering();
}

KalGraphicsPlaneElement::~KalGraphicsPlaneElement() = default;

void KalGraphicsPlaneElement::initRendering() { setAcceptHoverEvents(true); }

// The highlight has no flag of its own: it lives in the pen or the brush, where isHighlighted
// reads it back, so both methods must split on mSubIndex in the same way.
void KalGraphicsPlaneElement::setHover(bool on) {
  if (mSubIndex < 0) setPen(on ? QPen(QBrush(Qt::white), 2.0) : QPen(Qt::NoPen));
  else setBrush(on ? QBrush(Qt::white) : QBrush(Qt::NoBrush));
  update();
}

bool KalGraphicsPlaneElement::isHighlighted() const {
  return mSubIndex < 0 ? pen().style() != Qt::NoPen : brush().style() != Qt::NoBrush;
}

void KalGraphicsPlaneElement::setGraphicsSelected(bool selected) {
  if (selected == mGraphicsSelected) return;
  mGraphicsSelected = selected;
  // The handler ignores its argument, so null will do. A change of selection ends the hover state
  // by the same route as the mouse leaving.
  hoverLeaveEvent(nullptr);
}

void KalGraphicsPlaneElement::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
  // Qt 5 folds high-quality antialiasing into the plain hint.
  painter->setRenderHint(QPainter::Antialiasing);
  QGraphicsPolygonItem::paint(painter, option, widget);
}

void KalGraphicsPlaneElement::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
  if (mSubIndex < 0) setHover(true);
  else if (mOwner) mOwner->onSubPlaneHover(true, mPlaneId, mSubIndex);
}

void KalGraphicsPlaneElement::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
  if (mSubIndex < 0) setHover(false);
  else if (mOwner) mOwner->onSubPlaneHover(false, mPlaneId, mSubIndex);
}

void KalGraphicsPlaneElement::mousePressEvent(QGraphicsSceneMouseEvent* event) {
  mPressPosition = event->pos();
  // Accepted, so that the release comes here too.
  event->accept();
}

void KalGraphicsPlaneElement::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
  const QPointF moved = event->pos() - mPressPosition;
  // The two offsets are summed: a move of (2, 1) gives 3 and still clicks, while (2, 2) gives 4
  // and counts as a drag.
  if (std::fabs(moved.x()) + std::fabs(moved.y()) > 3.0 || !mOwner) return;
  if (event->button() == Qt::LeftButton) mOwner->onPlaneClicked(mPlaneId, mSubIndex);
  else if (event->button() == Qt::RightButton) mOwner->onPlaneSetAsGround(mPlaneId);
}

} // namespace kal
