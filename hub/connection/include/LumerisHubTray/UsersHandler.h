#pragma once

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QVector>

#include <map>
#include <string>
#include <vector>

namespace kv {

class ConnectionHandler;
class DirectoryDatabase;

namespace client {
class AccountDatabase;
class AccountItem;
} // namespace client

/// Who uses the hub: the known accounts, the directory entries, the account
/// and the directory of the current connection, the user's tags and teams,
/// and whether the local account may be used. Owns the accounts and the
/// directory list; the current account points into the accounts. Follows
/// the connection handler's state changes. GUI thread only.
class LUMERISHUBTRAY_EXPORT UsersHandler : public QObject {
  Q_OBJECT
public:
  using tTags = std::vector<std::string>;
  using tTeams = std::map<std::string, std::string>;

  /// handler may be null (nothing followed); not owned.
  UsersHandler(ConnectionHandler* handler, QObject* parent);
  ~UsersHandler() override;

  /// The accounts settings file: in the all-users folder when common, else
  /// in the user's; "<folder>/3DAvaviLumerisX64/settings.ini".
  static QString accountsSettingsPath(bool common);
  /// "HUB/allowLocalAccount" (default true) of the all-users file, and when
  /// that allows it, of the user's file: either can forbid the local account.
  static bool ReadLocalAccountAllowed(const QString& allUsersSettingsPath, const QString& userSettingsPath);

  /// Records the user a directory authenticated: the account (made or
  /// updated with its picture) and the directory entry. userInfo is the
  /// JSON text of the user's claims; picture the image bytes, may be empty.
  /// False with a translated error and nothing changed when the claims do
  /// not parse or lack a name or "sub".
  bool registerAuthenticatedUser(const QString& host, int port, const QString& name, const QString& userInfo,
                                 const QVector<char>& picture, bool makeCurrent, QString& error);
  /// The first of "preferred_username", "name", the given, middle and
  /// family names, "nickname", "email", "sub"; empty with an error when
  /// none is there.
  static QString displayNameFromUserInfo(const QVariantMap& userInfo, QString& error);

  client::AccountDatabase* accountDatabase() const { return mAccounts; }
  DirectoryDatabase* directoryDatabase() const { return mDirectories; }
  /// Null when there is none.
  client::AccountItem* currentAccount() const { return mCurrentAccount; }
  const DirectoryItem& currentDirectory() const { return mCurrentDirectory; }
  const tTags& tags() const { return mTags; }
  tTags& tags() { return mTags; }
  const tTeams& teams() const { return mTeams; }
  tTeams& teams() { return mTeams; }
  bool isLocalAccountAllowed() const { return mLocalAccountAllowed; }
  bool isCurrentAccountLocal() const;

  /// No current account and an empty current directory: the connection
  /// ended or failed.
  void dropCurrentAccount();
  void setCurrentDirectory(const DirectoryItem& directory);
  void clearCurrentDirectory();
  /// The current directory becomes a local entry and the current account
  /// the local account (null when the accounts hold none).
  void selectLocalAccount();
  void fillTags(QVariantList& tags) const;
  void fillTeams(QVariantMap& teams) const;

public Q_SLOTS:
  void onStateChanged(int oldState, int newState);

private:
  /// Re-reads the accounts file into the account objects held, so that
  /// changes another program (the viewer) saved are seen and later changes
  /// here are still saved.
  void reloadAccounts();

  ConnectionHandler* mHandler;
  client::AccountDatabase* mAccounts = nullptr;
  DirectoryDatabase* mDirectories = nullptr;
  client::AccountItem* mCurrentAccount = nullptr;
  DirectoryItem mCurrentDirectory;
  tTags mTags;
  tTeams mTeams;
  bool mLocalAccountAllowed = true;
};

} // namespace kv
