#include <LumerisPlugin/CommonServices.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include <qzGlView/qzCameraFrame.h>

#include <QSettings>

namespace kv::client {

namespace {

MetadataEngine* kevraneEngine(kal::qzDMIApplication* application) {
  return application ? dynamic_cast<MetadataEngine*>(application->getMetadataEngine(QStringLiteral("kevrane")))
                     : nullptr;
}

} // namespace

CommonServices::CommonServices(kal::qzDMIApplication* application)
    : mApplication(application), mDictionnary(std::make_unique<AttributesDictionnary>()) {}

CommonServices::~CommonServices() = default;

void CommonServices::setUserTeams(const std::vector<std::pair<QString, QString>>& teams) {
  mUserTeams = teams;
  mUserTeamIds.clear();
  for (const auto& team : mUserTeams) mUserTeamIds.push_back(team.first.toUtf8());
}

void CommonServices::setUserRights(bool connected) {
  mConnected = connected;
  if (!connected) {
    mAssetAdmin = mExport3D = mExport2D = true;
    return;
  }
  mAssetAdmin = mExport3D = mExport2D = false;
  if (!mBuild) return;
  mAssetAdmin = mUserTags.contains(QStringLiteral("asset:admin.") + QString::fromStdString(mBuild->getProjectId()));
  for (const std::string& tag : mBuild->getTags()) {
    const QString buildTag = QString::fromStdString(tag);
    mExport3D = mExport3D || mUserTags.contains(QStringLiteral("export3d:") + buildTag);
    mExport2D = mExport2D || mUserTags.contains(QStringLiteral("export2d:") + buildTag);
  }
}

void CommonServices::addTagsToCompleter(const QStringList& tags) {
  // An empty text completes nothing.
  for (const QString& tag : tags)
    if (!tag.isEmpty() && !mCompleterTagSet.contains(tag)) {
      mCompleterTagSet.insert(tag);
      mCompleterTags.append(tag);
    }
}

void CommonServices::onBuildLoaded(const of::ofBuildProperties& build) {
  mBuild = std::make_unique<of::ofBuildProperties>(build);
  setUserRights(mConnected);
}

AttributesDictionnaryInterface* CommonServices::getAttributesDictionnary() { return mDictionnary.get(); }

const std::map<std::string, kv::conf::ConfInformation>& CommonServices::getStaticConfList() {
  static const std::map<std::string, kv::conf::ConfInformation> none;
  const MetadataEngine* engine = kevraneEngine(mApplication);
  return engine ? engine->getStaticConfList() : none;
}

kal::kalActionManager* CommonServices::getActionManager() {
  return mApplication ? mApplication->getActionManager() : nullptr;
}

QByteArray CommonServices::getProjectDocument(const QString& taskType) {
  const MetadataEngine* engine = kevraneEngine(mApplication);
  return engine ? engine->getProjectDocument(taskType.toUtf8()) : QByteArray();
}

QSettings* CommonServices::getSettings() { return mApplication ? &mApplication->getSettings() : nullptr; }

bool CommonServices::getCameraParameters(QVector3D&, QQuaternion&, float[6], QVector3D&) {
  // The camera is the display's; until it reports one there is none.
  return false;
}

qzCameraFrame CommonServices::getCurrentCameraFrame() { return qzCameraFrame(); }

QByteArray CommonServices::getTaskScript(const QString& name) {
  const QVariant script = mTaskScripts.value(name);
  return script.isValid() ? script.toString().toUtf8() : QByteArray();
}

QVariantMap CommonServices::getDefaultSettings(const QString& key) { return mDefaultSettings.value(key).toMap(); }

QString CommonServices::getCurrentAccountId() {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  return plugin ? plugin->getCurrentAccountId() : QString();
}

void CommonServices::addFilterSolverImplementation(FilterSolver* solver) {
  implementationfactory::CreateAndAddFilterSolverImplementation(solver);
}

void CommonServices::addFilterImplementation(Filter* filter) {
  implementationfactory::CreateAndAddFilterImplementation(filter);
}

QVariant CommonServices::getBoundingBoxFilterData(const std::vector<unsigned int>& ids, const QVariant& data) {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  return plugin ? plugin->getBoundingBoxFilterData(std::vector<std::uint32_t>(ids.begin(), ids.end()), data)
                : QVariant();
}

QVariantList CommonServices::getOBBDiagonalSquaredList(const std::vector<unsigned int>&) {
  // The oriented boxes are the display's; without it the plug-in cannot say.
  return QVariantList();
}

} // namespace kv::client
