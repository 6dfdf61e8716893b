#pragma once

#include <Drawing/PrimitiveInterface.h>

#include <QColor>
#include <QPointF>
#include <QPolygonF>
#include <QVariantList>

namespace kv::drawing::model {

/// A free-form polygon: a flat list of numbers x0, y0, x1, y1 ... relative
/// to `pos`. Ownership and threads as for every primitive.
class DRAWING_EXPORT PrimitiveFreeForm : public PrimitiveInterface {
  Q_OBJECT
  Q_PROPERTY(QVariantList polygon READ polygon WRITE setPolygon NOTIFY polygonChanged)
  Q_PROPERTY(QPointF pos READ pos WRITE setPos NOTIFY posChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
  Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize NOTIFY borderSizeChanged)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)

public:
  static const QString sType;

  explicit PrimitiveFreeForm(QObject* parent = nullptr);
  ~PrimitiveFreeForm() override;

  QVariantList polygon() const;
  QPointF pos() const;
  QColor borderColor() const;
  int borderSize() const;
  QColor fillColor() const;
  /// The outline as points, each element read as a double; an odd last
  /// element is ignored.
  QPolygonF getPolygon() const;

  QString type() const override;
  bool getParameters(QVariantMap& parameters) const override;
  bool setParameters(const QVariantMap& parameters) override;
  bool toQVariantMap(QVariantMap& map) const override;
  bool fromQVariantMap(const QVariantMap& map) override;

public slots:
  void setPolygon(const QVariantList& polygon);
  void setPos(const QPointF& pos);
  void setBorderColor(const QColor& color);
  void setBorderSize(int size);
  void setFillColor(const QColor& color);

signals:
  void polygonChanged();
  void posChanged();
  void borderColorChanged();
  void borderSizeChanged();
  void fillColorChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
