/*
 * Shows the save history of a task as a table, filled newest save first, and the full comment of a
 * clicked row. setContainer rebuilds an item model from the task's history and puts a sorting
 * proxy between it and the view; showChangelog then sets the dialog up as a read-only viewer and
 * shows it, without loading anything itself. Each cell carries two values, the text shown and a
 * raw key under Qt::UserRole, which the proxy sorts by and the comment box reads.
 */
#include <LumerisPlugin/RevisionHistoryDialog.h>

#include <LumerisPlugin/SortRevisionHistoryProxyModel.h>

#include "ui_RevisionHistoryDialog.h"

#include <AppWidgetKit/PlainText.h>
#include <TaskCore/ContainerInterface.h>
#include <TaskCore/RevisionHistoryUtils.h>
#include <qzGlView/qzMovableObject.h>
#include <qzGlView/qzQtUtils.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QStandardItemModel>

#include <algorithm>

namespace kv::client {

namespace {

constexpr int kColumns = 5;
// Must match the place of the comment cell in the rows fillHistoryModel inserts, since
// onTableClicked reads the comment from this column.
constexpr int kCommentColumn = 4;
constexpr int kMinimumColumnWidth = 80;

QString translated(const char* text) { return QCoreApplication::translate("RevisionHistoryDialog", text); }

QStandardItem* cell(const QString& shown, const QVariant& key) {
  auto* item = new QStandardItem(shown);
  item->setData(key, Qt::UserRole);
  return item;
}

} // namespace

// Both models and the mover are children of the dialog, so Qt deletes them. An empty clock falls
// back to the system's current time.
RevisionHistoryDialog::RevisionHistoryDialog(kal::qzDMIApplication* application, QWidget* parent,
                                             Qt::WindowFlags flags, tClock clock)
    : QDialog(parent, flags | Qt::FramelessWindowHint), mApplication(application),
      mUi(std::make_unique<Ui::RevisionHistoryDialog>()),
      mClock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }) {
  mUi->setupUi(this);
  mMovableObject = new qz::qzMovableObject(this);
  mMovableObject->setAnchorObject(mUi->headerFrame, this);
  mMovableObject->setExpandOnDlbClick(false);

  mUi->mTableWidget->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  mHistoryModel = new QStandardItemModel(0, kColumns, this);
  mSortModel = new SortRevisionHistoryProxyModel(this);
  mSortModel->setDynamicSortFilter(true);
  connect(mUi->mTableWidget, &QTableView::clicked, this, &RevisionHistoryDialog::onTableClicked);
  setSizeGripEnabled(true);
}

RevisionHistoryDialog::~RevisionHistoryDialog() = default;

void RevisionHistoryDialog::setContainer(const asset::ContainerInterface* task) {
  if (!task) return;
  const asset::ContainerInterface::ContainerRevisionInformation revision = task->getRevisionInfo();
  const QDateTime now = mClock();
  if (task->hasUncommitedModifications())
    plaintext::setLabelText(
        *mUi->mLabelTaskDesc,
        translated("Pending modification: ") +
        qz::qzQtUtils::HumanizeDateTime(std::uint64_t(now.toSecsSinceEpoch()), true, now) +
        translated(" by ") + revision.mLastSave.mSaveUserName + translated(" from ") +
        QString::fromUtf8(revision.mLastSave.mComputerName));

  // The fill below runs with the model's signals blocked, so an attached proxy would miss the
  // reset and the inserted rows and keep stale row mappings. Detaching it first and attaching it
  // again afterwards makes it read the finished model as a whole.
  mSortModel->setSourceModel(nullptr);
  mHistoryModel->blockSignals(true);
  fillHistoryModel(*task);
  mHistoryModel->blockSignals(false);
  mSortModel->setSourceModel(mHistoryModel);
  mUi->mTableWidget->setModel(mSortModel);
  mUi->mTableWidget->resizeColumnsToContents();
  for (int column = 0; column < kColumns; ++column)
    if (mUi->mTableWidget->columnWidth(column) < kMinimumColumnWidth)
      mUi->mTableWidget->setColumnWidth(column, kMinimumColumnWidth);
}

void RevisionHistoryDialog::fillHistoryModel(const asset::ContainerInterface& task) {
  asset::RevisionHistoryUtils::tChangeLog log;
  asset::RevisionHistoryUtils::SortChangeLog(task.getRevisionInfo().mHistory, log, -1);
  std::reverse(log.begin(), log.end());

  // Clearing also drops the column count and the headers, so both are set again for each fill.
  mHistoryModel->clear();
  mHistoryModel->setColumnCount(kColumns);
  mHistoryModel->setHorizontalHeaderLabels({translated("Date"), translated("Author"), translated("Host"),
                                            translated("Change Type"), translated("Comment")});
  const QDateTime now = mClock();
  // Each save goes on top of the oldest-first list: the newest ends first.
  for (const auto& [date, item] : log) {
    const QString comment = QString::fromUtf8(item.mComment);
    const QString host = QString::fromUtf8(item.mComputerName);
    // With saves dated 10, 20 and 30 the rows grow as 10, then 20 10, then 30 20 10. The typed
    // keys let dates and change types compare as numbers. A comment of two lines "a" and "b" is
    // shown as "a b", while its key keeps the line break.
    mHistoryModel->insertRow(
        0, {cell(qz::qzQtUtils::HumanizeDateTime(date, true, now), QVariant::fromValue<qulonglong>(date)),
            cell(item.mSaveUserName, item.mSaveUserName), cell(host, host),
            cell(asset::RevisionHistoryUtils::CommitTypeFlagToString(item.mCommitTypeFlags),
                 QVariant::fromValue<uint>(item.mCommitTypeFlags)),
            cell(comment.simplified(), comment)});
  }
}

void RevisionHistoryDialog::showChangelog() {
  mUi->mWidgetHistory->show();
  mUi->mFrameButtons->hide();
  mUi->mPlainTextEditComment->setReadOnly(true);
  mUi->mLabelTaskDesc->hide();
  mUi->mLabelTitle->setText(QCoreApplication::translate("", "Task revision history"));
  mUi->mTableWidget->setToolTip(translated("Changelog"));
  resize(width(), 512);
  updateGeometry();
  show();
}

// Only hides, so the filled table is still there at the next showChangelog.
void RevisionHistoryDialog::on_closeButton_clicked() { hide(); }

void RevisionHistoryDialog::onTableClicked(const QModelIndex& index) {
  if (!mUi->mWidgetMessage->isVisible() || !index.isValid()) return;
  // The clicked index belongs to the proxy, which is the view's model, so its row must be looked
  // up there; after sorting, the same row number in the history model can be another save.
  const QModelIndex comment = mSortModel->index(index.row(), kCommentColumn);
  mUi->mPlainTextEditComment->setPlainText(comment.data(Qt::UserRole).toString());
}

} // namespace kv::client
