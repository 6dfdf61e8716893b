/*
 * Passes on each camera move at once, but a stop only after a quiet interval.
 */
#include <qzGlView/qzCameraMovementListener.h>

#include <qzSystem/qzHighResTimer.h>

namespace qz {

qzCameraMovementListener::qzCameraMovementListener(unsigned int quietIntervalMs)
    : mTimer(std::make_unique<qzHighResTimer>()), mInterval(quietIntervalMs) {}

qzCameraMovementListener::~qzCameraMovementListener() = default;

double qzCameraMovementListener::getQuietElapsedMs() { return mTimer->getElapsedTimeInMilliSec(); }
void qzCameraMovementListener::restartQuietTimer() { mTimer->start(); }

void qzCameraMovementListener::moved() {
  onCameraMoved();
  mMoving = true;
  mStopReported = false;
}

void qzCameraMovementListener::stopped(bool force) {
  // Only the first stop after a move restarts the timer. With an interval of 200, idle calls
  // report once, when more than 200 ms have passed; force skips the wait.
  if (mMoving) restartQuietTimer();
  mMoving = false;
  if (!force && (mStopReported || !(getQuietElapsedMs() > static_cast<double>(mInterval)))) return;
  onCameraStopped();
  mStopReported = true;
}

} // namespace qz
