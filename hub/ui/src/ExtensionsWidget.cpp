#include <LumerisHubTray/ExtensionsWidget.h>

#include "ui_ExtensionsWidget.h"

#include <LumerisHubTray/ConnectionHandler.h>
#include <LumerisHubTray/LumerisHubTrayVersion.h>

#include <QPixmap>

namespace kv {

ExtensionsWidget::ExtensionsWidget(ConnectionHandler* handler, QWidget* parent)
    : QWidget(parent, Qt::Popup), mUi(std::make_unique<Ui::ExtensionsWidget>()), mHandler(handler) {
  mUi->setupUi(this);
  resize(512, 230);
  mUi->clientVersion->setText(QStringLiteral("%1.%2.%3")
                                  .arg(LumerisHubTray::Version::GetMajor())
                                  .arg(LumerisHubTray::Version::GetMinor())
                                  .arg(LumerisHubTray::Version::GetRelease()));
  bool current = false;
  const bool installed = mHandler->readLocalServerSettings(current);
  mUi->mainLocalServerFrame->setEnabled(installed);
  if (installed) {
    mUi->localServerVersion->setText(mHandler->localServersVersion());
    mUi->localServerDescription->setVisible(current);
    mUi->localServerVersionError->setVisible(!current);
    mUi->localServerIcon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/localServer.png")));
  } else {
    mUi->localServerVersion->setText(tr("not installed"));
    mUi->localServerDescription->show();
    mUi->localServerVersionError->hide();
    mUi->localServerIcon->setPixmap(QPixmap(QStringLiteral(":/icons/icons/localServer_disabled.png")));
  }
}

ExtensionsWidget::~ExtensionsWidget() = default;

} // namespace kv
