#include <LumerisHubTray/ParametersView.h>

#include "ui_ParametersView.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HubController.h>
#include <LumerisHubTray/UsersHandler.h>

#include <AppWidgetKit/AccountDatabase.h>
#include <AppWidgetKit/AccountItem.h>

#include <QCheckBox>
#include <QPixmap>
#include <QSignalBlocker>

namespace kv {

ParametersView::ParametersView(ConnectionHandler* handler, HubController* controller, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ParametersView>()), mHandler(handler), mController(controller) {
  mUi->setupUi(this);
  mUi->startLocalServer->hide();
  showErrorMessage(QString());
  mUi->accountDropShadowFrame->setElevationLevel(1);
  mUi->optionDropShadowFrame->setElevationLevel(1);
  updateLogin();
  connect(mHandler, &ConnectionHandler::stateChanged, this, &ParametersView::onStateChanged, Qt::QueuedConnection);
  mUi->mainLocalServerFrame->hide();
  connect(mHandler, &ConnectionHandler::localServersStatusChanged, this,
          &ParametersView::updateLocalServersDescription, Qt::QueuedConnection);
}

ParametersView::~ParametersView() = default;

QString ParametersView::errorMessage() const { return mUi->errorMessage->text(); }

void ParametersView::showErrorMessage(const QString& message) {
  mUi->errorMessage->setText(message);
  mUi->errorMessage->setVisible(!message.isEmpty());
}

client::AccountItem* ParametersView::currentAccount() const {
  UsersHandler* users = mController->usersHandler();
  return users ? users->currentAccount() : nullptr;
}

void ParametersView::updateLocalServerOption() {
  bool current = false;
  const bool installed = mHandler->readLocalServerSettings(current);
  mUi->startLocalServer->setEnabled(installed && current);
}

void ParametersView::onStateChanged(int /*oldState*/, int /*newState*/) {
  updateLogin();
  updateOptions();
}

void ParametersView::updateLogin() {
  if (client::AccountItem* account = currentAccount()) {
    const bool local = account->isLocalAccountItem();
    mUi->mainAccountFrame->setVisible(!local);
    mUi->loginName->setText(account->getLogin());
    mUi->profilePhoto->setPixmap(QPixmap(account->getPicturePath()));
    mUi->directoryFrame->setEnabled(!local);
    mUi->directoryHost->setText(account->getDirectoryHost());
    mUi->directoryPort->setText(QString::number(account->getDirectoryPort()));
    mUi->offlineModeLabel->hide();
  }
  updateLocalServerOption();
}

void ParametersView::updateOptions() {
  if (client::AccountItem* account = currentAccount()) {
    mUi->useLastBuild->setChecked(account->isStartOnLastBuild());
    mUi->startLocalServer->setChecked(account->isLaunchLocalServerOnStart());
  }
  updateLocalServerOption();
}

void ParametersView::saveOption(QCheckBox* box, bool (client::AccountItem::*get)() const,
                                void (client::AccountItem::*set)(bool)) {
  client::AccountItem* account = currentAccount();
  const bool wanted = box->isChecked();
  if (!account || (account->*get)() == wanted) return;
  // The account's store writes the whole file as the value changes.
  (account->*set)(wanted);
  const QString error = mController->usersHandler()->accountDatabase()->lastWriteError();
  if (error.isEmpty()) return;
  // Back to the value the file still holds. That asks for one more write,
  // which leaves the file as it is whether it succeeds or not.
  (account->*set)(!wanted);
  const QSignalBlocker blocker(box);
  box->setChecked(!wanted);
  showErrorMessage(tr("The option was not changed: %1").arg(error));
}

void ParametersView::on_useLastBuild_stateChanged(int /*state*/) {
  saveOption(mUi->useLastBuild, &client::AccountItem::isStartOnLastBuild, &client::AccountItem::setStartOnLastBuild);
}

void ParametersView::on_startLocalServer_stateChanged(int /*state*/) {
  saveOption(mUi->startLocalServer, &client::AccountItem::isLaunchLocalServerOnStart,
             &client::AccountItem::setLaunchLocalServerOnStart);
}

void ParametersView::updateLocalServersDescription() { mUi->mainLocalServerFrame->hide(); }

void ParametersView::on_localServersStart_clicked() {
  QString error;
  if (mHandler->startLocalServers(error)) mUi->localWaitLabel->show();
}

void ParametersView::on_localServersStop_clicked() {
  QString error;
  if (mHandler->stopLocalServers(error)) mUi->localWaitLabel->show();
}

} // namespace kv
