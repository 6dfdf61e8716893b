#pragma once

#include <qzSystem/qzSystemExport.h>

#include <memory>

/// A stopwatch on the high-resolution monotonic counter for measuring short
/// operations (frames, passes, scheduling steps). Stopped at construction;
/// a stopped timer reports the span from its start to its stop, every time.
/// One object must not be used by two threads at once.
class QZSYSTEM_EXPORT qzHighResTimer {
public:
  qzHighResTimer();
  ~qzHighResTimer();
  qzHighResTimer(const qzHighResTimer&) = delete;
  qzHighResTimer& operator=(const qzHighResTimer&) = delete;

  /// Starts (or restarts) from now.
  void start();
  /// Keeps the end of the span; a second stop keeps the first end.
  void stop();
  /// Start and end back to 0, stopped: every unit then reports 0.
  void clearTimer();
  bool isRunning() const;

  /// On a running timer the end is read first.
  double getElapsedTimeInMicroSec();
  double getElapsedTimeInMilliSec();
  double getElapsedTimeInSec();

private:
  struct Record;
  std::unique_ptr<Record> mRecord;
};
