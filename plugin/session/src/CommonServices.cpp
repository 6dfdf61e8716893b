/*
 * Gives the task code one access point to what the host application and the plugin hold: camera,
 * settings, completer, attribute dictionary, user rights and geometry data. Lookups go through
 * mApplication at the time of the call and fall back to an empty or null result when a link is
 * missing. User tags and the build have to be in place before setUserRights(), which derives the
 * rights from both. Solvers registered here report finished updates back, and that leads to a
 * display refresh request.
 */
#include <LumerisPlugin/CommonServices.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <3DAvaviSearch/kalDMCompleter.h>

#include <KalKernel/KalNavigationManager.h>
#include <KalKernel/kalDMTypes.h>
#include <KalKernel/qzDMIApplication.h>
#include <KalKernel/qzDMRenderer.h>
#include <KevraneDBAdapter/AttributesDictionnary.h>
#include <KevraneDBAdapter/ImplementationFactory.h>
#include <KevraneDBAdapter/MetadataEngine.h>

#include <LiveGenCore/ofGeometricDbCache.h>

#include <TaskCore/FilterSolver.h>

#include <qzGlView/qzCameraFrame.h>
#include <qzSceneGraph/qzCamera.h>
#include <qzSceneGraph/qzEngineInterface.h>

#include <QQuaternion>
#include <QSettings>
#include <QVector3D>

#include <algorithm>
#include <limits>

namespace kv::client {

namespace {

MetadataEngine* kevraneEngine(kal::qzDMIApplication* application) {
  return application ? dynamic_cast<MetadataEngine*>(
                           application->getMetadataEngine(QStringLiteral("kevrane")))
                     : nullptr;
}

// Null as soon as the application, renderer or engine is missing, so a non-null camera implies a
// non-null application.
const qz::qzCamera* engineCamera(kal::qzDMIApplication* application) {
  const kal::qzDMRenderer* renderer = application ? application->getDMRenderer() : nullptr;
  const qz::qzEngineInterface* engine = renderer ? renderer->getEngine() : nullptr;
  return engine ? engine->getCamera() : nullptr;
}

// The pop-up of the search fields: a tool-tip window without parent.
constexpr auto cCompleterFlags = Qt::WindowFlags(13);

} // namespace

CommonServices::CommonServices(kal::qzDMIApplication* application)
    : mApplication(application), mDictionnary(std::make_unique<AttributesDictionnary>()),
      mCompleter(std::make_unique<kal::kalDMCompleter>(nullptr, nullptr, cCompleterFlags)) {
  mCompleter->setProperty("class", QStringLiteral("defaultBack"));
}

CommonServices::~CommonServices() = default;

// mUserTeamIds is rebuilt in the same order as the teams, one UTF-8 id for each, so the two have
// to change together.
void CommonServices::setUserTeams(const std::vector<std::pair<QString, QString>>& teams) {
  mUserTeams = teams;
  mUserTeamIds.clear();
  for (const auto& team : mUserTeams) mUserTeamIds.push_back(team.first.toUtf8());
}

void CommonServices::setBuildProperties(const of::ofBuildProperties& build) {
  mBuild = std::make_unique<of::ofBuildProperties>(build);
}

// With derive false, the rights stay as they are. Otherwise all three are dropped first, so a
// right whose tag is gone does not survive, and without a build none is granted. For a build
// tagged "siteA", the user tag "export3d:siteA" grants the 3D export.
void CommonServices::setUserRights(bool derive) {
  if (!derive) return;
  mAssetAdmin = mExport3D = mExport2D = false;
  if (!mBuild) return;
  // Compared on the UTF-8 bytes, as the directory hands the tags over.
  std::vector<QByteArray> tags;
  tags.reserve(static_cast<std::size_t>(mUserTags.size()));
  for (const QString& tag : mUserTags) tags.push_back(tag.toUtf8());
  const auto held = [&tags](const QByteArray& right) {
    return std::find(tags.begin(), tags.end(), right) != tags.end();
  };
  for (const std::string& buildTag : mBuild->getTags()) {
    const QByteArray tag = QByteArray::fromStdString(buildTag);
    if (held("export3d:" + tag)) mExport3D = true;
    if (held("export2d:" + tag)) mExport2D = true;
  }
  // The admin right depends on the project id, not on the build tags, so a build without tags can
  // still grant it.
  if (held("asset:admin." + QByteArray::fromStdString(mBuild->getProjectId()))) mAssetAdmin = true;
}

// Grants both exports when a build is set and carries no tags, and withdraws both otherwise;
// mAssetAdmin is left alone.
void CommonServices::setLocalExportRights() { mExport3D = mExport2D = mBuild && mBuild->getTags().empty(); }

void CommonServices::addTagsToCompleter(const QStringList& tags) {
  // An empty text completes nothing.
  for (const QString& tag : tags)
    if (!tag.isEmpty() && !mCompleterTagSet.contains(tag)) {
      // The set makes the duplicate test, the list keeps the order in which tags first came; both
      // have to be filled together.
      mCompleterTagSet.insert(tag);
      mCompleterTags.append(tag);
    }
}

void CommonServices::onBuildLoaded() {
  std::map<QString, kal::kalDMTypes> names;
  for (const AttributesDictionnaryInterface::AttributeInfo& attribute :
       mDictionnary->getDictionnary()) {
    if (attribute.mType == qz::qzVariant::UNKNOWN || attribute.mHide) continue;
    // The label is the name the user sees; the first of equal labels stays.
    names.emplace(attribute.mLabel, kal::kalDMTypes());
  }
  mCompleter->setModel(names, QString(), ':');
}

AttributesDictionnaryInterface* CommonServices::getAttributesDictionnary() {
  return mDictionnary.get();
}

const std::map<std::string, kv::conf::ConfInformation>& CommonServices::getStaticConfList() {
  // Returned by reference, so the empty fallback has to outlive the call.
  static const std::map<std::string, kv::conf::ConfInformation> none;
  const MetadataEngine* engine = kevraneEngine(mApplication);
  return engine ? engine->getStaticConfList() : none;
}

kal::kalActionManager* CommonServices::getActionManager() {
  return mApplication ? mApplication->getActionManager() : nullptr;
}

kal::kalDMCompleter* CommonServices::getCompleter() { return mCompleter.get(); }

QSettings* CommonServices::getSettings() {
  return mApplication ? &mApplication->getSettings() : nullptr;
}

// When there is no camera, returns false and leaves the outputs untouched.
bool CommonServices::getCameraParameters(QVector3D& location, QQuaternion& orientation,
                                         float frustum[6], QVector3D& centreOfInterest) {
  const qz::qzCamera* camera = engineCamera(mApplication);
  if (!camera) return false;
  const qzCameraFrame frame(*camera);
  location = QVector3D(frame.mLocation[0], frame.mLocation[1], frame.mLocation[2]);
  // QQuaternion takes the scalar part first, so mRotation[0] is used as the scalar.
  orientation =
      QQuaternion(frame.mRotation[0], frame.mRotation[1], frame.mRotation[2], frame.mRotation[3]);
  // The getter's first pair of values lands in slots 4 and 5, the last pair in 0 and 1; readers of
  // the array depend on this order.
  camera->GetFrustum(frustum[4], frustum[5], frustum[2], frustum[3], frustum[0], frustum[1]);
  // mApplication needs no test here, since a camera was found through it. Without a navigation
  // manager the centre is the origin.
  const kal::KalNavigationManager* navigation = mApplication->getNavigationManager();
  const Wm4::Vector3<float> target =
      navigation ? navigation->getTargetCoi() : Wm4::Vector3<float>::ZERO;
  centreOfInterest = QVector3D(target[0], target[1], target[2]);
  return true;
}

qzCameraFrame CommonServices::getCurrentCameraFrame() {
  const qz::qzCamera* camera = engineCamera(mApplication);
  return camera ? qzCameraFrame(*camera) : qzCameraFrame();
}

QByteArray CommonServices::getProjectDocument(const QString& name) {
  const auto script = mTaskScripts.constFind(name);
  return script == mTaskScripts.constEnd() ? QByteArray() : script.value().toByteArray();
}

QByteArray CommonServices::getTaskScript(const QString& name) { return getProjectDocument(name); }

QVariantMap CommonServices::getDefaultSettings(const QString& key) {
  return mDefaultSettings.value(key).toMap();
}

QString CommonServices::getCurrentAccountId() {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  return plugin ? plugin->getCurrentAccountId() : QString();
}

void CommonServices::addFilterSolverImplementation(FilterSolver* solver) {
  if (!solver) return;
  implementationfactory::CreateAndAddFilterSolverImplementation(solver);
  connect(solver, &FilterSolver::asyncDocumentUpdateDone, this,
          &CommonServices::onSolverUpdateDone);
}

void CommonServices::addFilterImplementation(Filter* filter) {
  implementationfactory::CreateAndAddFilterImplementation(filter);
}

void CommonServices::onSolverUpdateDone() {
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    plugin->requestUpdateDisplay("Solver updated");
}

QVariant CommonServices::getBoundingBoxFilterData(const std::vector<unsigned int>& ids,
                                                  const QVariant& data) {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  return plugin ? plugin->getBoundingBoxFilterData(
                      std::vector<std::uint32_t>(ids.begin(), ids.end()), data)
                : QVariant();
}

// Returns the smallest and largest squared diagonal of the given ids, wrapped as one row in an
// outer list. Values of zero or less are ignored: 4, 0 and 9 give the row 4, 9, true, true and an
// invalid variant.
QVariantList CommonServices::getOBBDiagonalSquaredList(const std::vector<unsigned int>& ids) {
  const auto* plugin = KevranePlugin::FromApplication(mApplication);
  const of::ofGeometricDbCache* cache = plugin ? plugin->getGeometricDbCache() : nullptr;
  if (!cache) return QVariantList();
  std::vector<float> squared;
  cache->getOBBDiagonalSquared(std::vector<std::uint32_t>(ids.begin(), ids.end()), squared);
  float minimum = std::numeric_limits<float>::max();
  float maximum = 0.0f;
  for (const float value : squared) {
    if (value <= 0.0f) continue;
    if (value <= minimum) minimum = value;
    if (value >= maximum) maximum = value;
  }
  // True when no positive value was seen: minimum is still the largest float and maximum still 0.
  // The cache's own limits then stand in, or 0 and 0 if the cache is not valid.
  if (minimum > maximum) {
    minimum = maximum = 0.0f;
    if (cache->isValid()) cache->getOBBDiagonalSquaredLimits(minimum, maximum);
  }
  return QVariantList{QVariant(QVariantList{minimum, maximum, true, true, QVariant()})};
}

} // namespace kv::client
