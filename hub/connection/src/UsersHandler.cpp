#include <LumerisHubTray/UsersHandler.h>

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/HubSettings.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <JsonQtKit/Json2Qt.h>

#include <QCoreApplication>
#include <QFile>
#include <QSettings>

#include <cstring>
#include <memory>

namespace kv {

namespace {

QString trUsers(const char* text) { return QCoreApplication::translate("UsersHandler", text); }

bool allowsLocalAccount(const QString& settingsPath) {
  const std::unique_ptr<QSettings> settings = HubSettings::Open(settingsPath);
  return settings->value(QStringLiteral("HUB/allowLocalAccount"), true).toBool();
}

const QVariant* stringValue(const QVariantMap& map, const char* key) {
  const auto found = map.find(QLatin1String(key));
  return found != map.end() && found->userType() == QMetaType::QString ? &*found : nullptr;
}

// A picture file that cannot be read counts as no picture.
QByteArray storedPicture(const client::AccountItem& account) {
  if (account.getPicturePath().isEmpty()) return {};
  QFile file(account.getPicturePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

UsersHandler::UsersHandler(ConnectionHandler* handler, QObject* parent)
    : QObject(parent), mHandler(handler), mCurrentDirectory(false) {
  mLocalAccountAllowed = ReadLocalAccountAllowed(accountsSettingsPath(true), accountsSettingsPath(false));
  mAccounts = new client::AccountDatabase(nullptr);
  mDirectories = new DirectoryDatabase(this, nullptr);
  if (mHandler)
    connect(mHandler, &ConnectionHandler::stateChanged, this, &UsersHandler::onStateChanged, Qt::QueuedConnection);
}

UsersHandler::~UsersHandler() {
  delete mAccounts;
  delete mDirectories;
}

QString UsersHandler::accountsSettingsPath(bool common) {
  return (common ? HubSettings::AllUsersHubFolder() : HubSettings::HubFolder()) + QStringLiteral("/settings.ini");
}

bool UsersHandler::ReadLocalAccountAllowed(const QString& allUsersSettingsPath, const QString& userSettingsPath) {
  // The all-users file can forbid the local account for everyone; the
  // user's file can only forbid it further.
  return allowsLocalAccount(allUsersSettingsPath) && allowsLocalAccount(userSettingsPath);
}

bool UsersHandler::registerAuthenticatedUser(const QString& host, int port, const QString& name,
                                             const QString& userInfo, const QVector<char>& picture, bool makeCurrent,
                                             QString& error) {
  const QByteArray text = userInfo.toUtf8();
  QVariantMap claims;
  if (!qz::json::Json2Qt::Convert(text.constData(), static_cast<std::uint64_t>(text.size()), claims)) {
    error = trUsers("failed to parse user informations");
    return false;
  }
  const QString displayName = displayNameFromUserInfo(claims, error);
  if (!error.isEmpty()) return false;
  const QVariant* sub = stringValue(claims, "sub");
  if (!sub) {
    error = trUsers("failed to get user id");
    return false;
  }

  client::AccountItem signedIn(false);
  signedIn.setLogin(displayName, sub->toString());
  signedIn.setDirectoryAddress(host, port);
  const QString accountId = signedIn.getAccountId();
  client::AccountItem* account = mAccounts->editAccount(accountId);
  if (!account) {
    if (!picture.isEmpty())
      signedIn.writeAccountPixmap(picture);
    else
      signedIn.generateDefaultPixmap();
    mAccounts->addAccount(signedIn);
    account = mAccounts->editAccount(accountId);
  } else if (!picture.isEmpty()) {
    // The stored login stays; the picture is replaced only when its bytes
    // changed, so that a sign-in with the same picture leaves its file.
    const QByteArray stored = storedPicture(*account);
    if (stored.size() != picture.size() || std::memcmp(stored.constData(), picture.constData(), stored.size()) != 0) {
      if (!account->getPicturePath().isEmpty()) QFile::remove(account->getPicturePath());
      account->writeAccountPixmap(picture);
    }
  }

  DirectoryItem directory(false);
  directory.setName(name);
  directory.setDirectoryAddress(host, port);
  DirectoryItem* stored = mDirectories->getDirectory(directory.id());
  if (!stored) {
    mDirectories->addDirectory(directory);
  } else if (*stored != directory) {
    // The sign-in stands when the new name is not saved; the list keeps
    // what the file holds (the write logs why).
    DirectoryItem before(false);
    before = *stored;
    *stored = directory;
    if (!mDirectories->writeAccountFile()) *stored = before;
  }

  mCurrentDirectory = directory;
  if (makeCurrent) mCurrentAccount = account;
  return true;
}

QString UsersHandler::displayNameFromUserInfo(const QVariantMap& userInfo, QString& error) {
  error.clear();
  for (const char* key : {"preferred_username", "name"})
    if (const QVariant* value = stringValue(userInfo, key)) return value->toString();
  const QVariant* given = stringValue(userInfo, "given_name");
  const QVariant* middle = stringValue(userInfo, "middle_name");
  const QVariant* family = stringValue(userInfo, "family_name");
  if (given || middle || family) {
    QString composed;
    for (const QVariant* part : {given, middle}) {
      const QString text = part ? part->toString() : QString();
      if (!text.isEmpty()) composed += text + QLatin1Char(' ');
    }
    return composed + (family ? family->toString() : QString());
  }
  for (const char* key : {"nickname", "email", "sub"})
    if (const QVariant* value = stringValue(userInfo, key)) return value->toString();
  error = trUsers("failed to get user name");
  return {};
}

bool UsersHandler::isCurrentAccountLocal() const { return mCurrentAccount && mCurrentAccount->isLocalAccountItem(); }

void UsersHandler::dropCurrentAccount() {
  mCurrentAccount = nullptr;
  mCurrentDirectory.clear();
}

void UsersHandler::setCurrentDirectory(const DirectoryItem& directory) { mCurrentDirectory = directory; }

void UsersHandler::clearCurrentDirectory() { mCurrentDirectory.clear(); }

void UsersHandler::selectLocalAccount() {
  mCurrentDirectory = DirectoryItem(true);
  mCurrentAccount = mAccounts->editAccount(QString::fromLatin1(client::AccountItem::kLocalId));
}

void UsersHandler::fillTags(QVariantList& tags) const {
  for (const std::string& tag : mTags) tags.append(QString::fromStdString(tag));
}

void UsersHandler::fillTeams(QVariantMap& teams) const {
  for (const auto& [key, value] : mTeams) teams[QString::fromStdString(key)] = QString::fromStdString(value);
}

void UsersHandler::onStateChanged(int, int newState) {
  if (newState == 1 || newState == 2)
    mCurrentAccount = nullptr;
  else if (newState == 12)
    reloadAccounts();
}

void UsersHandler::reloadAccounts() {
  // The viewer shares the accounts file and may have saved changes while
  // it ran. They are read into the objects held here, which keep their
  // connections to this handler's accounts, so that the current account
  // stays valid and its later changes are still written.
  const client::AccountDatabase fresh(nullptr);
  for (const client::AccountItem* read : fresh.getAccounts()) {
    client::AccountItem* held = mAccounts->editAccount(read->getAccountId());
    if (!held) continue;
    QVariantMap stored;
    read->toVariantMap(stored);
    held->fromVariantMap(stored);
  }
}

} // namespace kv
