#pragma once

#include <TaskCore/Content.h>
#include <TaskCore/TaskCoreExport.h>

#include <QColor>
#include <QFlags>
#include <QString>

#include <memory>

namespace kv::client {

/// The legend overlay of a review: which of its three parts are shown (the
/// title and the description of a notable content, the colour legend of a
/// colours content), the ids of those contents (referenced, not aggregated:
/// copying a legend does not take them along, and a missing one shows
/// nothing), and the font, colours and anchor of the title and of the colour
/// legend. GUI thread only.
class TASKCORE_EXPORT LegendModel : public kv::asset::Content {
  Q_OBJECT

public:
  enum LegendConfiguration {
    LEGEND_TITLE = 1,
    LEGEND_DESCRIPTION = 2,
    LEGEND_COLOR = 4,
  };
  Q_DECLARE_FLAGS(LegendConfigurations, LegendConfiguration)
  /// One vertical and one horizontal bit.
  enum LegendAnchor {
    ANCHOR_TOP = 1,
    ANCHOR_VCENTER = 2,
    ANCHOR_BOTTOM = 4,
    ANCHOR_LEFT = 16,
    ANCHOR_HCENTER = 32,
    ANCHOR_RIGHT = 64,
  };

  /// How one part of the legend is drawn.
  struct TASKCORE_EXPORT Parameters {
    QString fontFamily = QStringLiteral("Euclid Flex B");
    int fontSize = 22;
    QColor fontColor = QColor(Qt::black);
    QColor backgroundColor = QColor(Qt::white);
    /// LegendAnchor bits; left and vertically centred by default.
    int anchors = ANCHOR_LEFT | ANCHOR_VCENTER;

    bool operator==(const Parameters& other) const;
  };

  static const QByteArray sLegendModelTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cLegendVersion = 1;

  /// A legend of type "legend" showing the description only.
  explicit LegendModel(QObject* parent = nullptr);
  ~LegendModel() override;

  /// A new legend without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  QFlags<LegendConfiguration> getLegendConfiguration() const;
  /// New flags mark the content modified, then emit configurationChanged().
  void setLegendConfiguration(QFlags<LegendConfiguration> configuration);
  const QByteArray& getNotableContentId() const;
  /// A new id marks the content modified; no signal.
  void setNotableContentId(const QByteArray& id);
  const QByteArray& getColorsContentId() const;
  void setColorsContentId(const QByteArray& id);

  /// The part's stored parameters, or the defaults when none are stored.
  const Parameters& getParameters(LegendConfiguration part) const;
  /// Stores the parameters for the part, marks modified and emits
  /// parametersChanged(); parameters equal to those stored only emit.
  void setParameters(LegendConfiguration part, const Parameters& parameters);

  void emitNotificationSignals() override {}
  /// Kept for the legend tools; not used by the legend itself.
  void initializeWithServices(ServicesInterface* services) override;
  /// Follows both ids through the map; a changed id marks modified.
  void remapContentId(const tContentIdMap& ids) override;
  /// "legendVersion", "notable", "colors", "configuration" and
  /// "parameters" ("title" and "color" entries; other parts are not
  /// written).
  void toVariantMap(QVariantMap& map) const override;
  /// False without "legendVersion" (silently) or for a newer version
  /// (WARNING line). Missing keys keep their values; a stored part without
  /// anchors takes its default anchors; no mark, no signal.
  bool fromVariantMap(const QVariantMap& map) override;

signals:
  void configurationChanged();
  void parametersChanged();

private:
  struct Private;
  std::unique_ptr<Private> d;
};

} // namespace kv::client

Q_DECLARE_OPERATORS_FOR_FLAGS(kv::client::LegendModel::LegendConfigurations)
