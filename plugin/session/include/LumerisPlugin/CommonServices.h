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
/// per-task default settings, the build that is open and the attribute
/// dictionary, which it owns. The application, the account database and the
/// completer are not owned. Created by the plug-in's GUI start-up and
/// deleted by its shut-down; GUI thread only.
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
  /// Connected: the rights come from the user's tags and the open build
  /// (none while no build is open). A local session has every right.
  void setUserRights(bool connected);
  /// The project's "taskscripts" map: task name to script text.
  void setTaskScripts(const QVariantMap& scripts) { mTaskScripts = scripts; }
  /// The project's "tasksettings" map, replacing the previous one.
  void setDefaultSettings(const QVariantMap& settings) { mDefaultSettings = settings; }
  /// The texts the search completer offers besides the build's attributes,
  /// in the order given, without repeats and empty texts.
  void addTagsToCompleter(const QStringList& tags);
  const QStringList& getCompleterTags() const { return mCompleterTags; }
  void setCompleter(kal::kalDMCompleter* completer) { mCompleter = completer; }
  void setAccountDatabase(AccountDatabase* database) { mAccountDatabase = database; }
  /// Takes the open build's properties and draws the rights again.
  void onBuildLoaded(const of::ofBuildProperties& build);

  AttributesDictionnaryInterface* getAttributesDictionnary() override;
  /// The dictionary with its full interface, for the plug-in's start-up.
  AttributesDictionnary* editAttributesDictionnary() { return mDictionnary.get(); }
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() override;
  kal::kalActionManager* getActionManager() override;
  QByteArray getProjectDocument(const QString& taskType) override;
  kal::kalDMCompleter* getCompleter() override { return mCompleter; }
  QSettings* getSettings() override;
  bool getCameraParameters(QVector3D& location, QQuaternion& orientation, float frustum[6],
                           QVector3D& centreOfInterest) override;
  qzCameraFrame getCurrentCameraFrame() override;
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
  QVariant getBoundingBoxFilterData(const std::vector<unsigned int>& ids, const QVariant& data) override;
  QVariantList getOBBDiagonalSquaredList(const std::vector<unsigned int>& ids) override;

private:
  kal::qzDMIApplication* mApplication;
  std::unique_ptr<AttributesDictionnary> mDictionnary;
  std::unique_ptr<of::ofBuildProperties> mBuild;
  kal::kalDMCompleter* mCompleter = nullptr;
  AccountDatabase* mAccountDatabase = nullptr;
  QByteArray mUserId;
  QString mUserName;
  std::vector<std::pair<QString, QString>> mUserTeams;
  std::vector<QByteArray> mUserTeamIds;
  QStringList mUserTags;
  QStringList mCompleterTags;
  /// The same texts, to keep repeats out in constant time.
  QSet<QString> mCompleterTagSet;
  QVariantMap mTaskScripts;
  QVariantMap mDefaultSettings;
  bool mConnected = false;
  bool mAssetAdmin = false;
  bool mExport3D = false;
  bool mExport2D = false;
};

} // namespace kv::client
