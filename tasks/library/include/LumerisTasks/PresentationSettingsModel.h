#pragma once

#include <LumerisTasks/LumerisTasksExport.h>

#include <TaskCore/Content.h>

#include <Wm4/Vector2.h>

#include <QByteArray>

#include <memory>

namespace kv::client {

/// The settings of a whole presentation (content type
/// "presentationSettings"): its applicable configuration, which it
/// aggregates, and the aspect ratio of its slides as width and height
/// parts, (-1, 1) at first. A ratio with a part of 0 or less is not set.
/// GUI thread only.
class LUMERISTASKS_EXPORT PresentationSettingsModel : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray sPresentationSettingsTypeName;
  /// The version of the stored form that toVariantMap writes.
  static constexpr int cPresentationSettingsVersion = 1;
  /// What RatioOf answers for a ratio that is not set.
  static constexpr float cNoRatio = -1.0f;
  /// The widest ratio a stored or default value may give, either way
  /// (100:1 and 1:100): the slide images follow the ratio, and a wider one
  /// asks for sizes no screenshot can take or an int cannot hold.
  static constexpr int cMaxRatioSpread = 100;

  explicit PresentationSettingsModel(QObject* parent = nullptr);
  ~PresentationSettingsModel() override;

  /// New settings without parent, owned by the caller.
  static kv::asset::Content* CreateInstance();

  /// Width over height, or cNoRatio when either part is 0 or less.
  static float RatioOf(const Wm4::Vector2<int>& aspectRatio);
  /// True for a ratio that is not set, or within cMaxRatioSpread.
  static bool IsSaneRatio(const Wm4::Vector2<int>& aspectRatio);

  const QByteArray& getApplicableConfId() const;
  /// Only stores: no signal, not marked modified.
  void setApplicableConfId(const QByteArray& id);
  const Wm4::Vector2<int>& getAspectRatio() const;
  /// A new value marks the settings modified (which signals
  /// contentModified()), then signals ratioChanged().
  void setAspectRatio(const Wm4::Vector2<int>& aspectRatio);
  /// Takes the ratio under "aspectratio" of a project's default settings
  /// when it is a list of exactly two parts and sane (IsSaneRatio); false,
  /// changing nothing, otherwise (an insane one logged).
  bool setAspectRatioFromDefaults(const QVariantMap& defaults);

  void toVariantMap(QVariantMap& map) const override;
  /// False for a record without "presentationSettingsVersion" or of a later
  /// version (logged). An "aspectRatio" list shorter than two keeps the
  /// ratio; one that is not sane (IsSaneRatio) leaves the ratio not set,
  /// (-1, 1), logged. Nothing is signalled.
  bool fromVariantMap(const QVariantMap& map) override;
  /// Creates the applicable configuration and appends it to `contents`.
  void instanciateAggregatedContent(std::vector<kv::asset::Content*>& contents) override;
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap& ids) override;

signals:
  void ratioChanged();

protected:
  void appendAggregatedContentIdsImpl(tContentIdVector& ids) const override;

private:
  struct Data;
  std::unique_ptr<Data> d;
};

} // namespace kv::client
