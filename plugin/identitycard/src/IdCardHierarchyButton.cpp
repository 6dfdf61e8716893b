/*
 * Paints a checkable button as one node of a horizontal chain: connectors, outline, highlight dot
 * and badge. setAppearance stores the look and asks for a repaint, event() tracks hovering, and
 * paintEvent combines both with the button's checked and pressed state. Later drawing covers
 * earlier drawing, so the order of the steps in paintEvent matters.
 */
#include <LumerisPlugin/IdCardHierarchyButton.h>

#include <LumerisPlugin/IdCard.h>

#include "PluginLog.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace kv::client {

namespace {

const QColor kConnector(160, 160, 160, 255);
const QColor kCheckedOutline(255, 255, 255, 255);
const QColor kCheckedFill(75, 104, 150, 255);
const QColor kPressedFill(204, 204, 204, 64);
const QColor kHoveredFill(204, 204, 204, 38);
const QColor kBadgeOutline(48, 48, 48, 255);

} // namespace

IdCardHierarchyButton::IdCardHierarchyButton(QWidget* parent) : QPushButton(parent) {
  setCheckable(true);
  // Checking one button unchecks the others under the same parent.
  setAutoExclusive(true);
  // paintEvent draws at fixed coordinates made for this size, so the two have to change together.
  setFixedSize(30, 30);
  // The hovered fill needs hover events whatever the style.
  setAttribute(Qt::WA_Hover);
}

IdCardHierarchyButton::~IdCardHierarchyButton() = default;

void IdCardHierarchyButton::setAppearance(int shape, int colorIndex, bool hasBadge) {
  mHasBadge = hasBadge;
  mShape = shape;
  // The bounds match the highlight table: an index of 7 is logged and becomes 0, which means no
  // highlight.
  if (colorIndex < 0 || colorIndex > 5) {
    pluginlog::Line(qz::WARNING) << "IdCardHierarchyButton color out of range " << colorIndex;
    colorIndex = 0;
  }
  mColorIndex = colorIndex;
  update();
}

bool IdCardHierarchyButton::event(QEvent* e) {
  switch (e->type()) {
  case QEvent::HoverEnter:
  case QEvent::HoverMove:
    mIsHovered = true;
    break;
  case QEvent::HoverLeave:
    mIsHovered = false;
    break;
  default:
    break;
  }
  // Hovering is only noted here; the base class still has to handle the event.
  return QPushButton::event(e);
}

void IdCardHierarchyButton::paintEvent(QPaintEvent* e) {
  // The base goes first, so the node lies on top, and before our painter exists, as a widget takes
  // one active painter at a time.
  QPushButton::paintEvent(e);
  QPainter painter(this);
  painter.setPen(QPen(kConnector, 2, Qt::SolidLine, Qt::SquareCap));
  if (mShape == MiddleShape || mShape == LastShape || mShape == LastLeafShape)
    painter.drawLine(QPointF(0, 14.5), QPointF(5, 14.5));
  if (mShape == FirstShape || mShape == MiddleShape) painter.drawLine(QPointF(24, 14.5), QPointF(29, 14.5));

  const QColor highlight = mColorIndex > 0 ? getIdCardHighlightColor(mColorIndex) : QColor();
  QPen outline(kConnector, 2, Qt::SolidLine, Qt::SquareCap, Qt::RoundJoin);
  QBrush fill(Qt::NoBrush);
  // Checked outranks pressed, and pressed outranks hovered. A checked node with a highlight is
  // filled with that colour.
  if (isChecked()) {
    outline.setColor(kCheckedOutline);
    fill = QBrush(highlight.isValid() ? highlight : kCheckedFill);
  } else if (isDown()) {
    fill = QBrush(kPressedFill);
  } else if (mIsHovered) {
    fill = QBrush(kHoveredFill);
  }
  painter.setPen(outline);
  painter.setBrush(fill);
  painter.setRenderHint(QPainter::Antialiasing, true);

  QPointF centre(15, 15);
  qreal dotRadius = 4;
  const QRectF nodeRect(7, 7, 16, 16);
  switch (mShape) {
  case FirstShape:
  case SingleShape:
    // Relative radii are percentages of half the side: 25 percent of 8 rounds the corners by 2
    // pixels.
    painter.drawRoundedRect(nodeRect, 25, 25, Qt::RelativeSize);
    dotRadius = 4.5;
    break;
  case MiddleShape:
  case LastShape:
    painter.drawEllipse(nodeRect);
    break;
  case LastLeafShape: {
    const QPolygonF hexagon({QPointF(6.5, 15), QPointF(11, 7.5), QPointF(20, 7.5), QPointF(24, 15),
                             QPointF(20, 22.5), QPointF(11, 22.5)});
    painter.drawPolygon(hexagon);
    // The middle of the hexagon's flat sides, which run from x = 11 to 20.
    centre = QPointF(15.5, 15);
    break;
  }
  default:
    break;
  }

  // Left out when checked, as the whole node then has this colour already.
  if (highlight.isValid() && !isChecked()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(highlight);
    painter.drawEllipse(centre, dotRadius, dotRadius);
  }

  if (mHasBadge) {
    painter.setPen(QPen(kBadgeOutline, 2, Qt::SolidLine));
    painter.setBrush(isChecked() ? QColor(Qt::white) : kConnector);
    painter.drawEllipse(QRectF(17, 4, 8, 8));
  }

  // These two shapes have no right connector; a dark bar with three light ticks takes its place.
  // Antialiasing is off to keep the one-pixel ticks sharp.
  if (mShape == SingleShape || mShape == LastShape) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(23, 13, 7, 4), kBadgeOutline);
    painter.setPen(QPen(kConnector, 1, Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    for (const int x : {24, 26, 28}) painter.drawLine(QPoint(x, 14), QPoint(x, 15));
  }
}

} // namespace kv::client
