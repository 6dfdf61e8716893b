#include <LumerisHubTray/LoginRegisterAccount.h>

#include "ui_LoginRegisterAccount.h"

#include <LumerisHubTray/DirectoryDatabase.h>
#include <LumerisHubTray/UsersHandler.h>

#include <QCoreApplication>
#include <QIntValidator>
#include <QLocale>

namespace kv {

namespace {

QString translated(const char* text) { return QCoreApplication::translate("", text); }

} // namespace

LoginRegisterAccount::LoginRegisterAccount(UsersHandler* usersHandler, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::LoginRegisterAccount>()), mUsersHandler(usersHandler) {
  mUi->setupUi(this);
  mUi->dropShadowFrame->setElevationLevel(2);
  mUi->directoryPort->setValidator(new QIntValidator(0, 65535, mUi->directoryPort));
  resetForm();
}

LoginRegisterAccount::~LoginRegisterAccount() = default;

QString LoginRegisterAccount::errorMessage() const { return mUi->errorLabel->text(); }

void LoginRegisterAccount::showError(const QString& message) {
  const QString notRemoved = message.isEmpty() ? QString() : dropPending();
  showMessage(notRemoved.isEmpty() ? message : message + QLatin1Char('\n') + notRemoved);
}

QString LoginRegisterAccount::dropPending() {
  if (!mAwaitingResult) return {};
  mAwaitingResult = false;
  QString error;
  mUsersHandler->directoryDatabase()->removeDirectory(mPending.id(), &error);
  return error;
}

void LoginRegisterAccount::showMessage(const QString& message) {
  setEnabled(true);
  mUi->errorLabel->setText(message);
  mUi->errorLabel->setVisible(!message.isEmpty());
}

void LoginRegisterAccount::handleStateChange(int newState) {
  if (newState == 3) {
    if (mPending.directoryHost().isEmpty()) return;
    mAwaitingResult = false;
    Q_EMIT registerDirectory(mPending);
    resetForm();
    hide();
  } else if (newState == 1 || newState == 2) {
    // The attempt is over without a connection, whether a failure's text
    // follows or the user cancelled the wait (no text comes then): the
    // entry goes now, and a text arriving later is only shown.
    const QString notRemoved = dropPending();
    if (notRemoved.isEmpty())
      setEnabled(true);
    else
      showMessage(notRemoved);
  }
}

void LoginRegisterAccount::resetForm() {
  mUi->directoryName->clear();
  mUi->directoryEdit->clear();
  mUi->directoryPort->setText(QStringLiteral("443"));
  mAwaitingResult = false;
  showError(QString());
  mPending.clear();
}

void LoginRegisterAccount::on_closeButton_clicked() {
  resetForm();
  hide();
}

void LoginRegisterAccount::on_registerButton_clicked() {
  QString error;
  if (mUi->directoryEdit->text().isEmpty())
    error = translated("Directory host is required and cannot be empty");
  else if (mUi->directoryPort->text().isEmpty())
    error = translated("Directory port is required and cannot be empty");
  else if (!mUi->directoryPort->hasAcceptableInput())
    // The validator lets a number above 65535 stand while it is typed.
    error = translated("Directory port must be a number from 0 to 65535");
  if (!error.isEmpty()) {
    showMessage(error);
    return;
  }
  // Read as the validator read it: it lets a group separator stand
  // ("8,443"), which a plain conversion turns into port 0.
  const int port = mUi->directoryPort->validator()->locale().toInt(mUi->directoryPort->text());
  mPending.setName(mUi->directoryName->text());
  mPending.setDirectoryAddress(mUi->directoryEdit->text(), port);
  DirectoryDatabase* directories = mUsersHandler->directoryDatabase();
  if (directories->exist(mPending.id())) {
    showMessage(translated("Unable to register an directory already registered"));
    return;
  }
  if (!directories->addDirectory(mPending, &error)) {
    // Not saved, so not registered: no connection is tried.
    showMessage(error);
    return;
  }
  setEnabled(false);
  mUi->errorLabel->hide();
  mAwaitingResult = true;
  Q_EMIT tryConnect(mPending);
}

} // namespace kv
