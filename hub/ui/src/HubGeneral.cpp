#include <LumerisHubTray/HubGeneral.h>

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
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSizeGrip>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

/// Whether the known builds were ever filled: once per process, so that
/// the first list after start never raises a notification.
bool sSeenBuilds = false;

const char* const kFrameStyle =
    ".hubTabButton { background: transparent; padding: 8px 12px; border: none;"
    " border-bottom: 6px solid transparent; color: #CCC; }"
    ".hubTabButton:hover { background: rgba(204,204,204,38); }"
    ".hubTabButton:checked { border-bottom-color: #4B6896; color: white; }"
    ".hubTabButton:pressed { background: rgba(204,204,204,64); }"
    ".hubTabButton:disabled { background: transparent; color: rgba(255,255,255,64); }"
    "#accountButton { border: 2px solid transparent; border-radius: 3px; }"
    "#accountButton:hover { border-color: rgb(192,192,192); }"
    "#lostErrorFrame { background: white; border-radius: 6px; }";

QPushButton* headerButton(const char* name, const char* iconPath, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  if (iconPath) button->setIcon(QIcon(QString::fromLatin1(iconPath)));
  button->setFixedSize(28, 28);
  return button;
}

QPushButton* tabButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setMinimumSize(125, 32);
  button->setCheckable(true);
  button->setProperty("class", QStringList{QStringLiteral("textMedium"), QStringLiteral("hubTabButton")});
  return button;
}

} // namespace

HubGeneral::HubGeneral(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mHandler(handler), mController(controller), mMover(std::make_unique<qz::qzMovableObject>()),
      mAccountMenu(std::make_unique<QMenu>()), mLocalServersMenu(std::make_unique<QMenu>()),
      mStartAction(std::make_unique<QAction>(tr("Start"))), mStopAction(std::make_unique<QAction>(tr("Stop"))),
      mRestartAction(std::make_unique<QAction>(tr("Restart"))) {
  buildForm();
  mMover->setAnchorObject(mHeaderFrame, parent);
  mMover->setExpandOnDlbClick(false);

  auto* content = findChild<QWidget*>(QStringLiteral("centralFrame"));
  mProjectPage = new ProjectView(mHandler, mController, content);
  if (mController->usersHandler()->isLocalAccountAllowed())
    mManagePage = new ManageView(content);
  else
    mManageButton->hide();
  mParametersPage = new ParametersView(content);
  for (QWidget* page : std::initializer_list<QWidget*>{mProjectPage, mManagePage, mParametersPage})
    if (page) content->layout()->addWidget(page);

  mUntrustButton->hide();
  rebuildAccountMenu(true);
  mAccountButton->setMenu(mAccountMenu.get());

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
  mLocalServerButton->setMenu(mLocalServersMenu.get());

  onLocalServerStatusChanged();
  mLostDirectoryFrame->hide();
  showPage(QStringLiteral("Project"));
}

// The pages, the form and the menus go with the widget; the menus and
// actions before the buttons that show them.
HubGeneral::~HubGeneral() = default;

void HubGeneral::buildForm() {
  setObjectName(QStringLiteral("HubGeneral"));
  setProperty("class", QStringLiteral("defaultBack"));
  setStyleSheet(QString::fromLatin1(kFrameStyle));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* shadow = new qz::qzDropShadowWidget(this);
  shadow->setObjectName(QStringLiteral("dropShadowFrame"));
  shadow->setElevationLevel(0);
  outer->addWidget(shadow);
  auto* column = new QVBoxLayout(shadow);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  mHeaderFrame = new QFrame(shadow);
  mHeaderFrame->setObjectName(QStringLiteral("headerFrame"));
  mHeaderFrame->setProperty("class", QStringLiteral("defaultBack"));
  auto* header = new QHBoxLayout(mHeaderFrame);
  auto* logo = new QLabel(mHeaderFrame);
  logo->setPixmap(QPixmap(QStringLiteral(":/logo/Logo/miniLogo.png")));
  logo->setMaximumSize(24, 24);
  logo->setScaledContents(true);
  header->addWidget(logo);
  header->addWidget(new QLabel(QStringLiteral("3DAvavi Lumeris"), mHeaderFrame));
  mConnectionMode = new QLabel(tr("OFFLINE"), mHeaderFrame);
  mConnectionMode->setObjectName(QStringLiteral("connectionMode"));
  mConnectionMode->setProperty("class", QStringLiteral("textMedium"));
  header->addWidget(mConnectionMode);
  header->addStretch(1);
  mUntrustButton = headerButton("untrustButton", ":/icons/icons/lockOpen.png", mHeaderFrame);
  mUntrustButton->setEnabled(false);
  mUntrustButton->setToolTip(tr("SSL peer verification is disabled."));
  mLocalServerButton = headerButton("localServerButton", ":/icons/icons/localServer.png", mHeaderFrame);
  mExtensionButton = headerButton("extensionButton", ":/icons/icons/extension.png", mHeaderFrame);
  mExtensionButton->setToolTip(tr("Extensions"));
  mExtensionButton->setProperty("class", QStringLiteral("iconButton"));
  auto* closeButton = new QPushButton(mHeaderFrame);
  closeButton->setObjectName(QStringLiteral("closeButton"));
  closeButton->setMaximumSize(28, 28);
  for (QWidget* button : {static_cast<QWidget*>(mUntrustButton), static_cast<QWidget*>(mLocalServerButton),
                          static_cast<QWidget*>(mExtensionButton), static_cast<QWidget*>(closeButton)})
    header->addWidget(button);
  column->addWidget(mHeaderFrame);

  auto* tabs = new QHBoxLayout();
  mProjectButton = tabButton("projectButton", tr("PROJECT"), shadow);
  mManageButton = tabButton("manageButton", tr("MANAGE"), shadow);
  mParametersButton = tabButton("parametersButton", tr("PROFILE"), shadow);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (QPushButton* button : {mProjectButton, mManageButton, mParametersButton}) {
    group->addButton(button);
    tabs->addWidget(button);
  }
  mProjectButton->setChecked(true);
  tabs->addStretch(1);
  mAccountButton = new QPushButton(shadow);
  mAccountButton->setObjectName(QStringLiteral("accountButton"));
  mAccountButton->setFixedSize(36, 36);
  mAccountButton->setStyleSheet(QStringLiteral("padding:0px 6px;"));
  tabs->addWidget(mAccountButton);
  column->addLayout(tabs);

  mLostDirectoryFrame = new QWidget(shadow);
  mLostDirectoryFrame->setObjectName(QStringLiteral("lostDirectoryFrame"));
  auto* lostLayout = new QHBoxLayout(mLostDirectoryFrame);
  auto* banner = new QFrame(mLostDirectoryFrame);
  banner->setObjectName(QStringLiteral("lostErrorFrame"));
  banner->setProperty("class", QStringLiteral("popupEditor"));
  auto* bannerLayout = new QHBoxLayout(banner);
  auto* bannerIcon = new QLabel(banner);
  bannerIcon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/application_error_black.png")));
  bannerLayout->addWidget(bannerIcon);
  auto* bannerText = new QLabel(tr("The connection with the directory has been lost."), banner);
  bannerText->setStyleSheet(QStringLiteral("color:black;"));
  bannerText->setProperty("class", QStringLiteral("textMedium"));
  bannerLayout->addWidget(bannerText, 1);
  lostLayout->addWidget(banner);
  mLostDirectoryFrame->hide();
  column->addWidget(mLostDirectoryFrame);

  auto* mainContent = new QWidget(shadow);
  mainContent->setObjectName(QStringLiteral("mainContent"));
  auto* contentRow = new QHBoxLayout(mainContent);
  contentRow->setContentsMargins(0, 0, 0, 0);
  contentRow->addSpacing(18);
  auto* centralFrame = new QFrame(mainContent);
  centralFrame->setObjectName(QStringLiteral("centralFrame"));
  auto* mainLayout = new QVBoxLayout(centralFrame);
  mainLayout->setObjectName(QStringLiteral("mainLayout"));
  contentRow->addWidget(centralFrame, 1);
  // The window has no frame: its size grip sits at the bottom of the right
  // margin column.
  auto* rightMargin = new QVBoxLayout();
  rightMargin->addStretch(1);
  auto* grip = new QSizeGrip(mainContent);
  grip->setFixedSize(18, 18);
  rightMargin->addWidget(grip);
  contentRow->addLayout(rightMargin);
  column->addWidget(mainContent, 1);

  QMetaObject::connectSlotsByName(this);
}

void HubGeneral::rebuildAccountMenu(bool withAccountInformation) {
  mAccountMenu->clear();
  if (withAccountInformation)
    mAccountMenu->addAction(tr("Account information\t"), mParametersButton, &QPushButton::click);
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
    menu->exec(mExtensionButton->mapToGlobal(mExtensionButton->rect().bottomLeft()));
}

int HubGeneral::currentPage() const {
  if (mManageButton->isChecked()) return kManagePage;
  if (mParametersButton->isChecked()) return kParametersPage;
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
  mProjectButton->setChecked(bits & kProjectPage);
  mManageButton->setChecked(bits & kManagePage);
  mParametersButton->setChecked(bits & kParametersPage);
  mParametersButton->setVisible(!local);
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

void HubGeneral::onDirectoryConnectionChanged() { mLostDirectoryFrame->hide(); }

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
        const auto count = std::count_if(rows.begin(), rows.end(), [&known](const BuildEntry& row) {
          return std::none_of(known->second.begin(), known->second.end(),
                              [&row](const BuildEntry& old) { return old.mBuildId == row.mBuildId; });
        });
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
  mLocalServerButton->setIcon(button.mIconPath.isEmpty() ? QIcon() : QIcon(button.mIconPath));
  mLocalServerButton->setToolTip(button.mTooltip);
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
  mUntrustButton->setVisible(!qz::IsVerifySSLCertByDefault());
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
  mAccountButton->setIcon(QIcon(account->getPicturePath()));
  mConnectionMode->setProperty("class", QStringLiteral("textMedium"));
  bool current = false;
  const bool installed = mHandler->readLocalServerSettings(current);
  if (account->isLocalAccountItem()) {
    mConnectionMode->setText(tr("STANDALONE"));
  } else if (!installed || current) {
    mConnectionMode->setText(QString());
  } else {
    mConnectionMode->setProperty("class", QStringLiteral("textError"));
    mConnectionMode->setText(tr("Local VAZ Manager is out of date"));
  }
  mLocalServerButton->setVisible(installed);
  mConnectionMode->setStyleSheet(mConnectionMode->styleSheet());
}

} // namespace kv
