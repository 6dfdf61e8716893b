#include <LumerisHubTray/ServersTray.h>

#include <QAction>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace kv {

ServersTray::ServersTray(ConnectionHandler* handler, UsersHandler* users)
    : mHandler(handler), mUsers(users), mMenu(std::make_unique<QMenu>()),
      mIcon(std::make_unique<QSystemTrayIcon>()) {
  QAction* exitAction = mMenu->addAction(tr("Exit"));
  connect(exitAction, &QAction::triggered, this, [this] { Q_EMIT actionCalled(QStringLiteral("Exit")); });
  mIcon->setContextMenu(mMenu.get());
  // The small logo of the application widgets' resources.
  mIcon->setIcon(QIcon(QStringLiteral(":/logo/Logo/miniLogo.png")));
  mIcon->setToolTip(QStringLiteral("3dAvavi Lumeris"));
  connect(mIcon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) Q_EMIT activated();
  });
  mIcon->show();
}

ServersTray::~ServersTray() = default;

} // namespace kv
