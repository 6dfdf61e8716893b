/*
 * Keeps the plug-in's task containers in two sessions: one holds the user's tasks, the other an
 * internal consultation task that is used when no other task can be activated. initialize has to
 * run first, since it builds both; newSession then follows a change of content, prepares the
 * settings model and asks for the active task through a queued signal. The context reports the
 * active task back to onActiveTaskChanged, which stores it in the settings for the next load. The
 * static functions keep recent files and folders in the current account, under keys that belong to
 * the open build's project.
 */
#include <LumerisPlugin/Session.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/ConsultationTask.h>
#include <LumerisPlugin/Context.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/SessionSettingsModel.h>
#include <LumerisPlugin/AggregationAction.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <KevraneDBAdapter/MetadataEngine.h>
#include <TaskCore/AttributesDictionnaryInterface.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <qzSystem/qzDirUtils.h>

#include <QFileInfo>
#include <QVariantList>
#include <QVariantMap>

namespace kv::client {

namespace {

const QString kRecentSessionsKey = QStringLiteral("lastOpenedSession/");
const QString kImportExportFolderKey = QStringLiteral("lastTaskImportExportFolder/");
// Joins the recent paths into one custom-path string. A path that holds this character would come
// back as two wrong ones, so setSessionFile leaves it out.
const QChar kRecentSeparator = QLatin1Char('|');

// The current account and the custom-path key `prefix` + the open build's
// project id; null when the account database, the account or the build is
// missing.
AccountItem* accountRecord(kal::qzDMIApplication* application, const QString& prefix, QString& key) {
  auto* plugin = KevranePlugin::FromApplication(application);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  if (!services || !services->getAccountDatabase() || !services->getBuildProperties()) return nullptr;
  // The project id ends the key, so each project has its own recent list and its own folder within
  // one account.
  key = prefix + QString::fromStdString(services->getBuildProperties()->getProjectId());
  return services->getAccountDatabase()->editAccount(services->getCurrentAccountId());
}

Context* pluginContext(kal::qzDMIApplication* application) {
  KevranePlugin* plugin = KevranePlugin::FromApplication(application);
  return plugin ? plugin->editContext() : nullptr;
}

} // namespace

Session::Session(QObject* parent) : QObject(parent) {
  // Queued, so setActiveTask runs only when control is back in the event loop, after newSession
  // has returned.
  connect(this, &Session::emitActiveTask, this, &Session::setActiveTask, Qt::QueuedConnection);
}

Session::~Session() {
  mAssetSession.reset();
  // The consultation task works on a container held by mInternalSession, so it goes before that
  // session.
  mConsultationTask.reset();
  mInternalSession.reset();
}

void Session::initialize(kal::qzDMIApplication* application) {
  // A second call would replace sessions in use, so it changes nothing, not even mApplication.
  if (mAssetSession) return;
  mApplication = application;
  mAssetSession = std::make_unique<kv::asset::Session>();
  // The plug-in core instantiates the task of a container as it is added.
  connect(mAssetSession.get(), &kv::asset::Session::containerAdded, this,
          [this](kv::asset::Container* container, int index) {
            // taskCreated goes first, so that the task exists by the time listeners of
            // containerAdded look for it.
            emit taskCreated(container, index);
            emit containerAdded(container, index);
          });
  connect(mAssetSession.get(), &kv::asset::Session::containerRemoved, this, &Session::taskRemoved);
  connect(mAssetSession.get(), &kv::asset::Session::containerMoved, this, &Session::taskMoved);

  // A session of its own keeps the consultation task out of the user's containers; getContainer
  // still finds it by looking here second.
  mInternalSession = std::make_unique<kv::asset::Session>();
  auto* consultation = new kv::asset::Container();
  consultation->setBlockModifiedFlag(true);
  consultation->setApplicationType(QStringLiteral("ConsultationTask"));
  mInternalSession->addContainer(consultation, -1);
  mConsultationTask = std::make_unique<ConsultationTask>(consultation, application);
  // Setting up the container is no change by the user, so both flags are cleared once the task is
  // built.
  consultation->clearModifiedFlag();
  mInternalSession->clearModifiedFlag();
}

void Session::newSession() {
  emit clearTask();
  SessionSettingsModel* settings = getSessionSettingsModel();
  // These steps run on the first call only; the configurations and the connection then serve later
  // sessions too.
  if (!mInitialized) {
    mInitialized = true;
    mStaticConfigurations.clear();
    registerTaskTags();
    readStaticConfigurations();
    mStaticConfigurations.sortByName();
    if (mConsultationTask) mConsultationTask->initialize();
    if (Context* context = pluginContext(mApplication))
      connect(context, &ContextInterface::activeTaskChanged, this, &Session::onActiveTaskChanged,
              Qt::UniqueConnection);
  }
  // A loaded session may bring its own settings model; a default one is created only where none
  // was found.
  if (!settings) settings = createSettingsModel();

  QByteArray active = settings ? settings->getActiveTaskId() : QByteArray();
  // An id that is empty or known to neither session falls back to the consultation task: a stored
  // "t7" whose task is gone activates the consultation container instead.
  if (active.isEmpty() || !getContainer(active))
    active = mConsultationTask ? mConsultationTask->getContainerId() : QByteArray();
  emit loadingComplete();
  emit emitActiveTask(active);
}

// Adds the tags of the containers present at the first newSession to the aggregation action's
// local terms; without that action or the user's session it does nothing.
void Session::registerTaskTags() {
  kal::kalActionManager* manager = mApplication ? mApplication->getActionManager() : nullptr;
  auto* aggregation =
      manager ? qobject_cast<AggregationAction*>(manager->getActionByName(QStringLiteral("AggregationAction")))
              : nullptr;
  if (!aggregation || !mAssetSession) return;
  for (const kv::asset::Container* container : mAssetSession->getContainers())
    for (const QString& tag : container->getTags()) aggregation->addLocalTerm(tag);
}

void Session::readStaticConfigurations() {
  auto* engine = mApplication ? dynamic_cast<MetadataEngine*>(mApplication->getMetadataEngine(QStringLiteral("kevrane")))
                              : nullptr;
  if (!engine) return;
  QVariantList descriptions;
  // The entry takes the configuration's own id, whatever the map is keyed by.
  for (const auto& [key, information] : engine->getStaticConfList()) {
    mStaticConfigurations.insert(ConfigurationList::Entry{information.id, QString::fromStdString(information.name),
                                                          QString::fromStdString(information.description)});
    QVariantMap properties;
    information.raw.toQVariantMap(properties);
    descriptions.append(properties);
  }
  // Scripts get the same configurations as a list of maps in the engine's order, since the sorting
  // in newSession touches mStaticConfigurations alone.
  if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
    plugin->declareScriptGlobals({{QStringLiteral("sConfDict"), descriptions}});
}

// Builds the defaults for a session without settings: one fixed key, followed by the attributes
// that the dictionary flags for the quick card. Without a dictionary just the fixed key remains.
// Null comes back when there is no user session or when it refuses the model.
SessionSettingsModel* Session::createSettingsModel() {
  if (!mAssetSession) return nullptr;
  QStringList keys{QStringLiteral("..Geometric Information")};
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  if (AttributesDictionnaryInterface* dictionary = services ? services->getAttributesDictionnary() : nullptr)
    for (const AttributesDictionnaryInterface::AttributeInfo& attribute : dictionary->getDictionnary())
      if (attribute.mIsInQuickIdCard) keys.append(attribute.mName);
  auto* settings = new SessionSettingsModel();
  settings->setFilteredIdCardKeys(keys);
  settings->setDisplayAutomaticAnnotation(false);
  settings->setAnnotationTypeBlackList({});
  return mAssetSession->addContent(settings, nullptr, true) ? settings : nullptr;
}

bool Session::addContainer(kv::asset::Container* container) {
  return mAssetSession && mAssetSession->addContainer(container, -1);
}

void Session::createTask(const QString& taskType) {
  auto* container = new kv::asset::Container();
  container->setApplicationType(taskType);
  // A refused container has no owner, so it is deleted here.
  if (!addContainer(container)) delete container;
}

// The user's session is searched first, then the internal one, which is how the consultation
// container is found. An empty id finds nothing.
kv::asset::Container* Session::getContainer(const kv::asset::tContainerId& id) const {
  if (id.isEmpty() || !mAssetSession) return nullptr;
  if (kv::asset::Container* container = mAssetSession->getContainer(id)) return container;
  return mInternalSession ? mInternalSession->getContainer(id) : nullptr;
}

// Works on the user's session alone, so the consultation container cannot be removed through it.
bool Session::removeContainer(const kv::asset::tContainerId& id) {
  kv::asset::Container* container = nullptr;
  if (!mAssetSession || !mAssetSession->removeContainer(id, &container, nullptr)) return false;
  // taskRemoved has been sent; its listeners may still look at the container
  // in what they queue.
  container->deleteLater();
  return true;
}

SessionSettingsModel* Session::getSessionSettingsModel() const {
  if (!mAssetSession) return nullptr;
  const std::vector<SessionSettingsModel*> models = mAssetSession->getContentsOfType<SessionSettingsModel>();
  return models.empty() ? nullptr : models.front();
}

// Moves the file to the front of the recent list: with b.oo, a.oo stored, opening a.oo gives a.oo,
// b.oo. An empty path, as for a new session, leaves the list alone but still announces the change
// of name. Setting the same path again does nothing.
void Session::setSessionFile(const QString& path) {
  if (path == mSessionFile) return;
  mSessionFile = path;
  if (!path.isEmpty()) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList recent = getLastOpenedSessions(mApplication);
    recent.removeAll(absolute);
    if (!absolute.contains(kRecentSeparator)) recent.prepend(absolute);
    setLastOpenedSessions(mApplication, recent);
  }
  emit sessionNameChanged();
}

void Session::resetConsultationTask() {
  if (mConsultationTask) mConsultationTask->reset();
}

void Session::onActiveTaskChanged(const kv::asset::tContainerId& pActiveTaskId) {
  const bool consultation = mConsultationTask && mConsultationTask->getContainerId() == pActiveTaskId;
  if (mConsultationTask) mConsultationTask->setTaskActive(consultation);
  // The consultation task is stored as an empty id, which newSession turns back into the
  // consultation container on the next load.
  if (SessionSettingsModel* settings = getSessionSettingsModel())
    settings->setActiveTaskId(consultation ? QByteArray() : pActiveTaskId);
}

void Session::setActiveTask(QByteArray pActiveTask) {
  if (Context* context = pluginContext(mApplication)) context->setActiveTask(pActiveTask);
}

QStringList Session::getLastOpenedSessions(kal::qzDMIApplication* application) {
  QString key;
  const AccountItem* account = accountRecord(application, kRecentSessionsKey, key);
  // Empty parts are skipped so that an empty stored text gives an empty list and not a list with
  // one empty name.
  return account ? account->getCustomPath(key).split(kRecentSeparator, Qt::SkipEmptyParts) : QStringList();
}

bool Session::setLastOpenedSessions(kal::qzDMIApplication* application, const QStringList& files) {
  QString key;
  AccountItem* account = accountRecord(application, kRecentSessionsKey, key);
  if (!account) return false;
  account->setCustomPath(key, files.join(kRecentSeparator));
  return true;
}

QStringList Session::keepExistingSessionFiles(kal::qzDMIApplication* application) {
  QStringList kept;
  for (const QString& file : getLastOpenedSessions(application))
    if (QFileInfo(file).isFile()) kept.append(file);
  // The shortened list is written back, so files that are gone stay forgotten even if they
  // reappear later.
  setLastOpenedSessions(application, kept);
  return kept;
}

QString Session::getSessionFolder(kal::qzDMIApplication* application) {
  const QStringList recent = getLastOpenedSessions(application);
  // The folder of the most recent file counts if it still exists, even when the file itself does
  // not; otherwise the documents folder is used.
  if (!recent.isEmpty()) {
    const QString folder = QFileInfo(recent.first()).absolutePath();
    if (QFileInfo(folder).isDir()) return folder;
  }
  return QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8());
}

QString Session::getLastTaskImportExportFolder(kal::qzDMIApplication* application) {
  QString key;
  const AccountItem* account = accountRecord(application, kImportExportFolderKey, key);
  const QString folder = account ? account->getCustomPath(key) : QString();
  // A remembered folder that no longer exists is passed over for the one getSessionFolder finds.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  return getSessionFolder(application);
}

void Session::setLastTaskImportExportFolder(kal::qzDMIApplication* application, const QString& folder) {
  QString key;
  if (AccountItem* account = accountRecord(application, kImportExportFolderKey, key))
    account->setCustomPath(key, folder);
}

} // namespace kv::client
