#pragma once

#include <Drawing/DrawingExport.h>

#include <QGraphicsItem>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariant>

#include <memory>

class QPainter;

namespace kv::drawing::controller {

/// The area over the sketch that catches a creation gesture. It is shown
/// only while a creation prototype is set, collects the gesture's points in
/// its own coordinates (the sketch's), lets the prototype draw the rubber
/// band and, once the prototype finds the gesture complete, emits the new
/// primitive's definition. Its parent graphics item owns it; the prototype
/// belongs to whoever set it. GUI thread only.
class DRAWING_EXPORT RubberSurface : public QObject, public QGraphicsItem {
  Q_OBJECT
  Q_INTERFACES(QGraphicsItem)
  Q_PROPERTY(QRectF rect READ rect WRITE setRect NOTIFY rectChanged)

public:
  /// How one kind of primitive is drawn with the mouse. Stateless: one
  /// object serves every gesture of its kind.
  class DRAWING_EXPORT Prototype {
  public:
    virtual ~Prototype();
    /// True when the points make a whole primitive.
    virtual bool isComplete(const QList<QPointF>& points) const = 0;
    /// Draws the gesture's preview with the painter's pen and brush.
    virtual void paint(const QList<QPointF>& points, QPainter* painter) const = 0;
    /// The primitive's stored form, or an invalid variant when the gesture
    /// makes nothing.
    virtual QVariant definition(const QList<QPointF>& points) const = 0;

    /// The prototype that creates primitives of `type` ("Rectangle",
    /// "Ellipse", "Line", "Text", "FreeForm"); null for any other type,
    /// images included, which are pasted rather than drawn.
    static std::unique_ptr<Prototype> create(const QString& type);
  };

  explicit RubberSurface(QGraphicsItem* parent = nullptr);
  ~RubberSurface() override;

  /// Ends any gesture; the surface is shown exactly when `prototype` is
  /// not null. The points of an abandoned gesture stay until the next one.
  void setPrototype(Prototype* prototype);
  Prototype* prototype() const;

  QRectF rect() const;
  /// The points of the current (or last) gesture.
  QList<QPointF> points() const;

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

public slots:
  void setRect(const QRectF& rect);

signals:
  void rectChanged();
  void newPrimitive(const QVariant& definition);

protected:
  void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
  void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::controller
