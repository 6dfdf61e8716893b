#pragma once

#include <Drawing/DrawingExport.h>

#include <QBrush>
#include <QGraphicsItem>
#include <QObject>
#include <QPen>
#include <QRectF>
#include <QSizeF>

#include <memory>

class QStyleOptionGraphicsItem;

namespace kv::drawing::view {

/// The graphics item of a sketch shape: placed by its centre (the item
/// position), sized, outlined with a pen and filled with a brush. Created
/// without parent or scene; the controller item that parents it owns it
/// through the graphics item tree. A left-button drag of a selected shape
/// emits `moveStart()`, `moved()` on every position change, `moveEnd()`.
/// GUI thread only.
class DRAWING_EXPORT Shape : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)
  Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
  Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY centerChanged)
  Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
  Q_PROPERTY(QRectF rect READ rect WRITE setRect NOTIFY rectChanged)
  Q_PROPERTY(QPen border READ border WRITE setBorder NOTIFY borderChanged)
  Q_PROPERTY(QBrush fill READ fill WRITE setFill NOTIFY fillChanged)

public:
  Shape();
  ~Shape() override;

  QPointF center() const;
  QSizeF size() const;
  /// The item's rectangle in item coordinates, centred on the origin.
  virtual QRectF rect() const;
  QPen border() const;
  QBrush fill() const;
  bool isActive() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
  void setCenter(const QPointF& center);
  void setSize(const QSizeF& size);
  /// Moves the item to the rectangle's centre and takes its size.
  void setRect(const QRectF& rect);
  /// A pen of width 0 means no outline; any other is drawn non-cosmetic
  /// with mitred joins and flat caps.
  void setBorder(const QPen& pen);
  void setFill(const QBrush& brush);
  void setActive(bool active);

signals:
  void activeChanged();
  void centerChanged();
  void sizeChanged();
  void rectChanged();
  void borderChanged();
  void fillChanged();
  void moveStart();
  void moved();
  void moveEnd();

protected:
  /// Draws the type's outline with the pen and brush already set.
  virtual void paintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) = 0;

  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
  void wheelEvent(QGraphicsSceneWheelEvent* event) override;
  QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::view
