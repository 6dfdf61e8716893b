#pragma once

#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QWidget>

#include <memory>
#include <vector>

class QMenu;

namespace Ui {
class Login;
}

namespace qz {
class qzMovableObject;
}

namespace kv {

class ConnectionHandler;
class DirectoryItem;
class DirectoryItemWidget;
class HubController;
class LoginRegisterAccount;

/// The main window's page while the user is not connected: a sideways row
/// of directory entries and the local entry. A click connects (the page
/// asks the overlay to show "Connecting" or "Starting"); in delete mode a
/// click removes a registered entry. Connection errors show under the row.
/// The window is dragged by the page's header.
///
/// The page owns its entry tiles, the registration dialog and the mover;
/// the handler, the controller (users handler, settings, directory list)
/// and the help menu are not owned and outlive it. GUI thread only; the
/// handler's signals arrive queued.
class LUMERISHUBTRAY_EXPORT Login : public QWidget {
  Q_OBJECT
public:
  /// How far a chevron click scrolls the row, in pixels.
  static constexpr int kScrollStep = 64;

  Login(ConnectionHandler* handler, HubController* controller, QWidget* parent);
  ~Login() override;

  QString errorMessage() const;
  /// The entry tiles in creation order (the row's order differs).
  const std::vector<DirectoryItemWidget*>& itemWidgets() const { return mItemWidgets; }
  /// The tiles in the row's order, left to right.
  std::vector<DirectoryItemWidget*> rowOrder() const;
  LoginRegisterAccount* registerDialog() const { return mRegisterDialog; }
  /// The menu the extension button pops up (the main window's help menu).
  void setHelpMenu(QMenu* menu) { mHelpMenu = menu; }
  /// A tray action that shows the page: "Logout" refreshes the entries and
  /// logs off.
  void handleAction(const QString& actionName);

Q_SIGNALS:
  void startWait(int waitId, const QString& message, bool withProgress, bool withCancel);
  void stopWait();

public Q_SLOTS:
  void showErrorMessage(const QString& message);
  /// Null: deselection (ends the wait, clears the error and "lastAccount").
  void onDirectoryItemClicked(DirectoryItemWidget* widget);
  /// The registration dialog's connection: a refusal by the handler goes
  /// back to the dialog as its failure.
  void onStartConnection(const DirectoryItem& item);
  void on_addAccountButton_clicked();
  void onRegisterDirectory(const DirectoryItem& item);
  void on_closeButton_clicked();
  void onErrorMessageAdded(const QString& message);
  void on_deleteAccountButtton_clicked();
  void onStateChanged(int oldState, int newState);
  void onLoggedOff(const QString& message);
  void on_backButton_clicked();
  void onScrollRangeChanged(int minimum, int maximum);
  void onScrollValueChanged();
  void on_scrollLeftButton_clicked();
  void on_scrollRightButton_clicked();
  void onUpdateClientSignal(const QString& url);
  void on_extensionButton_clicked();
  void onReadyToLogLocalUser();
  void initializeUsers();
  void onDirectoryAdded(const QString& id);
  void onDirectoryRemoved(const QString& id);

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void updateItems();
  void updateEmptyState();
  void addItemWidget(const DirectoryItem& item);
  /// Asks the handler to connect and starts the wait; false with the
  /// handler's reason when it refuses.
  bool connectTo(const DirectoryItem& item, QString& error);
  QString lastAccount() const;

  std::unique_ptr<Ui::Login> mUi;
  ConnectionHandler* mHandler;
  HubController* mController;
  LoginRegisterAccount* mRegisterDialog;
  std::unique_ptr<qz::qzMovableObject> mMover;
  std::vector<DirectoryItemWidget*> mItemWidgets;
  QMenu* mHelpMenu = nullptr;
};

} // namespace kv
