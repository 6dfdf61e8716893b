/*
 * Tracks whether Tab is held down, through an event filter on the application object, and asks the
 * plug-in for a redraw when that state changes.
 */
#include <LumerisPlugin/KeyPressWatcher.h>

#include <LumerisPlugin/KevranePlugin.h>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>

namespace kv::client {

KeyPressWatcher::KeyPressWatcher(kal::qzDMIApplication* application) : mApplication(application) {
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KeyPressWatcher::~KeyPressWatcher() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KeyPressWatcher::eventFilter(QObject* watched, QEvent* event) {
  // Starts from the current state, so an event that decides nothing leaves it unchanged and causes
  // no redraw.
  bool pressed = mTabPressed;
  bool consumed = false;
  switch (event->type()) {
  case QEvent::KeyPress:
  case QEvent::KeyRelease: {
    // Tab keeps its editing and focus role in text and number editors.
    if (qobject_cast<QLineEdit*>(watched) || qobject_cast<QSpinBox*>(watched) ||
        qobject_cast<QDoubleSpinBox*>(watched))
      return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab) return false;
    // Auto-repeat events of a held key do not alter the state, yet they are still consumed below,
    // or they would move the focus.
    if (!key->isAutoRepeat() && key->count() == 1) pressed = event->type() == QEvent::KeyPress;
    key->accept();
    consumed = true;
    break;
  }
  // Once another application is active it receives the key release, so the state is cleared here.
  // The event itself is passed on.
  case QEvent::ApplicationDeactivate:
    pressed = false;
    break;
  default:
    return false;
  }
  if (pressed != mTabPressed) {
    mTabPressed = pressed;
    if (KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication))
      plugin->requestUpdateDisplay("Tab pressed");
  }
  return consumed;
}

} // namespace kv::client
