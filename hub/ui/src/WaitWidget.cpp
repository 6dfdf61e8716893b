#include <LumerisHubTray/WaitWidget.h>

#include "ui_WaitWidget.h"

#include <LumerisHubTray/ConnectionHandler.h>

namespace kv {

WaitWidget::WaitWidget(ConnectionHandler* handler, QWidget* parent)
    : QWidget(parent), mUi(std::make_unique<Ui::WaitWidget>()), mHandler(handler) {
  mUi->setupUi(this);
  mUi->cancelFrame->hide();
  hide();
  for (auto progress :
       {&ConnectionHandler::parcelaInstallationProgress, &ConnectionHandler::buildDownloadProgress,
        &ConnectionHandler::buildRenewalProgress, &ConnectionHandler::buildUninstallationProgress})
    connect(mHandler, progress, this, &WaitWidget::updateProgress, Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::serverStartingTooLong, this,
          &WaitWidget::onServerStartingTooLong, Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::serverStartingFinallyStarted, this,
          &WaitWidget::serverStartingFinallyStarted, Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::requestUserConsent, this,
          &WaitWidget::onConnectionRequestUserConsent, Qt::QueuedConnection);
  connect(mHandler, &ConnectionHandler::endRequestUserConsent, this,
          &WaitWidget::onConnectionEndRequestUserConsent, Qt::QueuedConnection);
}

WaitWidget::~WaitWidget() = default;

int WaitWidget::progress() const { return mUi->animatedProgress->progress(); }

void WaitWidget::startWait(int waitId, const QString& pMessage, bool pWithProgress,
                           bool pShowCancelButton) {
  mWaitId = waitId;
  if (parentWidget()) resize(parentWidget()->rect().size());
  show();
  raise();
  mUi->cancelFrame->setVisible(pShowCancelButton);
  mUi->animatedProgress->setVisible(pWithProgress);
  mUi->loaderWidget->setVisible(!pWithProgress);
  mUi->waitLabel->setText(pMessage);
  resetConsent();
}

void WaitWidget::stopWait() {
  hide();
  mUi->footerFrame->show();
  mUi->cancelFrame->hide();
  mUi->waitLabel->clear();
  mUi->animatedProgress->setProgress(0);
  resetConsent();
}

void WaitWidget::updateProgress(int pProgress) { mUi->animatedProgress->setProgress(pProgress); }

void WaitWidget::onServerStartingTooLong() {
  mUi->cancelFrame->show();
  mUi->footerFrame->hide();
}

void WaitWidget::serverStartingFinallyStarted() {
  mUi->cancelFrame->hide();
  mUi->footerFrame->show();
}

void WaitWidget::onConnectionRequestUserConsent(const QString& pMessage) {
  mUi->label->hide();
  mUi->dangerLabel->setText(pMessage);
  mUi->dangerLabel->show();
  mUi->proceedButton->show();
}

void WaitWidget::onConnectionEndRequestUserConsent() { resetConsent(); }

void WaitWidget::on_cancelButton_clicked() { mHandler->cancelOperation(mWaitId); }

void WaitWidget::on_proceedButton_clicked() {
  mUi->proceedButton->hide();
  mHandler->onGiveUserConsent();
}

void WaitWidget::resetConsent() {
  mUi->label->show();
  mUi->dangerLabel->clear();
  mUi->dangerLabel->hide();
  mUi->proceedButton->hide();
}

} // namespace kv
