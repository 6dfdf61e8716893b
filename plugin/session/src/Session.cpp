#include <LumerisPlugin/Session.h>

#include <LumerisPlugin/CommonServices.h>
#include <LumerisPlugin/KevranePlugin.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <KalKernel/qzDMIApplication.h>
#include <TaskCore/Container.h>
#include <TaskCore/Session.h>

#include <QFileInfo>

namespace kv::client {

namespace {

// The current account and the custom-path key of the open project; null
// when either is missing.
AccountItem* recentFilesRecord(kal::qzDMIApplication* application, QString& key) {
  auto* plugin = KevranePlugin::FromApplication(application);
  CommonServices* services = plugin ? plugin->editCommonServices() : nullptr;
  if (!services || !services->getAccountDatabase() || !services->getBuildProperties()) return nullptr;
  key = QStringLiteral("lastOpenedSession/") + QString::fromStdString(services->getBuildProperties()->getProjectId());
  return services->getAccountDatabase()->editAccount(services->getCurrentAccountId());
}

} // namespace

Session::Session(QObject* parent) : QObject(parent) {}

Session::~Session() = default;

void Session::initialize(kal::qzDMIApplication*) {
  if (mAssetSession) return;
  mAssetSession = std::make_unique<kv::asset::Session>();
  mInternalSession = std::make_unique<kv::asset::Session>();
  connect(mAssetSession.get(), &kv::asset::Session::containerAdded, this, [this](kv::asset::Container* c, int i) {
    emit taskCreated(c, i);
    emit containerAdded(c, i);
  });
  connect(mAssetSession.get(), &kv::asset::Session::containerRemoved, this, &Session::taskRemoved);
}

void Session::newSession() {
  if (mAssetSession) mAssetSession->clear();
  emit clearTask();
}

kv::asset::Container* Session::getContainer(const kv::asset::tContainerId& id) const {
  return mAssetSession ? mAssetSession->getContainer(id) : nullptr;
}

bool Session::removeContainer(const kv::asset::tContainerId& id) {
  return mAssetSession && mAssetSession->removeContainer(id, nullptr, nullptr);
}

QStringList Session::getLastOpenedSessions(kal::qzDMIApplication* application) {
  QString key;
  const AccountItem* account = recentFilesRecord(application, key);
  return account ? account->getCustomPath(key).split(QLatin1Char('|'), Qt::SkipEmptyParts) : QStringList();
}

bool Session::setLastOpenedSessions(kal::qzDMIApplication* application, const QStringList& files) {
  QString key;
  AccountItem* account = recentFilesRecord(application, key);
  if (!account) return false;
  account->setCustomPath(key, files.join(QLatin1Char('|')));
  return true;
}

QStringList Session::keepExistingSessionFiles(kal::qzDMIApplication* application) {
  QStringList kept;
  for (const QString& file : getLastOpenedSessions(application))
    if (QFileInfo(file).isFile()) kept.append(file);
  setLastOpenedSessions(application, kept);
  return kept;
}

} // namespace kv::client
