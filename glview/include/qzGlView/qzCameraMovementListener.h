#pragma once

#include <qzGlView/qzGlViewExport.h>

#include <memory>

class qzHighResTimer;

namespace qz {

/// Follows camera movement: told every frame whether the camera moved, it
/// reacts to each moving frame and reports the end of a movement once the
/// camera has been still for longer than the quiet interval. GUI thread.
class QZGLVIEW_EXPORT qzCameraMovementListener {
public:
  explicit qzCameraMovementListener(unsigned int quietIntervalMs);
  virtual ~qzCameraMovementListener();
  qzCameraMovementListener(const qzCameraMovementListener&) = delete;
  qzCameraMovementListener& operator=(const qzCameraMovementListener&) = delete;

  void setTimeInterval(unsigned int quietIntervalMs) { mInterval = quietIntervalMs; }

  virtual void moved();
  /// With force the stop is reported at once, whatever the flags and timer.
  virtual void stopped(bool force);

protected:
  virtual void onCameraMoved() = 0;
  virtual void onCameraStopped() = 0;
  /// Milliseconds since the camera last stopped moving. The clock seam:
  /// tests override it to drive time.
  virtual double getQuietElapsedMs();
  /// Called where the quiet time starts again; the seam's other half.
  virtual void restartQuietTimer();

private:
  std::unique_ptr<qzHighResTimer> mTimer;
  unsigned int mInterval;
  bool mMoving = false;
  bool mStopReported = true;
};

} // namespace qz
