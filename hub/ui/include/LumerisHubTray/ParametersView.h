#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>

class QCheckBox;

namespace Ui {
class ParametersView;
}

namespace kv {

namespace client {
class AccountItem;
}

class ConnectionHandler;
class HubController;

/// The parameters page (PROFILE) of the general frame: the signed-in
/// account (picture, login name, directory host and port) and its two
/// options, "Start with last build" and the launch of the local VAZ
/// manager at start, written straight into the account record, whose store
/// saves them when they change; a change the store fails to save is undone
/// (account and box) and the error line says why. The local servers frame is kept hidden,
/// as is the second option's box, whose state still follows the account.
/// It keeps no state of its own: the current account is read through the
/// controller at every refresh (construction and each handler state
/// change). GUI thread only; the handler and the controller (not owned)
/// outlive it; owned by the general frame.
class LUMERISHUBTRAY_EXPORT ParametersView : public QWidget {
  Q_OBJECT
public:
  ParametersView(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~ParametersView() override;

  QString errorMessage() const;

Q_SIGNALS:
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void stopWait();

public Q_SLOTS:
  /// The error line, visible while message is not empty.
  void showErrorMessage(const QString& message);
  void onStateChanged(int oldState, int newState);
  void updateLogin();
  void updateOptions();
  void on_useLastBuild_stateChanged(int state);
  void on_startLocalServer_stateChanged(int state);
  void updateLocalServersDescription();
  void on_localServersStart_clicked();
  void on_localServersStop_clicked();

private:
  client::AccountItem* currentAccount() const;
  /// The second option only while the local VAZ manager is installed and
  /// at the version this hub expects.
  void updateLocalServerOption();
  /// Puts box's state into the current account through set, unless get
  /// already reads it; undoes both when the accounts file is not written.
  void saveOption(QCheckBox* box, bool (client::AccountItem::*get)() const, void (client::AccountItem::*set)(bool));

  std::unique_ptr<Ui::ParametersView> mUi;
  ConnectionHandler* mHandler;
  HubController* mController;
};

} // namespace kv
