#pragma once

#include <qzSceneGraph/qzSceneGraphExport.h>

namespace qz {

/// The monotonic clock of the engine facade: frame steps of the rendering
/// context, the idle timer, controller and pass timing, the statistics
/// collector and the threaded pipeline all read it, so that a test can drive
/// time instead of sleeping. The steady clock unless another is installed.
///
/// Install a clock before any engine runs and uninstall it after the last
/// one stopped; reading it is safe from any thread.
class QZSCENEGRAPH_EXPORT qzEngineClock {
public:
  virtual ~qzEngineClock();
  /// Milliseconds on a scale that never goes backwards.
  virtual double nowMs() const = 0;

  /// The installed clock's time, else the steady clock's.
  static double NowMs();
  /// Not owned; null restores the steady clock.
  static void Install(const qzEngineClock* clock);
};

/// A stopwatch on qzEngineClock: the span from `start` to `stop`, or to now
/// while it runs. Stopped and empty (0 ms) at construction. One thread.
class QZSCENEGRAPH_EXPORT qzEngineStopwatch {
public:
  void start();
  void stop();
  double elapsedMs() const;

private:
  double mStart = 0.0;
  double mEnd = 0.0;
  bool mRunning = false;
};

} // namespace qz
