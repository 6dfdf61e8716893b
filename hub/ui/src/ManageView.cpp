#include <LumerisHubTray/ManageView.h>

#include "ui_ManageView.h"

#include "PageErrorLine.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DateTableWidgetItem.h>
#include <LumerisHubTray/GetExpirationDate.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/ManageActionsWidget.h>
#include <LumerisHubTray/ManageInstallParc.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountItem.h>
#include <qzGlView/qzQtUtils.h>
#include <qzSystem/qzDirUtils.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QSignalBlocker>

#include <optional>

namespace kv {

namespace {

const char* const kLastFolderKey = "LastInstalledParcela";

const QColor kReadyText(255, 255, 255);
const QColor kFailedText(255, 255, 255, 77);

/// The kind column's icon and tooltip of a row.
std::pair<QString, QString> kindIconAndTooltip(const BuildEntry& row) {
  if (row.mStatus != BuildEntry::kStatusPublished)
    return {QStringLiteral(":/icons/icons/application_error.png"), ManageView::tr("Error %1").arg(row.mStatus)};
  if (row.mKind == BuildEntry::kDistant)
    return {QStringLiteral(":/icons/icons/distant.png"), ManageView::tr("Build on distant server")};
  if (row.mKind & BuildEntry::kDownloaded)
    return {QStringLiteral(":/icons/icons/cloudDownload.png"), ManageView::tr("Build downloaded on this computer")};
  if (row.mKind & BuildEntry::kInstalledFromPack)
    return {QStringLiteral(":/icons/icons/file.png"), ManageView::tr("Installed Parcela build")};
  return {QStringLiteral(":/icons/icons/application_error.png"), ManageView::tr("Error. Unknown build type")};
}

} // namespace

ManageView::InstallButton ManageView::InstallButtonFor(bool installed, int serversState, bool current) {
  InstallButton button;
  button.mVisible = installed;
  const bool started = serversState == ConnectionHandler::kLocalServersRunning;
  button.mEnabled = started && current;
  button.mIconPath = button.mEnabled ? QStringLiteral(":/icons/icons/installParc.png")
                                     : QStringLiteral(":/icons/icons/installParcDisabled.png");
  if (!current)
    button.mTooltip = tr("Unable to install parcela file, local VAZ manager are not in correct version.");
  else if (started)
    button.mTooltip = tr("Install parcela.");
  else
    button.mTooltip = tr("Unable to install parcela file, local VAZ manager are not started.");
  return button;
}

std::vector<BuildEntry> ManageView::ThinRows(const std::vector<BuildEntry>& rows) {
  // Per build id: whether a row of this computer exists, and the position
  // of the last distant row, which is the one kept when none does.
  struct Group {
    bool mLocal = false;
    std::size_t mLastDistant = 0;
  };
  QHash<QString, Group> groups;
  groups.reserve(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Group& group = groups[rows[i].mBuildId];
    if (rows[i].mKind == BuildEntry::kDistant)
      group.mLastDistant = i;
    else
      group.mLocal = true;
  }
  std::vector<BuildEntry> kept;
  kept.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Group& group = groups[rows[i].mBuildId];
    const bool keep = rows[i].mKind != BuildEntry::kDistant || (!group.mLocal && group.mLastDistant == i);
    if (keep) kept.push_back(rows[i]);
  }
  return kept;
}

QDate ManageView::LastRentalDay(const QDateTime& expiry) { return expiry.toLocalTime().date().addDays(-1); }

QString ManageView::DayText(const QDate& day) {
  const QLocale english(QLocale::English);
  return QStringLiteral("%1 %2, %3")
      .arg(english.monthName(day.month(), QLocale::ShortFormat))
      .arg(day.day())
      .arg(day.year(), 4, 10, QLatin1Char('0'));
}

ManageView::ManageView(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ManageView>()), mHandler(handler), mController(controller) {
  mUi->setupUi(this);

  QTableWidget* table = mUi->tableWidget;
  table->setColumnCount(kColumnCount);
  const QStringList headers = {QString(), tr("Name"), tr("Creation date"), tr("Expiration date"), QString()};
  for (int column = 0; column < kColumnCount; ++column) {
    auto* header = new QTableWidgetItem(headers[column]);
    header->setTextAlignment(column == kNameColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                   : Qt::AlignRight | Qt::AlignVCenter);
    table->setHorizontalHeaderItem(column, header);
  }
  QHeaderView* columns = table->horizontalHeader();
  columns->setHighlightSections(false);
  const struct {
    int column;
    QHeaderView::ResizeMode mode;
    int width;
  } sizes[] = {{kKindColumn, QHeaderView::Fixed, 32},
               {kNameColumn, QHeaderView::Stretch, 0},
               {kCreationColumn, QHeaderView::Fixed, 156},
               {kExpirationColumn, QHeaderView::Fixed, 156},
               {kActionsColumn, QHeaderView::Fixed, 64}};
  for (const auto& size : sizes) {
    columns->setSectionResizeMode(size.column, size.mode);
    if (size.width > 0) columns->resizeSection(size.column, size.width);
  }
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(48);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSortingEnabled(true);
  table->setRowCount(0);
  SetPageError(mUi->errorLabel, QString());

  mInstallDialog = new ManageInstallParc(mController, mHandler, parent);
  connect(mInstallDialog, &ManageInstallParc::startWait, this, &ManageView::startWait);
  connect(mInstallDialog, &ManageInstallParc::stopWait, this, &ManageView::stopWait);
  mInstallDialog->hide();

  connect(mHandler, &ConnectionHandler::stateChanged, this, &ManageView::onStateChanged);
  connect(mHandler, &ConnectionHandler::localServersStatusChanged, this, &ManageView::updateLocalServers);
  for (auto finished : {&ConnectionHandler::buildUninstalled, &ConnectionHandler::buildDownloaded,
                        &ConnectionHandler::buildRenewed, &ConnectionHandler::clientConnected})
    connect(mHandler, finished, this, &ManageView::onActionFinished);
  connect(mController, &HubController::buildsCleared, this, &ManageView::onClearBuilds);
  connect(mController, &HubController::buildsRefreshed, this, &ManageView::onBuildsRefreshed);
}

ManageView::~ManageView() { delete mInstallDialog.data(); }

QString ManageView::errorMessage() const { return mUi->errorLabel->text(); }

ManageInstallParc* ManageView::installDialog() const { return mInstallDialog.data(); }

void ManageView::clearProjects() {
  {
    const QSignalBlocker blocker(mUi->projectComboBox);
    mUi->projectComboBox->clearCombo();
  }
  onProjectChanged(QString(), false);
}

void ManageView::onClearBuilds() { clearProjects(); }

void ManageView::onBuildsRefreshed() {
  const tProjectSet& projects = mHandler->projects();
  if (projects.empty()) {
    clearProjects();
    return;
  }
  {
    // The table is refilled once, below, so that an open expiry date
    // dialog can follow its build to the new row.
    const QSignalBlocker blocker(mUi->projectComboBox);
    mUi->projectComboBox->clearCombo();
    for (const auto& [name, id] : projects) mUi->projectComboBox->addItem(name, id);
  }
  onProjectChanged(mController->currentProject(), false);
}

void ManageView::onProjectChanged(const QString& projectId, bool isUserAction) {
  {
    const QSignalBlocker blocker(mUi->projectComboBox);
    const int index = mUi->projectComboBox->findData(projectId);
    if (index >= 0) mUi->projectComboBox->setCurrentIndex(index);
  }
  HubWidget* window = mController->hubWidget();
  GetExpirationDate* dialog = window ? window->datePicker() : nullptr;
  const client::AccountItem* account = mController->usersHandler()->currentAccount();
  const bool preferLocal = account && !account->isDistantBuild();
  showRows(ThinRows(mHandler->getProjectBuilds(projectId, preferLocal)), dialog);
  if (isUserAction) SetPageError(mUi->errorLabel, QString());
}

QTableWidgetItem* ManageView::tableItem(int row, int column) {
  if (QTableWidgetItem* item = mUi->tableWidget->item(row, column)) return item;
  QTableWidgetItem* item = nullptr;
  if (column == kCreationColumn || column == kExpirationColumn) {
    item = new DateTableWidgetItem;
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  } else {
    item = new QTableWidgetItem;
  }
  item->setFlags(Qt::NoItemFlags);
  mUi->tableWidget->setItem(row, column, item);
  return item;
}

ManageActionsWidget::LocalManager ManageView::localManager() const {
  ManageActionsWidget::LocalManager manager;
  manager.mLocalAccount = mController->usersHandler()->isCurrentAccountLocal();
  manager.mInstalled = mHandler->readLocalServerSettings(manager.mCurrent);
  QString statusText;
  manager.mServersState = mHandler->getLocalServersStatus(statusText);
  return manager;
}

void ManageView::showRows(const std::vector<BuildEntry>& rows, GetExpirationDate* dialog) {
  QTableWidget* table = mUi->tableWidget;
  const ManageActionsWidget::LocalManager manager = localManager();
  // An open expiry date dialog follows its build to the new row; when the
  // build is gone it closes, rather than take a choice that goes nowhere.
  struct Pending {
    QString mBuildId;
    std::int32_t mKind = 0;
    bool mDownloadRequest = false;
  };
  std::optional<Pending> pending;
  for (int j = 0; j < table->rowCount() && !pending; ++j)
    if (auto* actions = qobject_cast<ManageActionsWidget*>(table->cellWidget(j, kActionsColumn));
        actions && actions->isPairedWithDialog())
      pending = Pending{actions->build().mBuildId, actions->build().mKind, actions->isDownloadRequest()};
  const QSignalBlocker blocker(table);
  // Items put in while sorting is on would move rows under the loop's
  // feet; the table sorts once, by the header's current choice, at the end.
  table->setSortingEnabled(false);
  table->clearContents();
  table->setRowCount(static_cast<int>(rows.size()));
  for (int j = 0; j < static_cast<int>(rows.size()); ++j) {
    const BuildEntry& row = rows[static_cast<std::size_t>(j)];
    const bool ready = row.mStatus == BuildEntry::kStatusPublished;
    const auto [icon, kindTooltip] = kindIconAndTooltip(row);
    QTableWidgetItem* kind = tableItem(j, kKindColumn);
    kind->setIcon(QIcon(icon));
    kind->setToolTip(kindTooltip);
    const QString tooltip = ready ? QString() : kindTooltip;
    const QColor colour = ready ? kReadyText : kFailedText;

    QTableWidgetItem* name = tableItem(j, kNameColumn);
    name->setText(row.mComment);
    name->setForeground(colour);
    name->setToolTip(tooltip);

    const qint64 generated = row.mGenerationDate.toSecsSinceEpoch();
    QTableWidgetItem* creation = tableItem(j, kCreationColumn);
    creation->setText(qz::qzQtUtils::HumanizeDateTime(static_cast<std::uint64_t>(generated), true));
    creation->setData(Qt::UserRole, generated);
    creation->setForeground(colour);
    creation->setToolTip(tooltip);

    QTableWidgetItem* expiration = tableItem(j, kExpirationColumn);
    expiration->setToolTip(tooltip);
    // A downloaded build always carries its expiry; a record without one
    // shows no day rather than a made-up one.
    if (ready && (row.mKind & BuildEntry::kDownloaded) && row.mExpiryDate.isValid()) {
      const QDate lastDay = LastRentalDay(row.mExpiryDate);
      expiration->setText(DayText(lastDay));
      expiration->setData(Qt::UserRole, static_cast<qulonglong>(lastDay.toJulianDay()));
      expiration->setForeground(kReadyText);
    }

    auto* actions = new ManageActionsWidget(mHandler, dialog, mController, table);
    actions->setBuild(row, manager);
    if (pending && row.mBuildId == pending->mBuildId && row.mKind == pending->mKind) {
      actions->pairWithDialog(pending->mDownloadRequest);
      pending.reset();
    }
    connect(actions, &ManageActionsWidget::startWait, this, &ManageView::startWait);
    connect(actions, &ManageActionsWidget::showManageError, this, &ManageView::onShowManageError);
    table->setCellWidget(j, kActionsColumn, actions);
  }
  table->setSortingEnabled(true);
  if (pending && dialog) dialog->on_closeButton_clicked();
}

void ManageView::on_projectComboBox_currentIndexChanged(int index) {
  Q_EMIT selectedProjectId(mUi->projectComboBox->itemData(index).toString(), true);
}

void ManageView::onStateChanged(int oldState, int newState) {
  if (newState == 3) {
    onBuildsRefreshed();
    // The end of a download, a removal or a renewal, with its error text,
    // arrives just before the handler is back in state 3: that text stays.
    if (oldState != 14 && oldState != 16 && oldState != 17) SetPageError(mUi->errorLabel, QString());
    if (oldState != 14) {
      bool current = false;
      const bool installed = mHandler->readLocalServerSettings(current);
      mUi->noDMUMgrFrame->setVisible(!installed);
      mUi->projectFrame->setVisible(installed);
      mUi->tableFrame->setVisible(installed);
    }
  }
  updateLocalServers();
}

void ManageView::updateLocalServers() {
  const ManageActionsWidget::LocalManager manager = localManager();
  QTableWidget* table = mUi->tableWidget;
  for (int row = 0; row < table->rowCount(); ++row)
    if (auto* actions = qobject_cast<ManageActionsWidget*>(table->cellWidget(row, kActionsColumn)))
      actions->updateActionButtonState(manager);
  const InstallButton button = InstallButtonFor(manager.mInstalled, manager.mServersState, manager.mCurrent);
  mUi->installParcButton->setVisible(button.mVisible);
  if (!button.mVisible) return;
  mUi->installParcButton->setEnabled(button.mEnabled);
  mUi->installParcButton->setIcon(QIcon(button.mIconPath));
  mUi->installParcButton->setToolTip(button.mTooltip);
}

void ManageView::on_installParcButton_clicked() {
  QSettings* settings = mController->settings();
  const QString folder =
      settings->value(QLatin1String(kLastFolderKey), QString::fromStdString(qz::qzDirUtils::GetDocumentsFolderUtf8()))
          .toString();
  const QString file = QFileDialog::getOpenFileName(this, tr("Select parcela "), folder,
                                                    tr("Parcela files (*.parcela);; All files (*.*)"));
  if (file.isEmpty()) return;
  const QString chosenFolder = QFileInfo(file).absolutePath();
  if (chosenFolder != folder) settings->setValue(QLatin1String(kLastFolderKey), chosenFolder);
  showInstallDialog(file);
}

void ManageView::showInstallDialog(const QString& filePath) {
  if (QWidget* window = mInstallDialog->parentWidget()) mInstallDialog->resize(window->size());
  mInstallDialog->setFilePath(filePath);
  mInstallDialog->show();
  mInstallDialog->raise();
}

void ManageView::onActionFinished(const QString& error) {
  Q_EMIT stopWait();
  if (!error.isEmpty()) SetPageError(mUi->errorLabel, error);
}

void ManageView::onShowManageError(const QString& message, const QString& /*buildId*/) {
  SetPageError(mUi->errorLabel, message);
}

} // namespace kv
