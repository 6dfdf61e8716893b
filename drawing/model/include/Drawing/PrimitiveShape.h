#pragma once

#include <Drawing/PrimitiveInterface.h>

#include <QColor>
#include <QRectF>

namespace kv::drawing::model {

/// The common state of the rectangle and the ellipse: the rectangle (or the
/// bounds of the ellipse) and an outline and fill style. Ownership and
/// threads as for every primitive.
class DRAWING_EXPORT PrimitiveShape : public PrimitiveInterface {
  Q_OBJECT
  Q_PROPERTY(QRectF rect READ rect WRITE setRect NOTIFY rectChanged)
  Q_PROPERTY(QColor borderColor READ borderColor WRITE setBorderColor NOTIFY borderColorChanged)
  Q_PROPERTY(int borderSize READ borderSize WRITE setBorderSize NOTIFY borderSizeChanged)
  Q_PROPERTY(QColor fillColor READ fillColor WRITE setFillColor NOTIFY fillColorChanged)

public:
  explicit PrimitiveShape(QObject* parent = nullptr);
  ~PrimitiveShape() override;

  QRectF rect() const;
  QColor borderColor() const;
  int borderSize() const;
  QColor fillColor() const;

  bool getParameters(QVariantMap& parameters) const override;
  bool setParameters(const QVariantMap& parameters) override;
  bool toQVariantMap(QVariantMap& map) const override;
  bool fromQVariantMap(const QVariantMap& map) override;

public slots:
  void setRect(const QRectF& rect);
  void setBorderColor(const QColor& color);
  void setBorderSize(int size);
  void setFillColor(const QColor& color);

signals:
  void rectChanged();
  void borderColorChanged();
  void borderSizeChanged();
  void fillColorChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
