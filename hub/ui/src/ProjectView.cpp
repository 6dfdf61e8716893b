#include <LumerisHubTray/ProjectView.h>

#include "ui_ProjectView.h"

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountItem.h>
#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzQtUtils.h>

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QSignalBlocker>

namespace kv {

namespace {

// The positions in a build item's user data.
enum BuildData { kBuildId = 0, kBuildKind = 1, kBuildReady = 2, kBuildDownloadable = 3 };

const char* const kBuildErrorClass = "comboBoxBuildError";

} // namespace

ProjectView::ProjectView(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ProjectView>()), mHandler(handler), mController(controller),
      mMenu(new QMenu(this)) {
  mUi->setupUi(this);
  mSynchronizeAction = mMenu->addAction(tr("Synchronize builds"), this, &ProjectView::synchronizeBuilds);
  mDownloadAction = mMenu->addAction(tr("Download parcela file"), this, &ProjectView::downloadParcela);
  connect(mHandler, &ConnectionHandler::stateChanged, this, &ProjectView::onStateChanged);
  connect(mHandler, &ConnectionHandler::clientConnected, this, &ProjectView::setErrorMessage);
  connect(mHandler, &ConnectionHandler::databaseOpened, this, &ProjectView::setErrorMessage);
  connect(mController, &HubController::buildsCleared, this, &ProjectView::onClearBuilds);
  connect(mController, &HubController::buildsRefreshed, this, &ProjectView::onBuildsRefreshed);
  setErrorMessage(QString());
  // The loader covers START while the page waits.
  mUi->waitFrame->setParent(mUi->startButton);
}

ProjectView::~ProjectView() = default;

QString ProjectView::BuildItemText(const BuildEntry& row) {
  QString text = QStringLiteral("%1 - %2").arg(
      row.mComment,
      qz::qzQtUtils::HumanizeDateTime(static_cast<std::uint64_t>(row.mGenerationDate.toSecsSinceEpoch()), true));
  if (row.mKind != BuildEntry::kDistant) text += QStringLiteral(" [Local]");
  if (row.mStatus != BuildEntry::kStatusPublished) text += QStringLiteral(" - on error");
  return text;
}

void ProjectView::onClearBuilds() {
  {
    const QSignalBlocker projectsBlocker(mUi->dmuComboBox);
    const QSignalBlocker buildsBlocker(mUi->buildsComboBox);
    mUi->dmuComboBox->clearCombo();
    mUi->buildsComboBox->clearCombo();
  }
  updateStartButton();
}

void ProjectView::onBuildsRefreshed() {
  onClearBuilds();
  const tProjectSet& projects = mHandler->projects();
  if (projects.empty()) return;
  {
    const QSignalBlocker blocker(mUi->dmuComboBox);
    for (const auto& [name, id] : projects) mUi->dmuComboBox->addItem(name, id);
    mUi->dmuComboBox->sort();
  }
  onProjectChanged(mController->currentProject());
}

void ProjectView::onProjectChanged(const QString& projectId) {
  if (mUi->dmuComboBox->count() == 0) {
    const QSignalBlocker blocker(mUi->buildsComboBox);
    mUi->buildsComboBox->clearCombo();
    return;
  }
  QString project = projectId;
  {
    const QSignalBlocker blocker(mUi->dmuComboBox);
    int index = mUi->dmuComboBox->findData(projectId);
    if (index < 0) {
      index = 0;
      project = mUi->dmuComboBox->itemData(0).toString();
    }
    mUi->dmuComboBox->setCurrentIndex(index);
  }
  mUi->buildsComboBox->blockSignals(true);
  mUi->buildsComboBox->clearCombo();
  if (client::AccountItem* account = mController->usersHandler()->currentAccount()) {
    const bool distantRemembered = account->isDistantBuild();
    const std::vector<BuildEntry> rows = mHandler->getProjectBuilds(project, !distantRemembered);
    int selected = 0;
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const BuildEntry& row = rows[n];
      const bool ready = row.mStatus == BuildEntry::kStatusPublished;
      mUi->buildsComboBox->addItem(BuildItemText(row), QVariantList{row.mBuildId, row.mKind, ready, row.mMayDownload && row.mHasPack});
      const int last = mUi->buildsComboBox->count() - 1;
      if (ready)
        mUi->buildsComboBox->removeClass(last, QString::fromLatin1(kBuildErrorClass));
      else
        mUi->buildsComboBox->addClass(last, QString::fromLatin1(kBuildErrorClass));
      if (!account->isStartOnLastBuild() && row.mBuildId == account->getBuildId() &&
          (row.mKind == BuildEntry::kDistant) == distantRemembered)
        selected = static_cast<int>(n);
    }
    if (mUi->buildsComboBox->count() > 0) mUi->buildsComboBox->setCurrentIndex(selected);
  }
  mUi->buildsComboBox->blockSignals(false);
  setStyleSheet(styleSheet());
  updateStartButton();
}

void ProjectView::on_dmuComboBox_currentIndexChanged(int index) {
  Q_EMIT selectedProjectId(mUi->dmuComboBox->itemData(index).toString(), true);
}

void ProjectView::on_buildsComboBox_currentIndexChanged(int /*index*/) { updateStartButton(); }

void ProjectView::updateStartButton() {
  const int index = mUi->buildsComboBox->currentIndex();
  const QVariantList data = index >= 0 ? mUi->buildsComboBox->itemData(index).toList() : QVariantList();
  const bool startable = mHandler->currentState() == 3 && mUi->buildsComboBox->count() > 0 && data.size() > kBuildDownloadable &&
                         data.at(kBuildReady).toBool();
  mUi->startButton->setEnabled(startable);
  mDownloadAction->setEnabled(startable && data.at(kBuildDownloadable).toBool());
}

QString ProjectView::currentBuild(int& kind) const {
  const int index = mUi->buildsComboBox->currentIndex();
  if (index < 0) return QString();
  const QVariantList data = mUi->buildsComboBox->itemData(index).toList();
  if (data.size() <= kBuildKind) return QString();
  kind = data.at(kBuildKind).toInt();
  return data.at(kBuildId).toString();
}

void ProjectView::on_startButton_clicked() {
  const int projectIndex = mUi->dmuComboBox->currentIndex();
  if (projectIndex < 0) return;
  startWaiter();
  int kind = 0;
  const QString buildId = currentBuild(kind);
  QString error;
  if (!mHandler->openDatabase(mUi->dmuComboBox->itemData(projectIndex).toString(), buildId, kind, error)) {
    mUi->errorLabel->setText(error);
    mUi->errorLabel->setVisible(!error.isEmpty());
    stopWaiter();
  }
}

void ProjectView::downloadParcela() {
  int kind = 0;
  const QString buildId = currentBuild(kind);
  QString error;
  if (kind != BuildEntry::kDistant)
    error = tr("Unable to download local installed parcela build.");
  else
    mHandler->downloadParcela(buildId, error);
  if (!error.isEmpty()) setErrorMessage(error);
}

void ProjectView::synchronizeBuilds() {
  QString error;
  mHandler->refreshBuildList(error);
  if (!error.isEmpty()) setErrorMessage(error);
}

void ProjectView::setErrorMessage(const QString& text) {
  mUi->errorLabel->setText(text);
  mUi->errorLabel->setVisible(!text.isEmpty());
  stopWaiter();
}

void ProjectView::onStateChanged(int /*oldState*/, int newState) {
  updateStartButton();
  if (newState != 3) return;
  setErrorMessage(QString());
  onBuildsRefreshed();
  stopWaiter();
}

void ProjectView::startWaiter() {
  mUi->waitFrame->resize(mUi->startButton->size());
  mUi->waitFrame->show();
  mUi->startButton->setEnabled(false);
  mUi->startButton->setText(QString());
}

void ProjectView::stopWaiter() {
  mUi->waitFrame->hide();
  mUi->startButton->setEnabled(true);
  mUi->startButton->setText(tr("START"));
  updateStartButton();
}

void ProjectView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    on_startButton_clicked();
  else
    event->ignore();
}

void ProjectView::contextMenuEvent(QContextMenuEvent* event) { mMenu->popup(event->globalPos()); }

} // namespace kv
