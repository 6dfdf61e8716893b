#include <LumerisHubTray/ServersTray.h>

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/UsersHandler.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSignalMapper>

namespace kv {

namespace {
const char* const kIconPath = ":/logo/Logo/miniLogo.png";
constexpr int kBalloonMs = 10000;
} // namespace

ServersTray::ServersTray(ConnectionHandler* handler, UsersHandler* users)
    : mMenu(std::make_unique<QMenu>()), mSignalMapper(std::make_unique<QSignalMapper>()),
      mConnectionHandler(handler), mUsersHandler(users) {
  auto addEntry = [this](const char* text, const char* actionName) {
    auto* action = new QAction(tr(text), this);
    connect(action, &QAction::triggered, mSignalMapper.get(), qOverload<>(&QSignalMapper::map));
    mSignalMapper->setMapping(action, QString::fromLatin1(actionName));
    return action;
  };
  mLoginAction = addEntry("Login", "Login");
  mLogoutAction = addEntry("Log out", "Logout");
  mProjectAction = addEntry("Project", "Project");
  mManageAction = addEntry("Manage", "Manage");
  mProfileAction = addEntry("Profil", "Parameters");
  mShowLogAction = addEntry("3DAvavi \u25ca log", "ShowLog");
  mExitAction = addEntry("Exit", "Exit");

  mTrayIcon = std::make_unique<QSystemTrayIcon>();
  connect(mTrayIcon.get(), &QSystemTrayIcon::activated, this, &ServersTray::onTrayIconActivated);
  mTrayIcon->setContextMenu(mMenu.get());
  mTrayIcon->hide();
  connect(mSignalMapper.get(), &QSignalMapper::mappedString, this, &ServersTray::actionCalled);
  mTrayIcon->setIcon(QIcon(QString::fromLatin1(kIconPath)));
  mTrayIcon->setToolTip(QString());
  if (!mTrayIcon->isVisible()) mTrayIcon->show();

  connect(mConnectionHandler, &ConnectionHandler::stateChanged, this, &ServersTray::onStateChanged,
          Qt::QueuedConnection);
  connect(mConnectionHandler, &ConnectionHandler::localServersStatusChanged, this,
          &ServersTray::updateTrayMenu, Qt::QueuedConnection);
}

ServersTray::~ServersTray() {
  // The menu goes before the actions it lists; the icon before its menu.
  mTrayIcon.reset();
  mMenu.reset();
}

void ServersTray::onMsgShown(const QString& pMsgTitle, const QString& pMsg) {
  mLastMsgTitle = pMsgTitle;
  mLastMsg = pMsg;
  mTrayIcon->showMessage(pMsgTitle, pMsg, QSystemTrayIcon::Information, kBalloonMs);
}

void ServersTray::onStateChanged(int /*pOldState*/, int /*pNewState*/) { updateTrayMenu(); }

void ServersTray::updateTrayMenu() {
  const int state = mConnectionHandler->currentState();
  const bool signedOut = state == 1 || state == 2;
  mTrayIcon->setVisible(!signedOut);
  mMenu->clear();
  if (signedOut) {
    mMenu->addAction(mLoginAction);
  } else if (state == 3) {
    mMenu->addAction(mProjectAction);
    mMenu->addAction(mManageAction);
    if (!mUsersHandler->isCurrentAccountLocal()) mMenu->addAction(mProfileAction);
  } else {
    return;
  }
  mMenu->addSeparator();
  mMenu->addAction(mShowLogAction);
  mMenu->addSeparator();
  if (state == 3) mMenu->addAction(mLogoutAction);
  mMenu->addAction(mExitAction);
}

void ServersTray::onTrayIconActivated(QSystemTrayIcon::ActivationReason pActiveReason) {
  if (pActiveReason == QSystemTrayIcon::Trigger) Q_EMIT activated();
}

} // namespace kv
