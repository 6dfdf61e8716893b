#pragma once

#include <TaskCore/ObjectGroupModel.h>
#include <TaskCore/TaskCoreExport.h>

#include <QColor>

namespace kv::client {

/// An object group with the way the display renders its parts: a colour
/// and a visual-state code (1 the default look, 2 hidden, 3 painted with the
/// colour when it is valid; any value is kept). Colours set through
/// `setColor` are made opaque, and the colour is stored without alpha.
/// GUI thread only.
class TASKCORE_EXPORT ColorBucketModel : public ObjectGroupModel {
  Q_OBJECT
  Q_PROPERTY(QColor color READ getColor WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(int visualState READ getVisualState WRITE setVisualState NOTIFY visualStateChanged)

public:
  static const QByteArray sColorBucketTypeName;
  /// The version of the bucket's own keys that toVariantMap writes.
  static constexpr int cColorBucketVersion = 1;

  /// A bucket of type "colorBucket", visual state 1, invalid colour.
  explicit ColorBucketModel(QObject* parent = nullptr);
  ~ColorBucketModel() override;

  /// A new bucket without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  const QColor& getColor() const { return mColor; }
  /// A colour unequal to the held one (alpha included) is stored opaque,
  /// marks the content modified and emits colorChanged().
  void setColor(const QColor& color);
  int getVisualState() const { return mVisualState; }
  void setVisualState(int visualState);

  /// The group's keys, "ColorBucketModelVersion", "color" ("#rrggbb") and
  /// "visualState".
  void toVariantMap(QVariantMap& map) const override;
  /// False when the group's keys do not read, without
  /// "ColorBucketModelVersion" (silently) or for a newer version (WARNING
  /// line). A colour is read as stored; a missing "visualState" is 3 for a
  /// valid colour, else 1.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void colorChanged();
  void visualStateChanged();

protected:
  ColorBucketModel(const QByteArray& typeName, QObject* parent);

private:
  int mVisualState = 1;
  QColor mColor;
};

} // namespace kv::client
