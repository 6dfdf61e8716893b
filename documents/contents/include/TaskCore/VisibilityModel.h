#pragma once

#include <TaskCore/TaskCoreExport.h>
#include <TaskCore/VisibilityModelBase.h>

#include <QColor>

namespace kv::client {

/// The visibility content of a review (type "visibility"): the ordered
/// layers, plus the visual state and colour of the parts that no layer
/// covers. Only ids of layers of the same container are listed. GUI thread
/// only.
class TASKCORE_EXPORT VisibilityModel : public VisibilityModelBase {
  Q_OBJECT
  Q_PROPERTY(int baseVisualState READ getBaseVisualState WRITE setBaseVisualState NOTIFY
                 baseVisualStateChanged)
  Q_PROPERTY(QColor baseColor READ getBaseColor WRITE setBaseColor NOTIFY baseColorChanged)

public:
  /// The version of the model's own keys that toVariantMap writes.
  static constexpr int cVisibilityModelVersion = 1;

  /// No layers, base visual state 0 (hidden), transparent base colour.
  explicit VisibilityModel(QObject* parent = nullptr);
  ~VisibilityModel() override;

  /// A new model without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  int getBaseVisualState() const { return mBaseVisualState; }
  /// A new value marks the content modified, then signals.
  void setBaseVisualState(int visualState);
  QColor getBaseColor() const { return mBaseColor; }
  void setBaseColor(const QColor& color);

  /// The list form, "VisibilityModelVersion", "baseVisualState" and
  /// "baseColor" ("#aarrggbb").
  void toVariantMap(QVariantMap& map) const override;
  /// False, nothing changed, for a newer version (WARNING line); a missing
  /// version is accepted. Missing base keys read 0 and transparent black;
  /// the base values stay read even when the list form then fails.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void baseVisualStateChanged();
  void baseColorChanged();

private:
  int mBaseVisualState = 0;
  QColor mBaseColor;
};

} // namespace kv::client
