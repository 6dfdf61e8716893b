#pragma once

// A stand-in for the review plug-in's common services: the plug-in, which
// implements them over the loaded build and the signed-in user, is not a
// library the document-model tests can link. It answers the build's project
// and the user's identity that the tests set; what these tests never ask
// for ends the test program.

#include <TaskCore/CommonServicesInterface.h>

#include <LiveGenCore/ofBuildProperties.h>

#include <qzGlView/qzCameraFrame.h>

#include <QMap>
#include <QStringList>

#include <cstdlib>
#include <memory>

namespace tasktest {

class FakeCommonServices : public kv::client::CommonServicesInterface {
public:
  /// No build loaded until setProject.
  void setProject(const std::string& projectId) {
    mBuild = std::make_unique<of::ofBuildProperties>();
    mBuild->initFromJson("{\"projectid\":\"" + projectId + "\"}");
  }
  void setUser(const QByteArray& userId, std::vector<QByteArray> teamIds) {
    mUserId = userId;
    mTeamIds = std::move(teamIds);
    mTeams.clear();
    for (const QByteArray& team : mTeamIds) mTeams.emplace_back(QString::fromUtf8(team), QString());
  }

  const of::ofBuildProperties* getBuildProperties() override { return mBuild.get(); }
  const QByteArray& getUserId() override { return mUserId; }
  const std::vector<QByteArray>& getUserTeamIds() override { return mTeamIds; }
  const std::vector<std::pair<QString, QString>>& getUserTeams() override { return mTeams; }
  const QString& getUserName() override { return mUserName; }
  const QStringList& getUserTags() override { return mTags; }

  kv::client::AttributesDictionnaryInterface* getAttributesDictionnary() override { return nullptr; }
  const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() override { NotUsed(); }
  kal::kalActionManager* getActionManager() override { return nullptr; }
  QByteArray getProjectDocument(const QString& taskType) override {
    return mProjectDocuments.value(taskType);
  }
  kal::kalDMCompleter* getCompleter() override { return nullptr; }
  QSettings* getSettings() override { return nullptr; }
  bool getCameraParameters(QVector3D&, QQuaternion&, float[6], QVector3D&) override { return false; }
  qzCameraFrame getCurrentCameraFrame() override { return qzCameraFrame(); }
  QByteArray getTaskScript(const QString&) override { return QByteArray(); }
  QVariantMap getDefaultSettings(const QString&) override { return QVariantMap(); }
  bool isAssetAdmin() override { return false; }
  bool canExport3D() override { return false; }
  bool canExport2D() override { return false; }
  kv::client::AccountDatabase* getAccountDatabase() override { return nullptr; }
  QString getCurrentAccountId() override { return QString(); }
  void addFilterSolverImplementation(kv::client::FilterSolver*) override { NotUsed(); }
  void addFilterImplementation(kv::client::Filter*) override { NotUsed(); }
  QVariant getBoundingBoxFilterData(const std::vector<unsigned int>&, const QVariant&) override {
    return QVariant();
  }
  QVariantList getOBBDiagonalSquaredList(const std::vector<unsigned int>&) override {
    return QVariantList();
  }

  /// What getProjectDocument answers, by task type.
  QMap<QString, QByteArray> mProjectDocuments;

private:
  /// The configuration map and the filters belong to the query model, which
  /// these tests do not build.
  [[noreturn]] static void NotUsed() { std::abort(); }

  std::unique_ptr<of::ofBuildProperties> mBuild;
  QByteArray mUserId;
  QString mUserName;
  std::vector<QByteArray> mTeamIds;
  std::vector<std::pair<QString, QString>> mTeams;
  QStringList mTags;
};

} // namespace tasktest
