#pragma once

#include <TaskCore/QueryModelForward.h>
#include <TaskCore/TaskCoreExport.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <map>
#include <string>
#include <utility>
#include <vector>

class QQuaternion;
class QSettings;
class QStringList;
class QVector3D;
class qzCameraFrame;

namespace kal {
class kalActionManager;
class kalDMCompleter;
} // namespace kal

namespace of {
class ofBuildProperties;
}

namespace kv::client {

class AccountDatabase;
class AttributesDictionnaryInterface;

/// What the review plug-in offers every content, action and task library
/// about the loaded build, the signed-in user and the view's camera. The
/// plug-in implements it once; pointers it returns stay owned by the
/// plug-in. GUI thread only; nothing is locked.
class TASKCORE_EXPORT CommonServicesInterface : public QObject {
  Q_OBJECT

public:
  ~CommonServicesInterface() override;

  /// The searchable attributes of the loaded build; empty while none is.
  virtual AttributesDictionnaryInterface* getAttributesDictionnary() = 0;
  /// The static configurations of the plug-in's metadata engine.
  virtual const std::map<std::string, kv::conf::ConfInformation>& getStaticConfList() = 0;
  virtual kal::kalActionManager* getActionManager() = 0;
  /// The project document stored for a task type (for "AnnotationTask" the
  /// Base64 text of the annotation script); empty when the project has none.
  virtual QByteArray getProjectDocument(const QString& taskType) = 0;
  /// The search completer shared by the search fields.
  virtual kal::kalDMCompleter* getCompleter() = 0;
  /// The application's user settings.
  virtual QSettings* getSettings() = 0;
  /// False, every output untouched, when the view has no camera; else the
  /// camera's location, orientation, six frustum values and the
  /// navigation's target centre of interest.
  virtual bool getCameraParameters(QVector3D& location, QQuaternion& orientation,
                                   float frustum[6], QVector3D& centreOfInterest) = 0;
  /// A default frame when there is no camera.
  virtual qzCameraFrame getCurrentCameraFrame() = 0;
  /// The "taskscripts" entry of the project document under `name`, as
  /// bytes; empty when there is none.
  virtual QByteArray getTaskScript(const QString& name) = 0;
  /// The "tasksettings" entry of the project's default settings under
  /// `key`; an empty map when there is none.
  virtual QVariantMap getDefaultSettings(const QString& key) = 0;
  virtual const of::ofBuildProperties* getBuildProperties() = 0;
  /// The user's teams as (team id, team name).
  virtual const std::vector<std::pair<QString, QString>>& getUserTeams() = 0;
  virtual const QByteArray& getUserId() = 0;
  virtual const QString& getUserName() = 0;
  /// The ids of getUserTeams, in the same order, as UTF-8.
  virtual const std::vector<QByteArray>& getUserTeamIds() = 0;
  /// Rights are tags "export3d:" or "export2d:" + a build tag and
  /// "asset:admin." + the project id.
  virtual const QStringList& getUserTags() = 0;
  virtual bool isAssetAdmin() = 0;
  virtual bool canExport3D() = 0;
  virtual bool canExport2D() = 0;
  virtual AccountDatabase* getAccountDatabase() = 0;
  virtual QString getCurrentAccountId() = 0;
  /// Gives the solver its database implementation and refreshes the display
  /// after each of its updates.
  virtual void addFilterSolverImplementation(FilterSolver* solver) = 0;
  virtual void addFilterImplementation(Filter* filter) = 0;
  /// The data of a bounding-box filter around the given instances.
  virtual QVariant getBoundingBoxFilterData(const std::vector<unsigned int>& ids,
                                            const QVariant& data) = 0;
  /// One element: the list (smallest and largest positive squared oriented
  /// box diagonal, true, true, null); empty when the plug-in cannot say.
  virtual QVariantList getOBBDiagonalSquaredList(const std::vector<unsigned int>& ids) = 0;

protected:
  CommonServicesInterface();
};

} // namespace kv::client
