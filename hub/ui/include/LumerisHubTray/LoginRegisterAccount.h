#pragma once

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

namespace kv {

class UsersHandler;

/// The dialog over the login page that registers a new directory server.
/// So far it holds what the login page talks to: its two signals and the
/// calls the page forwards (state changes and connection results); its
/// form joins with the page's registration work. Created hidden by the
/// login page, which owns it. GUI thread only; the users handler is not
/// owned.
class LUMERISHUBTRAY_EXPORT LoginRegisterAccount : public QWidget {
  Q_OBJECT
public:
  LoginRegisterAccount(UsersHandler* usersHandler, QWidget* parent);
  ~LoginRegisterAccount() override;

  /// A connection result or a check's message; empty clears it.
  void showError(const QString& message);
  QString errorMessage() const { return mError; }
  /// A new state of the connection handler while the dialog is shown: 1 or
  /// 2 enable the dialog again.
  void handleStateChange(int newState);
  void resetForm();

Q_SIGNALS:
  /// Connect to the entry being registered.
  void tryConnect(DirectoryItem item);
  /// The entry's connection succeeded.
  void registerDirectory(DirectoryItem item);

private:
  UsersHandler* mUsersHandler;
  QString mError;
};

} // namespace kv
