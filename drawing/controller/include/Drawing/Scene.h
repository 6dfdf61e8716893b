#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsItem>
#include <QObject>

namespace kv::drawing::controller {

/// The invisible layer under which a sketch's items live. Installed as the
/// scene event filter of each item, it turns a right click on the item into
/// one context-menu request and lets wheel events through to the view
/// below. Its parent graphics item owns it. GUI thread only.
class DRAWING_EXPORT Scene : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)

public:
  explicit Scene(QGraphicsItem* parent = nullptr);
  ~Scene() override;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
  void contextMenuRequested(QGraphicsItem* item);

protected:
  bool sceneEventFilter(QGraphicsItem* watched, QEvent* event) override;
};

} // namespace kv::drawing::controller
