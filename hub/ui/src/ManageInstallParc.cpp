#include <LumerisHubTray/ManageInstallParc.h>

#include "ui_ManageInstallParc.h"

#include "PageErrorLine.h"

#include <LumerisHubTray/ConnectionHandler.h>

#include <QLineEdit>

namespace kv {

ManageInstallParc::ManageInstallParc(HubController* /*controller*/, ConnectionHandler* handler, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::ManageInstallParc>()), mHandler(handler) {
  mUi->setupUi(this);
  mUi->dropShadowWidget->setElevationLevel(2);
  setError(QString());
  connect(mHandler, &ConnectionHandler::parcelaInstalled, this, &ManageInstallParc::onEndProcessing);
  // Return in the phrase's field installs, as the button does.
  connect(mUi->passphrase, &QLineEdit::returnPressed, this, &ManageInstallParc::on_installButton_clicked);
}

ManageInstallParc::~ManageInstallParc() = default;

void ManageInstallParc::setFilePath(const QString& path) {
  mFilePath = path;
  setError(QString());
}

void ManageInstallParc::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The phrase is typed at once, without a click in the field first.
  mUi->passphrase->setFocus(Qt::OtherFocusReason);
}

void ManageInstallParc::setError(const QString& message) { SetPageError(mUi->errorLabel, message); }

void ManageInstallParc::forgetPassPhrase() {
  // In password mode the line edit keeps no undo history of the phrase.
  mUi->passphrase->clear();
}

void ManageInstallParc::on_installButton_clicked() {
  setError(QString());
  QString error;
  const bool started = mHandler->installParcela(mFilePath, mUi->passphrase->text(), error);
  forgetPassPhrase();
  if (started) {
    Q_EMIT startWait(15, tr("Installing"), true, true);
    hide();
  } else {
    setError(error);
  }
}

void ManageInstallParc::on_closeButton_clicked() {
  forgetPassPhrase();
  hide();
}

void ManageInstallParc::onEndProcessing(const QString& errorMsg) {
  Q_EMIT stopWait();
  if (errorMsg.isEmpty()) return;
  setError(errorMsg);
  show();
  raise();
}

} // namespace kv
