#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsPixmapItem>
#include <QObject>

namespace kv::drawing::view {

/// The graphics item of a sketch picture, drawn with smooth scaling. Created
/// without parent or scene; the controller item that parents it owns it. A
/// left-button drag of a selected picture emits `moveStart()`, `moved()` on
/// every position change, `moveEnd()`. GUI thread only.
class DRAWING_EXPORT Image : public QObject, public QGraphicsPixmapItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)

public:
  Image();
  ~Image() override;

signals:
  void centerChanged();
  void moveStart();
  void moved();
  void moveEnd();

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;
};

} // namespace kv::drawing::view
