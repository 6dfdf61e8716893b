#pragma once

#include <AppWidgetKit/AppWidgetKitExport.h>

#include <QObject>
#include <QString>

#include <vector>

namespace kv::client {

class AccountItem;

/// The accounts of the current user and their file: read at construction,
/// which also makes sure the local account exists and removes the pictures
/// no account names, and rewritten whole after every change of an account.
///
/// The file is written to a temporary file renamed over the old one, so a
/// crash or a full disk leaves the old or the new file whole, never a part;
/// a lock file beside it serialises the writes of the programs that share
/// it (the last writer wins). A failed write logs a WARNING line, leaves
/// the accounts in memory as they are and keeps its reason in
/// lastWriteError(), so that whoever changed an account can undo the change
/// and say why it was not saved.
///
/// The database owns its accounts; the pointers it hands out die with it or
/// with the next readAccountFile. GUI thread only.
class APPWIDGETKIT_EXPORT AccountDatabase : public QObject {
  Q_OBJECT
public:
  explicit AccountDatabase(QObject* parent = nullptr);
  /// Deletes the accounts without writing.
  ~AccountDatabase() override;

  /// The folder of the accounts file, its path and the pictures' folder.
  static QString GetAccountFolderPath();
  static QString GetAccountFilePath();
  static QString GetPicturesFolderPath();

  /// Appends a copy of a valid account whose id is new, then writes.
  bool addAccount(const AccountItem& account);
  /// Deletes the first account with the id, then writes; its picture stays
  /// until the next construction.
  bool removeAccount(const QString& accountId);

  bool exist(const QString& accountId) const;
  const AccountItem* getAccount(const QString& accountId) const;
  AccountItem* editAccount(const QString& accountId);
  /// In file order; still owned by the database.
  std::vector<AccountItem*> getAccounts() const { return mAccountItems; }

  /// What the last write of the file failed on (the file and the
  /// reason), empty when it succeeded. Each write sets it, the writes an
  /// account's changed() starts included.
  const QString& lastWriteError() const { return mLastWriteError; }

signals:
  void accountAdded(QString accountId);
  void accountRemoved(QString accountId);

public slots:
  void readAccountFile();
  /// False when the file could not be written; see lastWriteError().
  bool writeAccountFile();

private:
  void connectAccount(AccountItem* account);
  void deleteAccounts();
  /// Removes the regular files of "Pictures" that no account names.
  void removeOrphanPictures();

  std::vector<AccountItem*> mAccountItems;
  // Set while readAccountFile fills the list: the accounts' changes then
  // make one write at the end instead of one per account.
  bool mReading = false;
  QString mLastWriteError;
};

} // namespace kv::client
