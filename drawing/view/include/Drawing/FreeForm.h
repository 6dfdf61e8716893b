#pragma once

#include <Drawing/Shape.h>

#include <QPolygonF>

namespace kv::drawing::view {

/// A polygon in item coordinates, filled by the odd-even rule; its
/// rectangle is the polygon's bounds. Ownership and threads as for `Shape`.
class DRAWING_EXPORT FreeForm : public Shape {
  Q_OBJECT
  Q_PROPERTY(QPolygonF polygon READ polygon WRITE setPolygon NOTIFY polygonChanged)

public:
  FreeForm();
  ~FreeForm() override;

  QPolygonF polygon() const;
  QRectF rect() const override;

public slots:
  void setPolygon(const QPolygonF& polygon);

signals:
  void polygonChanged();

protected:
  void paintShape(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::view
