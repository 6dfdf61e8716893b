#include <LumerisHubTray/HubWidget.h>

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/DesktopOpener.h>
#include <LumerisHubTray/GetExpirationDate.h>
#include <LumerisHubTray/ExtensionsWidget.h>
#include <LumerisHubTray/HubGeneral.h>
#include <LumerisHubTray/Login.h>
#include <LumerisHubTray/Splashscreen.h>
#include <LumerisHubTray/WaitWidget.h>

#include <AppWidgetKit/AboutDialog.h>
#include <qzGlView/qzMessageBox.h>
#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>
#include <qzSystem/qzSystemUtils.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QUrl>

namespace kv {

namespace {

const char* const kWindowStyle =
    ".roundButton { border-radius: 16px; border: 2px solid white; }"
    ".roundButton:disabled { border-color: #7f7f7f; }"
    ".roundButton:checked { border-color: #4B6896; }"
    ".containerBackground { background: rgba(255,255,255,30); border-radius: 3px; }"
    ".parameterHeader { font-size: 14pt; }"
    ".parameterSection { background: #424242; }";

/// The user manual, in the "manual" folder beside the program.
QString userManualPath() {
  return QDir(QString::fromStdString(qz::qzSystemUtils::GetProgramFolder()))
      .filePath(QStringLiteral("manual/3D Trivo Lumeris User manual.pdf"));
}

} // namespace

HubWidget::HubWidget(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), mHandler(handler), mController(controller) {
  setObjectName(QStringLiteral("HubWidget"));
  setWindowTitle(QStringLiteral("3DAvavi Lumeris"));
  setProperty("class", QStringLiteral("defaultBack"));
  setStyleSheet(QString::fromLatin1(kWindowStyle));
  setMinimumSize(900, 600);
  resize(900, 600);
  auto* layout = new QHBoxLayout(this);
  layout->setSpacing(0);
  layout->setContentsMargins(0, 0, 0, 0);
  mWaitWidget = new WaitWidget(mHandler, this);
  mWaitWidget->startWait(1, tr("Initializing"), false, false);
  connect(mHandler, &ConnectionHandler::parcelaInstalled, this, &HubWidget::dispatchErrorMessage);
}

HubWidget::~HubWidget() { delete mSplashPage; }

void HubWidget::initializePages() {
  if (mLoginPage) return;
  mLoginPage = new Login(mHandler, mController, this);
  mGeneralFrame = new HubGeneral(mHandler, mController, this);
  mSplashPage = new Splashscreen(mHandler, mController);
  mDatePicker = new GetExpirationDate(this);
  mDatePicker->hide();
  mExtensionsPanel = new ExtensionsWidget(mHandler, this);
  mHelpMenu = new QMenu(this);
  mHelpMenu->addAction(QIcon(QStringLiteral(":/icons/icons/extensions.png")), tr("Extensions"), this,
                       &HubWidget::onExtensionAction);
  mHelpMenu->addAction(QIcon(QStringLiteral(":/icons/icons/help.png")), tr("User manual"), this,
                       &HubWidget::onUserManualAction);
  mHelpMenu->addSeparator();
  mHelpMenu->addAction(tr("About"), this, &HubWidget::onAboutAction);
  mAboutDialog = new client::AboutDialog(nullptr, this);
  mLoginPage->setHelpMenu(mHelpMenu);

  layout()->addWidget(mLoginPage);
  layout()->addWidget(mGeneralFrame);
  mLoginPage->hide();
  mGeneralFrame->hide();
  mSplashPage->hide();
  mExtensionsPanel->hide();
  mAboutDialog->hide();
  mWaitWidget->stopWait();
  applyState(mHandler->currentState());

  connect(mHandler, &ConnectionHandler::stateChanged, this, &HubWidget::onStateChanged, Qt::QueuedConnection);
  connect(mLoginPage, &Login::startWait, mWaitWidget, &WaitWidget::startWait);
  connect(mLoginPage, &Login::stopWait, mWaitWidget, &WaitWidget::stopWait);
  connect(mGeneralFrame, &HubGeneral::startWait, mWaitWidget, &WaitWidget::startWait);
  connect(mGeneralFrame, &HubGeneral::stopWait, mWaitWidget, &WaitWidget::stopWait);
  connect(mGeneralFrame, &HubGeneral::actionCalled, this, &HubWidget::actionCalled);
}

GetExpirationDate* HubWidget::datePicker() const {
  if (mDatePicker) mDatePicker->resize(size());
  return mDatePicker;
}

QString HubWidget::currentProjectId() const {
  return mGeneralFrame ? mGeneralFrame->currentProjectId() : QString();
}

void HubWidget::applyState(int state) {
  switch (state) {
  case 1:
  case 2:
  case 3:
    show();
    if (mLoginPage) {
      mLoginPage->setVisible(state != 3);
      mGeneralFrame->setVisible(state == 3);
      mSplashPage->hide();
    }
    break;
  case 4:
    hide();
    if (mSplashPage) mSplashPage->show();
    break;
  case 5:
    if (mSplashPage) mSplashPage->hide();
    hide();
    break;
  default:
    break;
  }
}

void HubWidget::onStateChanged(int /*oldState*/, int newState) { applyState(newState); }

void HubWidget::onActionCalled(const QString& actionName) {
  if (!mLoginPage) return;
  bool toLogin = false;
  bool toFrame = false;
  if (actionName == QLatin1String("Login") || actionName == QLatin1String("Logout")) {
    toLogin = true;
  } else if (actionName == QLatin1String("Project") || actionName == QLatin1String("Manage") ||
             actionName == QLatin1String("Parameters")) {
    toFrame = true;
  } else {
    toLogin = mLoginPage->isVisibleTo(this);
    toFrame = mGeneralFrame->isVisibleTo(this);
    // A refusal's text is not shown for a tray request.
    QString refusal;
    if (actionName == QLatin1String("StartLocalServer"))
      mHandler->startLocalServers(refusal);
    else if (actionName == QLatin1String("StopLocalServer"))
      mHandler->stopLocalServers(refusal);
    else if (actionName == QLatin1String("RestartLocalServer"))
      mHandler->restartLocalServers(refusal);
  }
  mLoginPage->setVisible(toLogin);
  mGeneralFrame->setVisible(toFrame);
  mSplashPage->hide();
  if (toLogin) mLoginPage->handleAction(actionName);
  if (toFrame) mGeneralFrame->showPage(actionName);
}

void HubWidget::trySetVisible() {
  const int state = mHandler->currentState();
  if (state != 4 && state != 5) {
    show();
    activateWindow();
    raise();
    if (state == 3) {
      QString refusal;
      mHandler->refreshBuildList(refusal);
    }
  }
  QApplication::alert(this);
}

void HubWidget::installPackedBuild(const QString& path) {
  if (mGeneralFrame) {
    mGeneralFrame->installPackedBuild(path);
    return;
  }
  qz::qzLogObject(qz::WARNING, "Hub", qz::qzLog::editPtr())
      << "A packed build cannot be installed before the hub's pages exist: " << path.toStdString();
}

void HubWidget::dispatchErrorMessage(const QString& errorMessage) {
  if (!mLoginPage) return;
  switch (mHandler->currentState()) {
  case 1:
  case 2:
    mLoginPage->showErrorMessage(errorMessage);
    break;
  case 3:
    mGeneralFrame->showErrorOnPage(errorMessage);
    break;
  case 5:
    mSplashPage->hide();
    hide();
    break;
  default:
    break;
  }
}

void HubWidget::onExtensionAction() { mExtensionsPanel->show(); }

void HubWidget::onUserManualAction() {
  const QFileInfo manual(userManualPath());
  const QString title = tr("User manual");
  if (!manual.exists()) {
    qz::qzMessageBox::ShowMessage(title, tr("Unable to find user manual."), QMessageBox::Ok, this,
                                  QStringLiteral("textButton"));
    return;
  }
  QString error;
  if (!DesktopOpener::Open(QUrl::fromLocalFile(manual.absoluteFilePath()), error))
    qz::qzMessageBox::ShowMessage(title, tr("Unable to open user manual."), QMessageBox::Ok, this,
                                  QStringLiteral("textButton"));
}

void HubWidget::onAboutAction() { mAboutDialog->exec(); }

} // namespace kv
