#pragma once

#include <Drawing/DrawingExport.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace kv::drawing::model {

/// One primitive of a sketch: its stacking position and the operations
/// that read and write its stored form. A primitive listed in a
/// `PrimitiveModel` is owned by that model (its QObject parent); one that
/// other code creates to build a map is owned by that code. GUI thread only.
///
/// Every setter of a primitive stores and signals only a changed value,
/// emitting the property's notify signal and then `modified()`; `setZ`
/// alone emits no `modified()`, since the model renumbers on every change.
class DRAWING_EXPORT PrimitiveInterface : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString type READ type)
  Q_PROPERTY(qreal z READ z WRITE setZ NOTIFY zChanged)

public:
  explicit PrimitiveInterface(QObject* parent = nullptr);
  ~PrimitiveInterface() override;

  qreal z() const;

  virtual QString type() const = 0;
  /// The picture the primitive names; empty for every type but the image.
  virtual QByteArray resourceId() const;
  /// Writes the style keys into `parameters`, leaving its other keys alone.
  virtual bool getParameters(QVariantMap& parameters) const = 0;
  /// Sets the style; a key missing from the map takes its absent value.
  virtual bool setParameters(const QVariantMap& parameters) = 0;
  /// Writes "type", the geometry keys and "parameters" into `map`.
  virtual bool toQVariantMap(QVariantMap& map) const = 0;
  /// Sets the primitive from its stored form; false for a form that names
  /// no acceptable geometry (the model then discards the primitive).
  virtual bool fromQVariantMap(const QVariantMap& map) = 0;

public slots:
  void setZ(qreal z);

signals:
  void zChanged();
  void modified();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::drawing::model
