/*
 * Warns and then disconnects a user who gives no mouse or keyboard input for a set time. An event
 * filter on the application restarts two timers at each input: the shorter one shows the warning,
 * the longer one closes the session and triggers Quit. setInactivityTimeout only sets the
 * intervals, so counting begins with the next input. A timeout of 0 turns the whole mechanism off.
 */
#include <LumerisPlugin/InactivityController.h>

#include <LumerisPlugin/DataSessionThread.h>
#include <LumerisPlugin/FormatDuration.h>
#include <LumerisPlugin/GuiServices.h>
#include <LumerisPlugin/KevranePlugin.h>
#include <LumerisPlugin/KevraneWidget.h>

#include <KalKernel/kalAction.h>
#include <KalKernel/kalActionManager.h>
#include <KalKernel/qzDMIApplication.h>
#include <qzGlView/qzMessageBox.h>

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::client {

namespace {

// Capped before the cast, because a larger unsigned value would turn negative.
QString duration(std::uint64_t milliseconds) {
  const auto clamped = static_cast<std::int64_t>(std::min<std::uint64_t>(
      milliseconds, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return QString::fromStdString(formatDuration(clamped, 1, false));
}

} // namespace

// A filter on the application object sees the events of all objects in its thread, so no window
// has to report input itself.
InactivityController::InactivityController(kal::qzDMIApplication* application)
    : mApplication(application) {
  connect(&mInactivityTimer, &QTimer::timeout, this, &InactivityController::onInactivityDetected);
  connect(&mWarningTimer, &QTimer::timeout, this, &InactivityController::onIdleWarning);
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

InactivityController::~InactivityController() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

void InactivityController::setInactivityTimeout(std::uint64_t milliseconds) {
  if (milliseconds == mTimeoutMs) return;
  mTimeoutMs = milliseconds;
  if (milliseconds == 0) {
    // Zero-interval timers would warn and disconnect at the first input.
    mInactivityTimer.stop();
    mWarningTimer.stop();
    return;
  }
  // QTimer takes an int, so the interval tops out at 2147483647 ms, a little under 25 days.
  const int interval = static_cast<int>(std::min<std::uint64_t>(
      milliseconds, static_cast<std::uint64_t>(std::numeric_limits<int>::max())));
  mInactivityTimer.setInterval(interval);
  // In single precision, as the warning delay has always been worded; from
  // the clamped interval so that it stays below it.
  const float seconds = std::ceil(static_cast<float>(interval) * 0.666f / 1000.0f);
  mWarningTimer.setInterval(static_cast<int>(seconds * 1000.0f));
}

QString InactivityController::warningText() const {
  const std::uint64_t warning = static_cast<std::uint64_t>(mWarningTimer.interval());
  // The comparison guards the unsigned subtraction, which would otherwise wrap to a huge duration.
  return QCoreApplication::translate(
             "", "You don't have interacted with application during the last %1. For "
                 "security reason, you will be disconnected from the server in %2 if you "
                 "don't interact with the software.")
      .arg(duration(warning), duration(mTimeoutMs > warning ? mTimeoutMs - warning : 0));
}

QString InactivityController::disconnectionText() const {
  return QCoreApplication::translate(
             "", "You don't have interacted with the application during %1, your "
                 "connection with the 3D Trivo Lumeris server has been closed. The "
                 "software will closed immediately.")
      .arg(duration(mTimeoutMs));
}

// Returns false on every path, so input is only observed and still reaches its target.
bool InactivityController::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseMove:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
    break;
  default:
    return false;
  }
  if (mTimeoutMs == 0) return false;
  // start() on a running timer begins its interval anew, which is what pushes both deadlines back.
  mInactivityTimer.start();
  mWarningTimer.start();
  if (mWarningShown) {
    if (GuiServices* services = [this] {
          KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
          return plugin ? plugin->editGuiServices() : nullptr;
        }())
      services->showMessage(QString(), QString(), nullptr, nullptr, 0, 0);
  }
  return false;
}

void InactivityController::onIdleWarning() {
  // Keeps the warning from repeating; the next input starts the timer again. The inactivity timer
  // runs on towards the disconnection.
  mWarningTimer.stop();
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (GuiServices* services = plugin ? plugin->editGuiServices() : nullptr)
    services->showMessage(warningText(), QString(), nullptr, nullptr, -1, 10);
  mWarningShown = true;
  emit warningReached();
}

void InactivityController::onInactivityDetected() {
  // Prevents another timeout while the calls below wait for an answer, unless new input restarts
  // the timer through eventFilter.
  mInactivityTimer.stop();
  emit limitReached();
  KevranePlugin* plugin = KevranePlugin::FromApplication(mApplication);
  if (!plugin) return;
  // The disconnect is requested before any question is put to the user, so it does not depend on
  // someone being there to answer.
  if (DataSessionThread* session = plugin->getDataSessionThread()) session->requestDisconnect();
  kal::kalActionManager* manager = mApplication->getActionManager();
  QAction* quit = manager ? manager->getActionByName(QStringLiteral("Quit")) : nullptr;
  if (plugin->hasUnsavedModifications()) {
    // On Yes the save runs with Quit as its follow-up: quitting now would
    // end the application before the session is written. A save that did
    // not start (no file chosen) leaves nothing to wait for.
    if (plugin->askSaveSession(quit, false, true) == QMessageBox::Yes &&
        mApplication->getApplicationStatus() == kal::qzDMIApplication::AppStatusStoring)
      return;
  } else {
    KevraneWidget* window = plugin->editKevraneWidget();
    qz::qzMessageBox::ShowMessage(QCoreApplication::translate("", "Inactivity detected"),
                                  disconnectionText(), QMessageBox::Ok, window,
                                  QStringLiteral("textButton"), true);
  }
  if (quit) quit->activate(QAction::Trigger);
}

} // namespace kv::client
