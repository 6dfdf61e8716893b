#pragma once

#include <Drawing/PrimitiveInterface.h>

#include <QPointF>

namespace kv::drawing::model {

/// A picture, named by its resource id among the resources of the sketch's
/// owner (the bytes are not held here), placed by its centre and scaled.
/// Ownership and threads as for every primitive.
class DRAWING_EXPORT PrimitiveImage : public PrimitiveInterface {
  Q_OBJECT
  Q_PROPERTY(QPointF center READ center WRITE setCenter NOTIFY centerChanged)
  Q_PROPERTY(qreal scale READ scale WRITE setScale NOTIFY scaleChanged)
  Q_PROPERTY(QByteArray resourceId READ resourceId WRITE setResourceId NOTIFY resourceIdChanged)

public:
  static const QString sType;

  explicit PrimitiveImage(QObject* parent = nullptr);
  ~PrimitiveImage() override;

  QPointF center() const;
  qreal scale() const;
  QByteArray resourceId() const override;

  QString type() const override;
  /// The image has no style: nothing is written or read, both answer true.
  bool getParameters(QVariantMap& parameters) const override;
  bool setParameters(const QVariantMap& parameters) override;
  bool toQVariantMap(QVariantMap& map) const override;
  bool fromQVariantMap(const QVariantMap& map) override;

public slots:
  void setCenter(const QPointF& center);
  void setScale(qreal scale);
  void setResourceId(const QByteArray& id);

signals:
  void centerChanged();
  void scaleChanged();
  void resourceIdChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
