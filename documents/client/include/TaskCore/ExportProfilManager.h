#pragma once

#include <TaskCore/TaskCoreExport.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <map>
#include <utility>
#include <vector>

class QSettings;

namespace kv::asset {
class TaskInterface;
class TaskLibraryInterface;
} // namespace kv::asset

namespace kv::client {

class ExportProfilBuilder;
class ExportProfilModelInterface;
class ExportServicesInterface;

/// Keeps every export profile of the viewer: the user's own, stored in
/// "profiles.json" of the application-data folder; read-only ones delivered
/// by the post-export programs or added from the project's defaults. Knows
/// the kinds through the builders handed over, the current profile of each
/// kind and the save-dialog filters. Owned by the export services; GUI
/// thread only (the post-export programs run synchronously during the load).
class TASKCORE_EXPORT ExportProfilManager : public QObject {
  Q_OBJECT

public:
  using tProfilBuilders = std::vector<std::pair<QString, ExportProfilBuilder*>>;

  /// settings must outlive the manager; no file is read here.
  ExportProfilManager(ExportServicesInterface* exportServices, QSettings& settings,
                      QObject* parent);
  /// Destroys every profile and builder; does not save.
  ~ExportProfilManager() override;

  /// Drops the current builders, then takes those of the task and of the
  /// library (either may be null), in that order.
  void initializeExportProfilBuilders(const kv::asset::TaskInterface* task,
                                      kv::asset::TaskLibraryInterface* library);
  const tProfilBuilders& getProfilBuilders() const { return mBuilders; }
  const std::vector<ExportProfilModelInterface*>& getProfilModels() const { return mProfiles; }

  /// The post-export programs' profiles, then the profiles file, then a
  /// "Custom" profile for each kind that has no profile of the user's.
  void loadExportProfilFile();
  /// Adds a profile per builder of the map's "type"; saves unless readOnly.
  /// A profile equal to one held before the last load that was not read
  /// back yet (same kind, read-only flag, name and settings) is that one:
  /// nothing is added.
  void appendProfil(const QVariantMap& map, bool readOnly);
  /// False for null, read-only or unknown profiles; otherwise the profile
  /// leaves the list (the caller destroys it) and, when it was current, its
  /// kind has no current profile until one is set.
  bool removeProfil(ExportProfilModelInterface* profile);
  /// Only profiles of the list are accepted; saves.
  void setCurrentProfilModel(const QString& type, const ExportProfilModelInterface* profile);
  /// Null when the kind has none.
  const ExportProfilModelInterface* getCurrentProfilModel(const QString& type) const;
  /// The save-dialog filter of a kind; selectedFilter receives the current
  /// profile's one (empty when the kind has no current profile).
  QString getFileDialogFilter(const QString& type, QString& selectedFilter) const;
  /// The last profile of the kind whose filter is chosenFilter becomes
  /// current.
  void updateCurrentProfilFromFileDialog(const QString& type, const QString& chosenFilter);

  const QString& getProfilesFilePath() const { return mProfilesFilePath; }
  /// The folder searched for post-export programs; "postexports" in the
  /// program's folder unless set.
  void setPostExportFolder(const QString& folder) { mPostExportFolder = folder; }
  const QString& getPostExportFolder() const { return mPostExportFolder; }

signals:
  void profileAdded(ExportProfilModelInterface* profile);

private:
  void clearProfilBuilders();
  /// During a load: true, forgetting it, when a profile held before the
  /// load is equal to `profile` (kind, read-only flag, name and settings).
  bool takeHeldBeforeLoad(const ExportProfilModelInterface& profile);
  void createCustomModels(const QString& type);
  QString getFilterForProfil(const ExportProfilModelInterface& profile) const;
  void loadProfilesFromPostExporters();
  void runPostExporter(const QString& program);
  bool saveExportProfilFile();

  ExportServicesInterface* mExportServices;
  tProfilBuilders mBuilders;
  std::vector<ExportProfilModelInterface*> mProfiles;
  std::map<QString, const ExportProfilModelInterface*> mCurrentProfiles;
  QString mProfilesFilePath;
  QSettings* mSettings;
  QString mPostExportFolder;
  /// Set when the profiles file existed but did not parse: it is kept as
  /// ".bak" before the first save writes over it.
  bool mKeepUnreadableFile = false;
  /// The profiles held when the last load began and not read back yet:
  /// all of them during a load, the read-only ones after it (taken by the
  /// read-only profiles appended after the load). Read-only profiles are
  /// never removed, so every pointer stays one of mProfiles.
  std::vector<const ExportProfilModelInterface*> mHeldBeforeLoad;
};

} // namespace kv::client
