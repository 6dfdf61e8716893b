#pragma once

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/LumerisHubTrayExport.h>

#include <QDate>
#include <QWidget>

#include <memory>

namespace Ui {
class ManageActionsWidget;
}

namespace kv {

class ConnectionHandler;
class GetExpirationDate;
class HubController;

/// The action buttons at the end of one row of the manage page's build
/// table: download a distant build, renew a downloaded one, delete a local
/// one. Download and renewal ask the expiry date dialog for the last day of
/// the rental; every request goes to the connection handler, and the page
/// is told to wait (`startWait`) or to show the refusal (`showManageError`).
/// GUI thread only; the handler and the dialog (not owned) outlive it; owned by its table, which replaces it on every refill.
class LUMERISHUBTRAY_EXPORT ManageActionsWidget : public QWidget {
  Q_OBJECT
public:
  /// What the three buttons show for one row.
  struct Buttons {
    bool mWidgetEnabled = true;
    bool mDownloadVisible = false;
    bool mRenewVisible = false;
    bool mDeleteVisible = false;
    bool mDownloadEnabled = false;
    bool mRenewEnabled = false;
    bool mDeleteEnabled = false;
    QString mDownloadTooltip;
    QString mRenewTooltip;
    QString mDeleteTooltip;
  };
  /// What every row's buttons depend on besides the row: whether the
  /// current account is the local one, the local VAZ manager's settings
  /// (installed, at the expected version) and its servers' state (3
  /// started). The page reads it once per refill or status change and hands
  /// the same snapshot to all its rows.
  struct LocalManager {
    bool mLocalAccount = false;
    bool mInstalled = false;
    bool mCurrent = false;
    int mServersState = 0;
  };

  /// localAccount: the current account is the local one; installed,
  /// serversState and current: the local VAZ manager's settings and its
  /// servers' state (3 started).
  static Buttons ButtonsFor(const BuildEntry& row, bool localAccount, bool installed, int serversState,
                            bool current);

  /// The first day after `lastDay`, 00:00 local time, in milliseconds since
  /// the epoch: the expiration a chosen last day stands for.
  static std::int64_t ExpirationOfLastDay(const QDate& lastDay);

  ManageActionsWidget(ConnectionHandler* handler, GetExpirationDate* dialog, HubController* controller,
                      QWidget* parent);
  ~ManageActionsWidget() override;

  void setBuild(const BuildEntry& row, const LocalManager& manager);
  const BuildEntry& build() const { return mRow; }
  /// Shows the buttons of this row for the given local manager's state.
  void updateActionButtonState(const LocalManager& manager);

  /// Whether the dialog's next choice comes to this widget.
  bool isPairedWithDialog() const { return static_cast<bool>(mPairing); }
  /// Whether this widget's pending choice is for a download (else a renewal).
  bool isDownloadRequest() const { return mDownloadRequest; }
  /// Takes the dialog's next choice, for a download or a renewal: the page
  /// hands an open dialog over to the new row of its build on a refill.
  void pairWithDialog(bool downloadRequest);

Q_SIGNALS:
  void startWait(int waitId, const QString& message, bool withProgress, bool showCancelButton);
  void showManageError(const QString& message, const QString& buildId);

public Q_SLOTS:
  void on_downloadButton_clicked();
  void on_renewBuildButton_clicked();
  void on_deleteButton_clicked();
  void onDateSelected(const QDate& date);

private:
  /// Pairs the dialog with this widget and shows it with `selected`.
  void openDialog(bool downloadRequest, const QDate& selected);

  std::unique_ptr<Ui::ManageActionsWidget> mUi;
  ConnectionHandler* mHandler;
  GetExpirationDate* mDialog;
  BuildEntry mRow;
  bool mDownloadRequest = false;
  QMetaObject::Connection mPairing;
};

} // namespace kv
