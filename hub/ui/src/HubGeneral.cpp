#include <LumerisHubTray/HubGeneral.h>

#include "ui_HubGeneral.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/HubWidget.h>
#include <LumerisHubTray/ManageView.h>
#include <LumerisHubTray/ParametersView.h>
#include <LumerisHubTray/ProjectView.h>
#include <LumerisHubTray/ServersTray.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountItem.h>
#include <HttpKit/HttpKitInit.h>
#include <qzGlView/qzDropShadowWidget.h>
#include <qzGlView/qzMovableObject.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QSizeGrip>

#include <algorithm>

namespace kv {

namespace {

/// Whether the known builds were ever filled: once per process, so that
/// the first list after start never raises a notification.
bool sSeenBuilds = false;

} // namespace

HubGeneral::HubGeneral(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::HubGeneral>()), mHandler(handler), mController(controller), mMover(std::make_unique<qz::qzMovableObject>()),
      mAccountMenu(std::make_unique<QMenu>()), mLocalServersMenu(std::make_unique<QMenu>()),
      mStartAction(std::make_unique<QAction>(tr("Start"))), mStopAction(std::make_unique<QAction>(tr("Stop"))),
      mRestartAction(std::make_unique<QAction>(tr("Restart"))) {
  mUi->setupUi(this);
  mMover->setAnchorObject(mUi->headerFrame, parent);
  mMover->setExpandOnDlbClick(false);

  QWidget* content = mUi->centralFrame;
  mProjectPage = new ProjectView(mHandler, mController, content);
  if (mController->usersHandler()->isLocalAccountAllowed())
    mManagePage = new ManageView(mHandler, mController, content);
  else
    mUi->manageButton->hide();
  mParametersPage = new ParametersView(mHandler, mController, content);
  for (QWidget* page : std::initializer_list<QWidget*>{mProjectPage, mManagePage, mParametersPage})
    if (page) mUi->mainLayout->addWidget(page);

  mUi->dropShadowFrame->setElevationLevel(0);
  mUi->untrustButton->hide();
  rebuildAccountMenu(true);
  mUi->accountButton->setMenu(mAccountMenu.get());

  connect(mHandler, &ConnectionHandler::stateChanged, this, &HubGeneral::onStateChanged, Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::localServersStatusChanged, this, &HubGeneral::onLocalServerStatusChanged,
          Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::buildsRefreshed, this, &HubGeneral::onBuildsRefreshed, Qt::QueuedConnection);
  connect(mProjectPage, &ProjectView::selectedProjectId, this, &HubGeneral::onProjectChanged, Qt::QueuedConnection);
  if (mManagePage) {
    connect(mManagePage, &ManageView::selectedProjectId, this, &HubGeneral::onProjectChanged, Qt::QueuedConnection);
    connect(mManagePage, &ManageView::startWait, this, &HubGeneral::startWait);
    connect(mManagePage, &ManageView::stopWait, this, &HubGeneral::stopWait);
  }
  connect(mParametersPage, &ParametersView::startWait, this, &HubGeneral::startWait);
  connect(mParametersPage, &ParametersView::stopWait, this, &HubGeneral::stopWait);
  connect(mStartAction.get(), &QAction::triggered, this, &HubGeneral::startLocalServers);
  connect(mStopAction.get(), &QAction::triggered, this, &HubGeneral::stopLocalServers);
  connect(mRestartAction.get(), &QAction::triggered, this, &HubGeneral::restartLocalServers);
  // The window has no frame: its size grip sits at the bottom of the right
  // margin column.
  mUi->rightMarginLayout->addWidget(new QSizeGrip(mUi->rightMarginFrame));
  mUi->localServerButton->setMenu(mLocalServersMenu.get());

  onLocalServerStatusChanged();
  mUi->lostDirectoryFrame->hide();
  showPage(QStringLiteral("Project"));
}

// The pages, the form and the menus go with the widget; the menus and
// actions before the buttons that show them.
HubGeneral::~HubGeneral() = default;

void HubGeneral::rebuildAccountMenu(bool withAccountInformation) {
  mAccountMenu->clear();
  if (withAccountInformation)
    mAccountMenu->addAction(tr("Account information\t"), mUi->parametersButton, &QPushButton::click);
  mAccountMenu->addSeparator();
  mAccountMenu->addAction(tr("Log out"), this, &HubGeneral::onSwitchAccount);
}

void HubGeneral::on_projectButton_clicked() { showPage(QStringLiteral("Project")); }
void HubGeneral::on_manageButton_clicked() { showPage(QStringLiteral("Manage")); }
void HubGeneral::on_parametersButton_clicked() { showPage(QStringLiteral("Parameters")); }

void HubGeneral::on_closeButton_clicked() {
  if (parentWidget()) parentWidget()->hide();
}

void HubGeneral::on_extensionButton_clicked() {
  if (QMenu* menu = mController->hubWidget()->helpMenu())
    menu->exec(mUi->extensionButton->mapToGlobal(mUi->extensionButton->rect().bottomLeft()));
}

int HubGeneral::currentPage() const {
  if (mUi->manageButton->isChecked()) return kManagePage;
  if (mUi->parametersButton->isChecked()) return kParametersPage;
  return kProjectPage;
}

void HubGeneral::showPage(const QString& actionName) {
  int bits = currentPage();
  if (actionName == QLatin1String("Project"))
    bits = kProjectPage;
  else if (actionName == QLatin1String("Manage"))
    bits = kManagePage;
  else if (actionName == QLatin1String("Parameters"))
    bits = kParametersPage;
  const bool local = mController->usersHandler()->isCurrentAccountLocal();
  mProjectPage->setVisible(bits & kProjectPage);
  if (mManagePage) mManagePage->setVisible(bits & kManagePage);
  mParametersPage->setVisible(bits & kParametersPage);
  mUi->projectButton->setChecked(bits & kProjectPage);
  mUi->manageButton->setChecked(bits & kManagePage);
  mUi->parametersButton->setChecked(bits & kParametersPage);
  mUi->parametersButton->setVisible(!local);
  mParametersPage->setVisible(mParametersPage->isVisibleTo(this) && !local);
  mProjectPage->setFocus();
  QWidget* window = parentWidget();
  if (window && window->isHidden()) {
    window->show();
    window->raise();
  }
}

void HubGeneral::showErrorOnPage(const QString& message) {
  switch (currentPage()) {
  case kProjectPage:
    mProjectPage->setErrorMessage(message);
    break;
  case kManagePage:
    if (mManagePage) mManagePage->onShowManageError(message);
    break;
  default:
    mParametersPage->showErrorMessage(message);
    break;
  }
}

QString HubGeneral::chooseProjectId() const {
  QString candidate = mCurrentProjectId;
  if (candidate.isEmpty()) {
    if (const client::AccountItem* account = mController->usersHandler()->currentAccount())
      candidate = account->getProjectId();
  }
  const tProjectSet& projects = mHandler->projects();
  const bool listed = std::any_of(projects.begin(), projects.end(),
                                  [&candidate](const auto& entry) { return entry.second == candidate; });
  if (listed) return candidate;
  return projects.empty() ? QString() : projects.begin()->second;
}

void HubGeneral::installPackedBuild(const QString& fileName) {
  showPage(QStringLiteral("Manage"));
  if (mManagePage) mManagePage->showInstallDialog(fileName);
}

void HubGeneral::onDirectoryConnectionChanged() { mUi->lostDirectoryFrame->hide(); }

void HubGeneral::onGoOnline() {}

void HubGeneral::forwardCurrentProject(bool isUserAction) {
  mProjectPage->onProjectChanged(mCurrentProjectId);
  if (mManagePage) mManagePage->onProjectChanged(mCurrentProjectId, isUserAction);
}

void HubGeneral::onProjectChanged(const QString& projectId, bool isUserAction) {
  if (!projectId.isEmpty()) mCurrentProjectId = projectId;
  mCurrentProjectId = chooseProjectId();
  forwardCurrentProject(isUserAction);
}

void HubGeneral::onBuildsRefreshed() {
  mCurrentProjectId = chooseProjectId();
  if (mHandler->hasDirectoryBuildList()) {
    const tProjectSet& projects = mHandler->projects();
    if (!sSeenBuilds) {
      sSeenBuilds = true;
      for (const auto& [name, id] : projects) mKnownBuilds[id] = mHandler->getProjectBuilds(id, false);
    } else {
      tKnownBuilds builds;
      QString message;
      for (const auto& [name, id] : projects) {
        std::vector<BuildEntry>& rows = builds[id] = mHandler->getProjectBuilds(id, false);
        const auto known = mKnownBuilds.find(id);
        if (known == mKnownBuilds.end()) {
          message += tr("New project %1 is available.\n").arg(name);
          continue;
        }
        // A set: a project may hold thousands of builds.
        QSet<QString> knownIds;
        knownIds.reserve(static_cast<int>(known->second.size()));
        for (const BuildEntry& old : known->second) knownIds.insert(old.mBuildId);
        const auto count = std::count_if(rows.begin(), rows.end(),
                                         [&knownIds](const BuildEntry& row) { return !knownIds.contains(row.mBuildId); });
        if (count >= 1)
          message += tr("%1 new build%2 is available for project %3.")
                         .arg(count)
                         .arg(count == 1 ? QString() : QStringLiteral("s"), name);
      }
      mKnownBuilds = std::move(builds);
      if (!message.isEmpty()) mController->tray()->onMsgShown(tr("3DAvavi Lumeris - Hub"), message);
    }
  }
  Q_EMIT mController->buildsRefreshed();
}

HubGeneral::ServersButton HubGeneral::LocalServersButton(int status, bool installed, bool current) {
  ServersButton button;
  button.mTooltip = tr("Local VAZ Manager server");
  switch (status) {
  case 0:
    button.mIconPath = QStringLiteral(":/icons/icons/localServer_disabled.png");
    button.mTooltip += tr(" stopping");
    break;
  case 1:
    button.mIconPath = QStringLiteral(":/icons/icons/localServer_Stoped.png");
    button.mTooltip += tr(" stopped");
    button.mStart = installed && current;
    break;
  case 2:
    button.mIconPath = QStringLiteral(":/icons/icons/localServer_disabled.png");
    button.mTooltip += tr(" starting");
    break;
  case 3:
    button.mIconPath = QStringLiteral(":/icons/icons/localServer.png");
    button.mTooltip += tr(" started");
    button.mStopAndRestart = true;
    break;
  default:
    button.mTooltip += tr("- Unknown state");
    break;
  }
  return button;
}

void HubGeneral::onLocalServerStatusChanged() {
  QString statusText;
  const int status = mHandler->getLocalServersStatus(statusText);
  bool current = false;
  const bool installed = mHandler->readLocalServerSettings(current);
  const ServersButton button = LocalServersButton(status, installed, current);
  mLocalServersMenu->clear();
  if (button.mStart) mLocalServersMenu->addAction(mStartAction.get());
  if (button.mStopAndRestart) {
    mLocalServersMenu->addAction(mStopAction.get());
    mLocalServersMenu->addAction(mRestartAction.get());
  }
  if ((status == 1 || status == 3) && property("userAction").toBool()) {
    Q_EMIT stopWait();
    setProperty("userAction", false);
  }
  mUi->localServerButton->setIcon(button.mIconPath.isEmpty() ? QIcon() : QIcon(button.mIconPath));
  mUi->localServerButton->setToolTip(button.mTooltip);
}

void HubGeneral::requestServers(bool (ConnectionHandler::*request)(QString&), int waitId, const QString& message) {
  setProperty("userAction", true);
  QString refusal;
  if ((mHandler->*request)(refusal)) Q_EMIT startWait(waitId, message, false, false);
}

void HubGeneral::startLocalServers() {
  requestServers(&ConnectionHandler::startLocalServers, 19, tr("Start servers"));
}
void HubGeneral::stopLocalServers() {
  requestServers(&ConnectionHandler::stopLocalServers, 20, tr("Stop servers"));
}
void HubGeneral::restartLocalServers() {
  requestServers(&ConnectionHandler::restartLocalServers, 21, tr("Restart servers"));
}

void HubGeneral::onSwitchAccount() { Q_EMIT actionCalled(QStringLiteral("Logout")); }

void HubGeneral::onStateChanged(int oldState, int newState) {
  mUi->untrustButton->setVisible(!qz::IsVerifySSLCertByDefault());
  if (oldState == 11 && newState == 3) {
    updateLogin();
    QString page = QStringLiteral("Project");
    mCurrentProjectId.clear();
    mCurrentProjectId = chooseProjectId();
    client::AccountItem* account = mController->usersHandler()->currentAccount();
    if (account) {
      if (account->isLocalAccountItem() && mHandler->projects().empty()) page = QStringLiteral("Manage");
      connect(account, &client::AccountItem::changed, this, &HubGeneral::updateLogin, Qt::UniqueConnection);
    }
    showPage(page);
    rebuildAccountMenu(!mController->usersHandler()->isCurrentAccountLocal());
    mCurrentProjectId = chooseProjectId();
    forwardCurrentProject(false);
  } else if (oldState == 12 && newState == 3) {
    showPage(QStringLiteral("Project"));
  } else if (newState == 1 || newState == 2) {
    mCurrentProjectId.clear();
  }
}

void HubGeneral::updateLogin() {
  const client::AccountItem* account = mController->usersHandler()->currentAccount();
  if (!account) return;
  mUi->accountButton->setIcon(QIcon(account->getPicturePath()));
  mUi->connectionMode->setProperty("class", QStringLiteral("textMedium"));
  bool current = false;
  const bool installed = mHandler->readLocalServerSettings(current);
  if (account->isLocalAccountItem()) {
    mUi->connectionMode->setText(tr("STANDALONE"));
  } else if (!installed || current) {
    mUi->connectionMode->setText(QString());
  } else {
    mUi->connectionMode->setProperty("class", QStringLiteral("textError"));
    mUi->connectionMode->setText(tr("Local VAZ Manager is out of date"));
  }
  mUi->localServerButton->setVisible(installed);
  mUi->connectionMode->setStyleSheet(mUi->connectionMode->styleSheet());
}

} // namespace kv
