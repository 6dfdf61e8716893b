#pragma once

#include <LumerisHubTray/DirectoryItem.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

namespace Ui {
class LoginRegisterAccount;
}

namespace kv {

class UsersHandler;

/// The overlay over the login page that registers a new directory server:
/// a display name, a host and a port (0 to 65535, "443" whenever the form
/// is reset). Registering adds the entry to the directory list at once and
/// asks the page to connect to it (`tryConnect`); the dialog then stays
/// disabled until the outcome. An entry the list fails to save is not
/// registered: no connection, and the dialog shows why and stays enabled.
/// A connection (state 3) keeps the entry,
/// emits `registerDirectory` and hides the dialog; a failed or refused
/// connection removes the entry again and shows the reason. Created hidden
/// by the login page, which owns it and forwards the handler's state
/// changes and connection results while it shows. GUI thread only; the
/// users handler (not owned) outlives it.
class LUMERISHUBTRAY_EXPORT LoginRegisterAccount : public QWidget {
  Q_OBJECT
public:
  LoginRegisterAccount(UsersHandler* usersHandler, QWidget* parent);
  ~LoginRegisterAccount() override;

  /// Shows message in the error line (hidden when empty) and enables the
  /// dialog. A non-empty message while a connection of the dialog's entry
  /// is awaited is its failure: the entry leaves the directory list.
  void showError(const QString& message);
  QString errorMessage() const;
  /// A new state of the connection handler while the dialog is shown: 3
  /// ends a registration under way; 1 and 2 end it without a connection
  /// (its entry leaves the list) and enable the dialog again.
  void handleStateChange(int newState);
  /// Empties the form, port "443", no entry pending.
  void resetForm();

Q_SIGNALS:
  /// Connect to the entry being registered.
  void tryConnect(DirectoryItem item);
  /// The entry's connection succeeded.
  void registerDirectory(DirectoryItem item);

private Q_SLOTS:
  void on_closeButton_clicked();
  void on_registerButton_clicked();

private:
  /// The error line and the enabled dialog, leaving the directory list be:
  /// the form's own checks.
  void showMessage(const QString& message);
  /// Takes the entry of a connection still awaited out of the directory
  /// list; nothing when none is awaited. The reason the list could not be
  /// saved without it (the entry then stays), else empty.
  QString dropPending();

  std::unique_ptr<Ui::LoginRegisterAccount> mUi;
  UsersHandler* mUsersHandler;
  /// The entry of the registration under way; cleared when none.
  DirectoryItem mPending{false};
  /// Set from the moment the pending entry is in the list and its
  /// connection asked for, until its outcome.
  bool mAwaitingResult = false;
};

} // namespace kv
