#include <LumerisHubTray/ManageActionsWidget.h>

#include "ui_ManageActionsWidget.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/GetExpirationDate.h>

#include <QDateTime>

namespace kv {

namespace {

/// Statuses 1 to 4: the local VAZ manager is still preparing the build.
bool isBeingPrepared(std::int32_t status) { return status >= 1 && status <= 4; }

} // namespace

ManageActionsWidget::Buttons ManageActionsWidget::ButtonsFor(const BuildEntry& row, bool localAccount, bool installed,
                                                             int serversState, bool current) {
  Buttons buttons;
  const bool ready = row.mStatus == BuildEntry::kStatusPublished;
  buttons.mWidgetEnabled = !isBeingPrepared(row.mStatus);
  buttons.mRenewVisible = !localAccount && (row.mKind & BuildEntry::kDownloaded) != 0 && ready;
  buttons.mDeleteVisible = row.mKind != BuildEntry::kDistant;
  buttons.mDownloadVisible = row.mKind == BuildEntry::kDistant && ready;

  if (installed && serversState == ConnectionHandler::kLocalServersRunning && current) {
    buttons.mDownloadEnabled = row.mMayDownload;
    buttons.mRenewEnabled = row.mMayDownload;
    buttons.mDeleteEnabled = true;
    buttons.mDownloadTooltip = row.mMayDownload ? tr("Download build.")
                                                : tr("You do not have sufficient rights to download this build.");
    buttons.mRenewTooltip = tr("Renew expiration time of the downloaded build.");
    buttons.mDeleteTooltip = tr("Delete build.");
  } else {
    QString why;
    if (!installed)
      why = tr("The Local VAZ manager is not installed");
    else if (current)
      why = tr("The Local VAZ manager is not started.");
    else
      why = tr("The Local VAZ manager is out of date");
    buttons.mDownloadTooltip = buttons.mRenewTooltip = buttons.mDeleteTooltip = why;
  }
  return buttons;
}

std::int64_t ManageActionsWidget::ExpirationOfLastDay(const QDate& lastDay) {
  return QDateTime(lastDay.addDays(1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch();
}

ManageActionsWidget::ManageActionsWidget(ConnectionHandler* handler, GetExpirationDate* dialog,
                                         HubController* /*controller*/, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ManageActionsWidget>()), mHandler(handler), mDialog(dialog) {
  mUi->setupUi(this);
}

ManageActionsWidget::~ManageActionsWidget() = default;

void ManageActionsWidget::setBuild(const BuildEntry& row, const LocalManager& manager) {
  mRow = row;
  updateActionButtonState(manager);
}

void ManageActionsWidget::updateActionButtonState(const LocalManager& manager) {
  const Buttons buttons =
      ButtonsFor(mRow, manager.mLocalAccount, manager.mInstalled, manager.mServersState, manager.mCurrent);
  setEnabled(buttons.mWidgetEnabled);
  mUi->downloadButton->setVisible(buttons.mDownloadVisible);
  mUi->renewBuildButton->setVisible(buttons.mRenewVisible);
  mUi->deleteButton->setVisible(buttons.mDeleteVisible);
  mUi->downloadButton->setEnabled(buttons.mDownloadEnabled);
  mUi->renewBuildButton->setEnabled(buttons.mRenewEnabled);
  mUi->deleteButton->setEnabled(buttons.mDeleteEnabled);
  mUi->downloadButton->setToolTip(buttons.mDownloadTooltip);
  mUi->renewBuildButton->setToolTip(buttons.mRenewTooltip);
  mUi->deleteButton->setToolTip(buttons.mDeleteTooltip);
}

void ManageActionsWidget::pairWithDialog(bool downloadRequest) {
  if (!mDialog) return;
  mDownloadRequest = downloadRequest;
  mPairing = connect(mDialog, &GetExpirationDate::dateSelected, this, &ManageActionsWidget::onDateSelected);
  mDialog->setPairing(mPairing);
}

void ManageActionsWidget::openDialog(bool downloadRequest, const QDate& selected) {
  if (!mDialog) return;
  pairWithDialog(downloadRequest);
  mDialog->setMaxRentDuration(mHandler->maxBuildRentTime());
  mDialog->setSelectedDate(selected);
  if (QWidget* window = mDialog->parentWidget()) mDialog->resize(window->size());
  mDialog->show();
  mDialog->raise();
}

void ManageActionsWidget::on_downloadButton_clicked() { openDialog(true, QDate::currentDate()); }

void ManageActionsWidget::on_renewBuildButton_clicked() {
  // The last day of the current rental.
  openDialog(false, mRow.mExpiryDate.toLocalTime().date().addDays(-1));
}

void ManageActionsWidget::onDateSelected(const QDate& date) {
  disconnect(mPairing);
  const std::int64_t expiration = ExpirationOfLastDay(date);
  QString error;
  if (mDownloadRequest) {
    if (mHandler->downloadBuild(mRow.mProjectId, mRow.mBuildId, expiration, error))
      Q_EMIT startWait(14, tr("Downloading build"), true, true);
    else
      Q_EMIT showManageError(error, mRow.mBuildId);
  } else {
    if (mHandler->renewBuild(mRow.mProjectId, mRow.mBuildId, expiration, error))
      Q_EMIT startWait(17, tr("Renew expiration time"), true, true);
    else
      Q_EMIT showManageError(error, mRow.mBuildId);
  }
}

void ManageActionsWidget::on_deleteButton_clicked() {
  if (mRow.mBuildId.isEmpty()) return;
  QString error;
  if (mHandler->uninstallBuild(mRow.mBuildId, error))
    Q_EMIT startWait(16, tr("Removing build"), true, true);
  else
    // The handler's own text is not shown: the removal is refused while
    // the hub is busy.
    Q_EMIT showManageError(tr("Uninstalled failed, system is busy"), mRow.mBuildId);
}

} // namespace kv
