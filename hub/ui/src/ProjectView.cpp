#include <LumerisHubTray/ProjectView.h>

#include <LumerisHubTray/BuildEntry.h>
#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountItem.h>
#include <qzGlView/qzComboBox.h>
#include <qzGlView/qzLoaderWidget.h>
#include <qzGlView/qzQtUtils.h>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv {

namespace {

// The positions in a build item's user data.
enum BuildData { kBuildId = 0, kBuildKind = 1, kBuildReady = 2, kBuildDownloadable = 3 };

const char* const kBuildErrorClass = "comboBoxBuildError";

/// One list with its icon in a 42-pixel frame of the page's panel.
QFrame* listFrame(const char* iconPath, qz::qzComboBox* list, QWidget* parent) {
  auto* frame = new QFrame(parent);
  frame->setProperty("class", QStringLiteral("containerBackground"));
  frame->setFixedHeight(42);
  auto* layout = new QHBoxLayout(frame);
  layout->setContentsMargins(9, 0, 0, 0);
  auto* icon = new QLabel(frame);
  icon->setPixmap(QPixmap(QString::fromLatin1(iconPath)));
  icon->setFixedSize(24, 24);
  icon->setScaledContents(true);
  layout->addWidget(icon);
  list->setParent(frame);
  list->setProperty("class", QStringLiteral("borderlessComboBox"));
  layout->addWidget(list, 1);
  return frame;
}

} // namespace

ProjectView::ProjectView(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mHandler(handler), mController(controller), mMenu(new QMenu(this)) {
  buildForm();
  mSynchronizeAction = mMenu->addAction(tr("Synchronize builds"), this, &ProjectView::synchronizeBuilds);
  mDownloadAction = mMenu->addAction(tr("Download parcela file"), this, &ProjectView::downloadParcela);
  connect(mHandler, &ConnectionHandler::stateChanged, this, &ProjectView::onStateChanged);
  connect(mHandler, &ConnectionHandler::clientConnected, this, &ProjectView::setErrorMessage);
  connect(mHandler, &ConnectionHandler::databaseOpened, this, &ProjectView::setErrorMessage);
  connect(mController, &HubController::buildsCleared, this, &ProjectView::onClearBuilds);
  connect(mController, &HubController::buildsRefreshed, this, &ProjectView::onBuildsRefreshed);
  setErrorMessage(QString());
}

ProjectView::~ProjectView() = default;

void ProjectView::buildForm() {
  setObjectName(QStringLiteral("ProjectView"));
  setProperty("class", QStringLiteral("defaultBack"));
  auto* outer = new QHBoxLayout(this);
  auto* panel = new QWidget(this);
  panel->setMinimumWidth(450);
  outer->addStretch(1);
  outer->addWidget(panel, 2);
  outer->addStretch(1);
  auto* layout = new QVBoxLayout(panel);
  layout->addStretch(1);

  mProjects = new qz::qzComboBox(panel);
  mProjects->setObjectName(QStringLiteral("dmuComboBox"));
  mProjects->addItem(tr("Select your project"));
  layout->addWidget(listFrame(":/icons/icons/project.png", mProjects, panel));
  mBuilds = new qz::qzComboBox(panel);
  mBuilds->setObjectName(QStringLiteral("buildsComboBox"));
  layout->addWidget(listFrame(":/icons/icons/builds.png", mBuilds, panel));
  setTabOrder(mProjects, mBuilds);

  mErrorLabel = new QLabel(panel);
  mErrorLabel->setObjectName(QStringLiteral("errorLabel"));
  mErrorLabel->setStyleSheet(QStringLiteral("font-size:11pt;"));
  mErrorLabel->setProperty("class", QStringLiteral("textError"));
  mErrorLabel->setWordWrap(true);
  layout->addWidget(mErrorLabel);

  mStartButton = new QPushButton(tr("START"), panel);
  mStartButton->setObjectName(QStringLiteral("startButton"));
  mStartButton->setProperty("class", QStringList{QStringLiteral("raisedButton"), QStringLiteral("textMedium")});
  mStartButton->setMinimumHeight(42);
  layout->addWidget(mStartButton);
  layout->addStretch(1);

  // The loader covers START while the page waits.
  mWaitFrame = new QWidget(mStartButton);
  mWaitFrame->setObjectName(QStringLiteral("waitFrame"));
  auto* waitLayout = new QHBoxLayout(mWaitFrame);
  waitLayout->setContentsMargins(0, 0, 0, 0);
  auto* loader = new qz::LoaderWidget(mWaitFrame);
  loader->setMinimumSize(32, 32);
  waitLayout->addWidget(loader, 0, Qt::AlignCenter);

  QMetaObject::connectSlotsByName(this);
}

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
    const QSignalBlocker projectsBlocker(mProjects);
    const QSignalBlocker buildsBlocker(mBuilds);
    mProjects->clearCombo();
    mBuilds->clearCombo();
  }
  updateStartButton();
}

void ProjectView::onBuildsRefreshed() {
  onClearBuilds();
  const tProjectSet& projects = mHandler->projects();
  if (projects.empty()) return;
  {
    const QSignalBlocker blocker(mProjects);
    for (const auto& [name, id] : projects) mProjects->addItem(name, id);
    mProjects->sort();
  }
  onProjectChanged(mController->currentProject());
}

void ProjectView::onProjectChanged(const QString& projectId) {
  if (mProjects->count() == 0) {
    const QSignalBlocker blocker(mBuilds);
    mBuilds->clearCombo();
    return;
  }
  QString project = projectId;
  {
    const QSignalBlocker blocker(mProjects);
    int index = mProjects->findData(projectId);
    if (index < 0) {
      index = 0;
      project = mProjects->itemData(0).toString();
    }
    mProjects->setCurrentIndex(index);
  }
  mBuilds->blockSignals(true);
  mBuilds->clearCombo();
  if (client::AccountItem* account = mController->usersHandler()->currentAccount()) {
    const bool distantRemembered = account->isDistantBuild();
    const std::vector<BuildEntry> rows = mHandler->getProjectBuilds(project, !distantRemembered);
    int selected = 0;
    for (std::size_t n = 0; n < rows.size(); ++n) {
      const BuildEntry& row = rows[n];
      const bool ready = row.mStatus == BuildEntry::kStatusPublished;
      mBuilds->addItem(BuildItemText(row), QVariantList{row.mBuildId, row.mKind, ready, row.mMayDownload && row.mHasPack});
      const int last = mBuilds->count() - 1;
      if (ready)
        mBuilds->removeClass(last, QString::fromLatin1(kBuildErrorClass));
      else
        mBuilds->addClass(last, QString::fromLatin1(kBuildErrorClass));
      if (!account->isStartOnLastBuild() && row.mBuildId == account->getBuildId() &&
          (row.mKind == BuildEntry::kDistant) == distantRemembered)
        selected = static_cast<int>(n);
    }
    if (mBuilds->count() > 0) mBuilds->setCurrentIndex(selected);
  }
  mBuilds->blockSignals(false);
  setStyleSheet(styleSheet());
  updateStartButton();
}

void ProjectView::on_dmuComboBox_currentIndexChanged(int index) {
  Q_EMIT selectedProjectId(mProjects->itemData(index).toString(), true);
}

void ProjectView::on_buildsComboBox_currentIndexChanged(int /*index*/) { updateStartButton(); }

void ProjectView::updateStartButton() {
  const int index = mBuilds->currentIndex();
  const QVariantList data = index >= 0 ? mBuilds->itemData(index).toList() : QVariantList();
  const bool startable = mHandler->currentState() == 3 && mBuilds->count() > 0 && data.size() > kBuildDownloadable &&
                         data.at(kBuildReady).toBool();
  mStartButton->setEnabled(startable);
  mDownloadAction->setEnabled(startable && data.at(kBuildDownloadable).toBool());
}

QString ProjectView::currentBuild(int& kind) const {
  const int index = mBuilds->currentIndex();
  if (index < 0) return QString();
  const QVariantList data = mBuilds->itemData(index).toList();
  if (data.size() <= kBuildKind) return QString();
  kind = data.at(kBuildKind).toInt();
  return data.at(kBuildId).toString();
}

void ProjectView::on_startButton_clicked() {
  const int projectIndex = mProjects->currentIndex();
  if (projectIndex < 0) return;
  startWaiter();
  int kind = 0;
  const QString buildId = currentBuild(kind);
  QString error;
  if (!mHandler->openDatabase(mProjects->itemData(projectIndex).toString(), buildId, kind, error)) {
    mErrorLabel->setText(error);
    mErrorLabel->setVisible(!error.isEmpty());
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
  mErrorLabel->setText(text);
  mErrorLabel->setVisible(!text.isEmpty());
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
  mWaitFrame->resize(mStartButton->size());
  mWaitFrame->show();
  mStartButton->setEnabled(false);
  mStartButton->setText(QString());
}

void ProjectView::stopWaiter() {
  mWaitFrame->hide();
  mStartButton->setEnabled(true);
  mStartButton->setText(tr("START"));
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
