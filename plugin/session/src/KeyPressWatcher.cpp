#include <LumerisPlugin/KeyPressWatcher.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace kv::client {

KeyPressWatcher::KeyPressWatcher(kal::qzDMIApplication*) {
  if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
}

KeyPressWatcher::~KeyPressWatcher() {
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool KeyPressWatcher::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Tab && !key->isAutoRepeat() && !qobject_cast<QLineEdit*>(watched))
      mTabPressed = event->type() == QEvent::KeyPress;
    break;
  }
  case QEvent::ApplicationDeactivate:
    mTabPressed = false;
    break;
  default:
    break;
  }
  return false;
}

} // namespace kv::client
