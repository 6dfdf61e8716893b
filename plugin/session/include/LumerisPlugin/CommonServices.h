#pragma once

#include <LumerisPlugin/LumerisPluginExport.h>

#include <TaskCore/CommonServicesInterface.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <QSet>
#include <QStringList>

#include <memory>

namespace kal {
class qzDMIApplication;
}

namespace kv::client {

class AttributesDictionnary;

/// The plug-in's common services: the signed-in user (id, name, teams,
/// tags and the rights drawn from them), the project's task scripts and
/// per-task default settings, the open build's properties, the attribute
/// dictionary and the attribute completer built from it, and the attachment
/// of database implementations to filters and solvers. Owns the dictionary
/// and the completer; the application, the account database and the
/// plug-in (reached through the application) are not owned. Nothing is
/// logged and nothing fails: a request that cannot be served answers a
/// neutral value. Created by the plug-in's GUI start-up and deleted by its
/// shut-down; GUI thread only.
class LUMERISPLUGIN_EXPORT CommonServices : public CommonServicesInterface {
  Q_OBJECT

public:
  explicit CommonServices(kal::qzDMIApplication* application);
  ~CommonServices() override;

  void setUserId(const QByteArray& id) { mUserId = id; }
  void setUserName(const QString& name) { mUserName = name; }
  /// The teams as (team id, team name), in the order given; the ids follow.
  void setUserTeams(const std::vector<std::pair<QString, QString>>& teams);
  void setUserTags(const QStringList& tags) { mUserTags = tags; }
  /// With `derive`, the three rights are drawn again from the user's tags
  /// against the open build's tags and project (none without a build);
  /// without, they stay as they were.
  void setUserRights(bool derive);
  /// A local account's session, which no directory hands rights to: the
  /// open build may be exported, in 2D and in 3D, unless it carries tags,
  /// through which a directory grants its exports (a build downloaded
  /// from one); nothing without a build. The asset-administrator right is
  /// left as it is.
  void setLocalExportRights();
  /// The project's "taskscripts" map: name to script.
  void setTaskScripts(const QVariantMap& scripts) { mTaskScripts = scripts; }
  /// The project's "tasksettings" map, replacing the previous one.
  void setDefaultSettings(const QVariantMap& settings) { mDefaultSettings = settings; }
  /// Texts the search fields may offer besides the build's attributes (the
  /// user's tags), in the order given, without repeats and empty texts.
  void addTagsToCompleter(const QStringList& tags);
  const QStringList& getCompleterTags() const { return mCompleterTags; }
  void setAccountDatabase(AccountDatabase* database) { mAccountDatabase = database; }
  /// The properties of the build being opened, kept until the next one.
  void setBuildProperties(const of::ofBuildProperties& build);
  /// Once the dictionary is initialised: its visible attributes, by display
  /// name (the first of equal names), become the completer's proposals.
  void onBuildLoaded();

  AttributesDictionnaryInterface* getAttributesDictionnary() override;
  /// The dictionary with its full interface, for the plug-in's start-up.
  AttributesDictionnary* editAttributesDictionnary() { return mDictionnary.get(); }
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() override;
  kal::kalActionManager* getActionManager() override;
  /// The task-script entry of that name, as bytes.
  QByteArray getProjectDocument(const QString& name) override;
  kal::kalDMCompleter* getCompleter() override;
  QSettings* getSettings() override;
  bool getCameraParameters(QVector3D& location, QQuaternion& orientation, float frustum[6],
                           QVector3D& centreOfInterest) override;
  qzCameraFrame getCurrentCameraFrame() override;
  /// The same entry as getProjectDocument.
  QByteArray getTaskScript(const QString& name) override;
  QVariantMap getDefaultSettings(const QString& key) override;
  const of::ofBuildProperties* getBuildProperties() override { return mBuild.get(); }
  const std::vector<std::pair<QString, QString>>& getUserTeams() override { return mUserTeams; }
  const QByteArray& getUserId() override { return mUserId; }
  const QString& getUserName() override { return mUserName; }
  const std::vector<QByteArray>& getUserTeamIds() override { return mUserTeamIds; }
  const QStringList& getUserTags() override { return mUserTags; }
  bool isAssetAdmin() override { return mAssetAdmin; }
  bool canExport3D() override { return mExport3D; }
  bool canExport2D() override { return mExport2D; }
  AccountDatabase* getAccountDatabase() override { return mAccountDatabase; }
  QString getCurrentAccountId() override;
  void addFilterSolverImplementation(FilterSolver* solver) override;
  void addFilterImplementation(Filter* filter) override;
  QVariant getBoundingBoxFilterData(const std::vector<unsigned int>& ids,
                                    const QVariant& data) override;
  /// Over the instances' squared oriented-box diagonals greater than 0; the
  /// whole build's range (0 and 0 without a loaded cache) when none is.
  QVariantList getOBBDiagonalSquaredList(const std::vector<unsigned int>& ids) override;

public slots:
  /// A solver of ours has finished an update: the display redraws.
  void onSolverUpdateDone();

private:
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<AttributesDictionnary> mDictionnary;
  std::unique_ptr<kal::kalDMCompleter> mCompleter;
  std::unique_ptr<of::ofBuildProperties> mBuild;
  AccountDatabase* mAccountDatabase = nullptr;
  std::vector<std::pair<QString, QString>> mUserTeams;
  QByteArray mUserId;
  QString mUserName;
  std::vector<QByteArray> mUserTeamIds;
  QStringList mUserTags;
  QStringList mCompleterTags;
  /// The same texts, to keep repeats out in constant time.
  QSet<QString> mCompleterTagSet;
  bool mAssetAdmin = false;
  bool mExport3D = false;
  bool mExport2D = false;
  QVariantMap mTaskScripts;
  QVariantMap mDefaultSettings;
};

} // namespace kv::client
