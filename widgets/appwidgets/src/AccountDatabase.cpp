#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>
#include <AppWidgetKit/WholeWrite.h>

#include "AccountFiles.h"

#include <JsonQtKit/Json2Qt.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QVariantList>

namespace kv::client {

namespace {

// A warning: the accounts the user just changed did not reach the disk.
// The text for the user, with the reason, is returned.
QString writeFailure(const QString& path, const QString& reason) {
  qz::qzLogObject(qz::WARNING, nullptr, qz::qzLog::editPtr()) << "Fail to write file " << path.toStdString();
  return QCoreApplication::translate("AccountDatabase", "Cannot save the accounts in %1: %2").arg(path, reason);
}

} // namespace

AccountDatabase::AccountDatabase(QObject* parent) : QObject(parent) {
  readAccountFile();
  bool hasLocal = false;
  for (const AccountItem* account : mAccountItems) hasLocal = hasLocal || account->isLocalAccountItem();
  if (!hasLocal) {
    auto* local = new AccountItem(true);
    local->generateDefaultPixmap();
    mAccountItems.push_back(local);
    connectAccount(local);
    writeAccountFile();
  }
  removeOrphanPictures();
}

AccountDatabase::~AccountDatabase() { deleteAccounts(); }

QString AccountDatabase::GetAccountFolderPath() { return impl::accountFolder(); }
QString AccountDatabase::GetAccountFilePath() { return impl::accountFile(); }
QString AccountDatabase::GetPicturesFolderPath() { return impl::picturesFolder(); }

void AccountDatabase::connectAccount(AccountItem* account) {
  connect(account, &AccountItem::changed, this, &AccountDatabase::writeAccountFile, Qt::DirectConnection);
}

void AccountDatabase::deleteAccounts() {
  for (AccountItem* account : mAccountItems) delete account;
  mAccountItems.clear();
}

void AccountDatabase::readAccountFile() {
  deleteAccounts();
  QFile file(impl::accountFile());
  if (!file.open(QIODevice::ReadOnly)) return;
  const QByteArray content = file.readAll();
  file.close();
  QVariantList elements;
  if (content.isEmpty() || !qz::json::Json2Qt::Convert(content.constData(), content.size(), elements)) return;

  // The clean-up of each account asks for a write; one write once all are
  // read gives the same file, without a moment where it holds only the
  // first accounts (a crash then would lose the others).
  mReading = true;
  for (const QVariant& element : elements) {
    auto* account = new AccountItem(false);
    account->fromVariantMap(element.toMap());
    connectAccount(account);
    mAccountItems.push_back(account);
    account->cleanupReadMessage();
  }
  mReading = false;
  if (!mAccountItems.empty()) writeAccountFile();
}

bool AccountDatabase::writeAccountFile() {
  if (mReading) return true;
  mLastWriteError.clear();
  const QString path = impl::accountFile();
  QVariantList accounts;
  for (const AccountItem* account : mAccountItems) {
    QVariantMap map;
    account->toVariantMap(map);
    accounts.append(map);
  }
  QByteArray text;
  if (!qz::json::Json2Qt::Convert(accounts, text, true)) {
    // Keeping the old file beats replacing it by nothing.
    mLastWriteError =
        writeFailure(path, QCoreApplication::translate("AccountDatabase", "the accounts could not be converted to JSON"));
    return false;
  }
  impl::WriteLock lock(path);
  // Unbuffered, so that every byte the system refuses shows in write's
  // count: QSaveFile's commit does not look at how the flush of its buffer
  // went, and would put a cut or empty file in place of the whole one.
  constexpr QIODevice::OpenMode kMode = QIODevice::WriteOnly | QIODevice::Unbuffered;
  const QFileInfo existing(path);
  if (existing.exists() && !existing.isFile() && !existing.isDir()) {
    // A device or a pipe at the file's place is written into, as opening it
    // for output does; a file renamed over it would replace it.
    QFile device(existing.canonicalFilePath());
    if (!device.open(kMode) || !WriteWhole(device, text))
      mLastWriteError = writeFailure(path, device.errorString());
    return mLastWriteError.isEmpty();
  }
  QSaveFile file(path);
  if (!file.open(kMode) || !WriteWhole(file, text) || !file.commit()) {
    mLastWriteError = writeFailure(path, file.errorString());
    file.cancelWriting();
  }
  return mLastWriteError.isEmpty();
}

bool AccountDatabase::addAccount(const AccountItem& account) {
  const QString id = account.getAccountId();
  if (exist(id) || !account.isValid()) return false;
  auto* copy = new AccountItem(false);
  *copy = account;
  connectAccount(copy);
  mAccountItems.push_back(copy);
  emit accountAdded(id);
  writeAccountFile();
  return true;
}

bool AccountDatabase::removeAccount(const QString& accountId) {
  for (auto at = mAccountItems.begin(); at != mAccountItems.end(); ++at) {
    if ((*at)->getAccountId() != accountId) continue;
    AccountItem* account = *at;
    disconnect(account, nullptr, this, nullptr);
    mAccountItems.erase(at);
    delete account;
    emit accountRemoved(accountId);
    writeAccountFile();
    return true;
  }
  return false;
}

bool AccountDatabase::exist(const QString& accountId) const { return getAccount(accountId) != nullptr; }

const AccountItem* AccountDatabase::getAccount(const QString& accountId) const {
  for (const AccountItem* account : mAccountItems)
    if (account->getAccountId() == accountId) return account;
  return nullptr;
}

AccountItem* AccountDatabase::editAccount(const QString& accountId) {
  return const_cast<AccountItem*>(std::as_const(*this).getAccount(accountId));
}

void AccountDatabase::removeOrphanPictures() {
  // Only the accounts' own folder is cleaned, whatever the (hand-editable)
  // file says the pictures' paths are, and only regular files in it: links
  // and folders are left as they are. A "Pictures" that is itself a link
  // leads to a folder of someone else's files: left alone as well.
  const QDir folder(impl::picturesFolder());
  if (!folder.exists() || QFileInfo(folder.path()).isSymLink()) return;
  QSet<QString> pictures;
  for (const AccountItem* account : mAccountItems)
    if (!account->getPicturePath().isEmpty())
      pictures.insert(QDir::cleanPath(QFileInfo(account->getPicturePath()).absoluteFilePath()));
  const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
  for (const QFileInfo& entry : entries) {
    if (entry.isSymLink() || !entry.isFile()) continue;
    const QString path = QDir::cleanPath(entry.absoluteFilePath());
    if (!pictures.contains(path)) QFile::remove(path);
  }
}

} // namespace kv::client
