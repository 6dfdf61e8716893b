#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsItem>
#include <QObject>
#include <QRectF>

namespace kv::drawing::controller {

/// An invisible item under the sketch's items, covering the whole sketch
/// area, that reports a context-menu request on empty space. Mouse presses
/// pass through it. Its parent graphics item owns it. GUI thread only.
class DRAWING_EXPORT EventHandler : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)
  Q_PROPERTY(QRectF rect READ rect WRITE setRect NOTIFY rectChanged)

public:
  explicit EventHandler(QGraphicsItem* parent = nullptr);
  ~EventHandler() override;

  QRectF rect() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
  void setRect(const QRectF& rect);

signals:
  void contextMenuRequested(QGraphicsItem* item);
  void rectChanged();

protected:
  void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;

private:
  QRectF mRect;
};

} // namespace kv::drawing::controller
