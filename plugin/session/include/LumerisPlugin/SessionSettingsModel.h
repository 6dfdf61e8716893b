#pragma once

#include <LumerisPlugin/ConfigurationList.h>
#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/Content.h>

#include <QStringList>
#include <QVariantMap>

#include <memory>

namespace kv::client {

/// The per-session preferences, stored in the user's session and written
/// with it to session files (content type "sessionSettingsModel"): the keys
/// of the quick identity card, the automatic annotation display and the
/// hidden annotation types, the part and task search histories, the export
/// profiles, the active product configurations and the active task (empty
/// for the consultation task).
///
/// Session files come from other users: `fromVariantMap` accepts any map,
/// a value of the wrong type reading as an empty value. Getters return
/// references valid until the next change. GUI thread only.
class LUMERISPLUGIN_EXPORT SessionSettingsModel : public kv::asset::Content {
  Q_OBJECT

public:
  static const QByteArray cTypeName;
  /// The version `toVariantMap` writes; `fromVariantMap` refuses newer ones.
  static constexpr int cVersion = 1;

  /// Every list and the map empty, the flag false, no active task.
  explicit SessionSettingsModel(QObject* parent = nullptr);
  ~SessionSettingsModel() override;

  /// A new model without parent, owned by the caller: the content factory's
  /// creator of the type.
  static kv::asset::Content* CreateInstance();

  const QStringList& getFilteredIdCardKeys() const;
  const QStringList& getAnnotationTypeBlackList() const;
  bool getDisplayAutomaticAnnotation() const;
  const QStringList& getSearchHistory() const;
  const QStringList& getTaskSearchHistory() const;
  /// The two search histories for the search result controller's history
  /// records, which edit them in place (most recent first); valid as long
  /// as the model.
  QStringList* editSearchHistory();
  QStringList* editTaskSearchHistory();
  const QVariantMap& getExportProfiles() const;
  const ConfigurationList& getActiveConfigurations() const;
  const QByteArray& getActiveTaskId() const;

  /// A different list is stored, marks the content modified and emits
  /// filteredIdCardKeysChanged(); an equal one changes nothing.
  void setFilteredIdCardKeys(const QStringList& keys);
  /// The same, with annotationTypeBlackListChanged().
  void setAnnotationTypeBlackList(const QStringList& types);
  /// A different value is stored and marks the content modified.
  void setDisplayAutomaticAnnotation(bool display);
  /// Replaces the active configurations by copies of `configurations`, in
  /// their order; neither marks nor signals. Its own list is left alone.
  void setActiveConfigurations(const ConfigurationList& configurations);
  /// Stored without marking: switching tasks alone leaves the session saved.
  void setActiveTaskId(const QByteArray& id);

  /// Writes "sessionSettingVersion" (1) and every field.
  void toVariantMap(QVariantMap& map) const override;
  /// False, changing nothing, without "sessionSettingVersion" (silently)
  /// or for a version above 1 (WARNING "Fail to load session settings,
  /// incompatible version"). Otherwise reads each key present, an absent
  /// one keeping its field, except "activetaskid", whose absence empties
  /// the active task id. Active configurations without an id are skipped;
  /// of two with the same id the first is kept. No signal, no mark.
  bool fromVariantMap(const QVariantMap& map) override;
  void initializeWithServices(kv::client::ServicesInterface*) override {}
  void remapContentId(const tContentIdMap&) override {}

signals:
  void filteredIdCardKeysChanged();
  void displayAutomaticAnnotationChanged();
  void annotationTypeBlackListChanged();
  /// Declared for the search result controller, which reloads its copies
  /// of the histories on them; the model does not emit them.
  void searchHistoryChanged();
  void taskSearchHistoryChanged();

private:
  struct Fields;
  std::unique_ptr<Fields> mFields;
};

} // namespace kv::client
