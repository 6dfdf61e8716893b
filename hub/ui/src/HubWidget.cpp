#include <LumerisHubTray/HubWidget.h>

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/Login.h>

#include <qzSystem/qzLog.h>
#include <qzSystem/qzLogObject.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace kv {

HubWidget::HubWidget(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), mHandler(handler), mController(controller) {
  setObjectName(QStringLiteral("HubWidget"));
  auto* layout = new QVBoxLayout(this);
  mInitializing = new QLabel(tr("Initializing"), this);
  mInitializing->setAlignment(Qt::AlignCenter);
  layout->addWidget(mInitializing);
  resize(960, 640);
}

HubWidget::~HubWidget() = default;

void HubWidget::initializePages() {
  if (mLoginPage) return;
  mLoginPage = new Login(mHandler, this);
  layout()->addWidget(mLoginPage);
  mLoginPage->hide();
  mInitializing->hide();
  applyState(mHandler->currentState());
  connect(mHandler, &ConnectionHandler::stateChanged, this, &HubWidget::onStateChanged, Qt::QueuedConnection);
}

void HubWidget::applyState(int state) {
  switch (state) {
  case 1:
  case 2:
  case 3:
    show();
    if (mLoginPage) mLoginPage->setVisible(state != 3);
    break;
  case 4:
  case 5:
    hide();
    break;
  default:
    break;
  }
}

void HubWidget::onStateChanged(int /*oldState*/, int newState) { applyState(newState); }

void HubWidget::onActionCalled(const QString& actionName) {
  if (!mLoginPage) return;
  if (actionName == QLatin1String("Login") || actionName == QLatin1String("Logout")) mLoginPage->show();
}

void HubWidget::trySetVisible() {
  const int state = mHandler->currentState();
  if (state != 4 && state != 5) {
    show();
    activateWindow();
    raise();
  }
  QApplication::alert(this);
}

void HubWidget::installPackedBuild(const QString& path) {
  qz::qzLogObject(qz::WARNING, "Hub", qz::qzLog::editPtr())
      << "Packed builds cannot be installed by this hub yet: " << path.toStdString();
}

void HubWidget::dispatchErrorMessage(const QString& errorMessage) {
  switch (mHandler->currentState()) {
  case 1:
  case 2:
    if (mLoginPage) mLoginPage->showErrorMessage(errorMessage);
    break;
  case 5:
    hide();
    break;
  default:
    break;
  }
}

} // namespace kv
