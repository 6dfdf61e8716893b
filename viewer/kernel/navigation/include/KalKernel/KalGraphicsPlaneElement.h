#pragma once

#include <KalKernel/KalKernelExport.h>

#include <QGraphicsPolygonItem>
#include <QPointF>

namespace kal {

class KalGraphicsOrientation;

/// One clickable piece of the orientation cube: a face (sub-index -1) or one
/// of the eight border cells of a face (0 to 7, even ones at the corners).
/// Hovering highlights it (a cell with the cells sharing its cube edge or
/// corner); a click that moves at most 3 px turns the camera to look along
/// it (left button) or makes its face the ground (right button). A child
/// item of its cube. GUI thread.
class KALKERNEL_EXPORT KalGraphicsPlaneElement : public QGraphicsPolygonItem {
public:
  KalGraphicsPlaneElement(int planeId, int subIndex, KalGraphicsOrientation* owner);
  KalGraphicsPlaneElement(int planeId, int subIndex, KalGraphicsOrientation* owner, const QPolygonF& polygon);
  ~KalGraphicsPlaneElement() override;

  void setHover(bool on);
  void setGraphicsSelected(bool selected);
  bool isGraphicsSelected() const { return mGraphicsSelected; }
  /// Whether the element shows its highlight (a pen on a face, a brush on a
  /// cell).
  bool isHighlighted() const;
  int getPlaneId() const { return mPlaneId; }
  int getSubIndex() const { return mSubIndex; }

  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
  void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
  void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent*) override {}
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
  void initRendering();

  int mPlaneId;
  int mSubIndex;
  KalGraphicsOrientation* mOwner;
  bool mGraphicsSelected = false;
  QPointF mPressPosition{-1.0, -1.0};
};

} // namespace kal
