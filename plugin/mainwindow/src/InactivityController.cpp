#include <LumerisPlugin/InactivityController.h>

namespace kv::client {

InactivityController::InactivityController(QObject* parent) : QObject(parent) {
  mWarningTimer.setSingleShot(true);
  mLogoutTimer.setSingleShot(true);
  connect(&mWarningTimer, &QTimer::timeout, this, &InactivityController::warningReached);
  connect(&mLogoutTimer, &QTimer::timeout, this, &InactivityController::limitReached);
}

InactivityController::~InactivityController() = default;

void InactivityController::setInactivityTimeout(std::int32_t milliseconds) {
  mWarningTimer.stop();
  mLogoutTimer.stop();
  if (milliseconds <= 0) {
    mTimeoutMs = 0;
    mWarningMs = 0;
    return;
  }
  mTimeoutMs = milliseconds;
  // Two thirds, rounded up to whole seconds; in 64 bits so that the largest
  // limit cannot overflow, and it stays below the limit's own range.
  const std::int64_t twoThirdsUp = (2 * static_cast<std::int64_t>(milliseconds) + 2999) / 3000 * 1000;
  mWarningMs = static_cast<std::int32_t>(twoThirdsUp);
  mWarningTimer.start(mWarningMs);
  mLogoutTimer.start(mTimeoutMs);
}

} // namespace kv::client
