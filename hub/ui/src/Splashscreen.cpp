#include <LumerisHubTray/Splashscreen.h>

#include "ui_Splashscreen.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/HorizontalLoaderWidget.h>

#include <QFile>
#include <QTimer>

namespace kv {

Splashscreen::Splashscreen(ConnectionHandler* handler, HubController* /*controller*/,
                           QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), mUi(std::make_unique<Ui::Splashscreen>()),
      mProgressTimer(new QTimer(this)) {
  mUi->setupUi(this);
  setStyleSheet(ThemeStyleSheet());
  mUi->progressMessageLabel->setText(QString());
  mLoader = new HorizontalLoaderWidget(this);
  mLoader->setObjectName(QStringLiteral("loaderWidget"));
  mLoader->setFixedHeight(6);
  layout()->addWidget(mLoader);
  mUi->gradientFrame->hide();

  mProgressTimer->setInterval(kProgressIntervalMs);
  connect(mProgressTimer, &QTimer::timeout, this, &Splashscreen::onProgressChanged);
  connect(handler, &ConnectionHandler::stateChanged, this, &Splashscreen::onStateChanged,
          Qt::QueuedConnection);
}

Splashscreen::~Splashscreen() = default;

QString Splashscreen::ThemeStyleSheet() {
  QFile theme(QStringLiteral(":/css/css/lumeris.css"));
  if (!theme.open(QIODevice::ReadOnly)) return QString();
  return QString::fromUtf8(theme.readAll()) +
         QStringLiteral("\nQProgressBar::chunk { background-color: rgba(255,255,255,255); }\n");
}

bool Splashscreen::isProgressTimerActive() const { return mProgressTimer->isActive(); }

void Splashscreen::onActionCalled(const QString& /*actionName*/) {}

void Splashscreen::onStateChanged(int /*oldState*/, int newState) {
  if (newState == 4) {
    mUi->progressMessageLabel->setText(QString());
    mProgressTimer->start();
  } else {
    mProgressTimer->stop();
  }
}

void Splashscreen::onProgressChanged() {
  // The page shows no progress value (the handler reads the block in its
  // poll): the busy bar stays indeterminate.
  mUi->progressBar->setValue(-1);
}

} // namespace kv
