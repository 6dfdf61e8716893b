#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsItem>
#include <QObject>

namespace kv::drawing::view {

/// A square resize handle of 8 by 8 pixels at every zoom (it ignores the
/// view's transformations). Its parent graphics item owns it. A left-button
/// drag emits `resizeStart()`, `resized()` on every position change while
/// selected, `resizeEnd()`. GUI thread only.
class DRAWING_EXPORT CornerGrabber : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)
  Q_PROPERTY(int corner READ corner WRITE setCorner NOTIFY cornerChanged)

public:
  /// `corner`: which corner, end point or vertex the handle stands for.
  CornerGrabber(QGraphicsItem* parent, int corner);
  ~CornerGrabber() override;

  int corner() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
  void setCorner(int corner);

signals:
  void cornerChanged();
  void resizeStart();
  void resized();
  void resizeEnd();

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
  int mCorner;
};

} // namespace kv::drawing::view
