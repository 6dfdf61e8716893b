#include <LumerisHubTray/UsersHandler.h>

#include <LumerisHubTray/DirectoryDatabase.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>

namespace kv {

UsersHandler::UsersHandler(ConnectionHandler* handler, QObject* parent)
    : QObject(parent), mHandler(handler), mCurrentDirectory(false) {}

UsersHandler::~UsersHandler() = default;

QString UsersHandler::accountsSettingsPath(bool) { return {}; }

bool UsersHandler::registerAuthenticatedUser(const QString&, int, const QString&, const QString&,
                                             const QVector<char>&, bool, QString&) {
  return false;
}

QString UsersHandler::displayNameFromUserInfo(const QVariantMap&, QString& error) {
  error.clear();
  return {};
}

bool UsersHandler::isCurrentAccountLocal() const { return mCurrentAccount && mCurrentAccount->isLocalAccountItem(); }

void UsersHandler::setCurrentDirectory(const DirectoryItem& directory) { mCurrentDirectory = directory; }

void UsersHandler::clearCurrentDirectory() { mCurrentDirectory.clear(); }

void UsersHandler::selectLocalAccount() {}

void UsersHandler::fillTags(QVariantList&) const {}

void UsersHandler::fillTeams(QVariantMap&) const {}

void UsersHandler::onStateChanged(int, int) {}

void UsersHandler::reloadAccounts() {}

} // namespace kv
